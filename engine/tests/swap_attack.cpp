#include "swap_attack.h"

#include <fcntl.h>
#include <stdio.h>

#include <stdexcept>

namespace tavlen {

namespace harness {

namespace {

bool exchange(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

swapper::swapper(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
  if (!exchange(a_, b_) || !exchange(a_, b_)) throw std::runtime_error("cannot exchange " + a_);
  thread_ = std::thread([this] {
    while (!stop_.load(std::memory_order_relaxed))
      if (exchange(a_, b_)) swaps_.fetch_add(1, std::memory_order_relaxed);
  });
}

swapper::~swapper() {
  stop_ = true;
  thread_.join();
  if (swaps_.load() % 2) exchange(a_, b_);
}

}  // namespace harness

}  // namespace tavlen
