// Failures as values: `status` says whether an operation worked and why not; `result<T>`
// carries a value or the failure. Used across every module boundary instead of exceptions.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tavlen {

struct status {
  std::string err;  // empty when the operation succeeded

  static status success() { return {}; }
  static status failure(std::string why) { return {why.empty() ? "failed" : std::move(why)}; }
  bool ok() const { return err.empty(); }
};

template <class T>
class result {
 public:
  result(T value) : value_(std::move(value)) {}
  result(status failed) : err_(std::move(failed.err)) {
    if (err_.empty()) err_ = "failed";
  }

  bool ok() const { return value_.has_value(); }
  const std::string& err() const { return err_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  std::string err_;
};

}  // namespace tavlen
