// The engine's own view of one HTTP exchange, free of the HTTP library: the request as the
// gate and the routes see it, and the answer they fill. One pair per request, one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace tavlen {

struct header {
  std::string name;
  std::string value;
};

struct request {
  std::string method;  // exactly as sent ("GET", "get", "PUT", ...)
  std::string target;  // the raw request target
  std::string path;    // the target's path, percent-decoded
  std::vector<std::pair<std::string, std::string>> query;  // decoded as a form, in order
  std::vector<header> headers;
  std::string body;  // read only after the gate admitted the head

  // First value of a header, names compared without regard to case; nullptr when absent.
  const std::string* headerValue(std::string_view name) const;
  // First value of a query parameter; empty when absent.
  std::string param(std::string_view key) const;
};

// Bytes of an open file that follow an answer's `body`: `length` bytes from `offset`, read
// piece by piece while they are sent, so that no answer holds a file in memory.
struct fileBody {
  uniqueFd fd;
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct answer {
  int status = 200;
  std::vector<header> headers;  // in the order they are sent
  std::string body;
  std::optional<fileBody> file;  // sent after `body`; Content-Length counts both
  bool closeAfter = false;       // the connection ends after this answer

  // Sets a header, replacing any earlier value of the same name.
  void set(std::string_view name, std::string_view value);
};

// Splits the raw request target of `r` into its percent-decoded path and its form-decoded
// query ("+" is a blank, %XX a byte, pairs holding ";" are dropped). Fails with badInput
// when the path cannot be decoded.
status parseTarget(request& r);

}  // namespace tavlen
