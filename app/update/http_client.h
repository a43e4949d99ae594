// The HTTP GET the updater needs: a feed answer held in memory or a package streamed to a file,
// each bounded in size and time. Completions run on the client's own background thread, one
// transfer after the other; an implementation may also be a fake that answers at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kivo {

struct HttpGet {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::uint64_t maxBytes = 0;        // a larger body, announced or sent, is refused
  std::chrono::seconds timeout{0};   // the whole transfer; 0 leaves it unbounded
  std::chrono::seconds stall{0};     // refused when no byte arrives for this long; 0 = never
  std::string caFile;                // PEM roots trusted besides the system's; empty for none
};

struct HttpAnswer {
  bool transferred = false;  // false on any transport failure, time-out or refused size
  long status = 0;           // status of the final response
  std::string body;          // fetch only
  std::string error;         // what went wrong, for tests and logs
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Only https addresses (also after redirects) are fetched.
  virtual void fetch(HttpGet request, std::function<void(HttpAnswer)> done) = 0;
  // Streams the body into `file` (created or truncated, owner-only), never into memory.
  virtual void download(HttpGet request, std::filesystem::path file,
                        std::function<void(HttpAnswer)> done) = 0;
};

}  // namespace kivo
