// Failures as values: `status` says whether an operation worked and, when not, what kind of
// failure it was (a small code the caller may act on) and why (a message for logs and
// users); `result<T>` carries a value or the failure. Used across every module boundary
// instead of exceptions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavlen {

enum class errorCode {
  none,      // success
  notFound,  // no such file, folder or thing
  refused,   // not allowed: outside the root, permission denied, not a kind handled here
  tooLarge,  // above a limit
  io,        // the system failed to read, write or run something
  badInput,  // malformed input: a command line, a request, a document
  conflict,  // something is in the way: it exists already, or changed meanwhile
};

class status {
 public:
  static status success() { return {}; }
  // A failure; an empty message becomes "failed".
  static status failure(errorCode code, std::string message);
  // The failure of a system call that set `err` (an errno value): "WHAT: the system's
  // message", with the code that errno value means.
  static status fromErrno(std::string_view what, int err);

  bool ok() const { return code_ == errorCode::none; }
  errorCode code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  errorCode code_ = errorCode::none;
  std::string message_;
};

template <class T>
class result {
 public:
  result(T value) : value_(std::move(value)) {}
  // A failure; a success status here is a caller's mistake and counts as an I/O failure.
  result(status failed) : failure_(std::move(failed)) {
    if (failure_.ok()) failure_ = status::failure(errorCode::io, "");
  }

  bool ok() const { return value_.has_value(); }
  errorCode code() const { return failure_.code(); }
  const std::string& message() const { return failure_.message(); }
  // The failure itself, to hand on unchanged; success when there is a value.
  const status& error() const { return failure_; }

  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  status failure_;
};

}  // namespace tavlen
