/*
 * Keeps the open connections in a list behind one mutex and wakes the accept thread through one
 * condition variable when room may have appeared. Closing a connection takes two steps: the
 * registry shuts its socket down, and the entry keeps its place until the connection's own thread
 * calls remove. Entries are borrowed, so each must outlive its stay in the list.
 */
#include "server/connection_registry.h"

#include <sys/socket.h>

#include <algorithm>

namespace tavlen {

namespace {

// How long the accept thread waits for a connection to end when descriptors ran out.
constexpr auto kPressureWait = std::chrono::milliseconds(100);

}  // namespace

// The first test also keeps the unsigned subtraction from wrapping. A limit of 39 gives 4, 1024
// gives (1024 - 32) / 2 = 496, and 4096 gives 2032, cut to 512.
size_t connectionCap(unsigned long long nofile) {
  if (nofile < kReservedDescriptors + 2 * kMinConnections) return kMinConnections;
  return static_cast<size_t>(
      std::min<unsigned long long>((nofile - kReservedDescriptors) / 2, kMaxConnections));
}

size_t fileBodyCap(size_t cap) { return cap - std::max<size_t>(1, cap / 4); }

bool connectionRegistry::start(int listenFd, size_t cap) {
  std::lock_guard lock(mu_);
  if (stopping_) return false;
  listenFd_ = listenFd;
  cap_ = cap;
  return true;
}

size_t connectionRegistry::evictions() const {
  return static_cast<size_t>(
      std::count_if(open_.begin(), open_.end(), [](auto* c) { return c->evicted; }));
}

bool connectionRegistry::evictOne() {
  openConnection* oldest = nullptr;
  for (auto* c : open_)
    if (c->idle && !c->evicted && (!oldest || c->idleSince < oldest->idleSince)) oldest = c;
  if (!oldest) return false;
  oldest->evicted = true;
  ::shutdown(oldest->fd, SHUT_RDWR);
  return true;
}

bool connectionRegistry::waitForRoom() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (stopping_) return false;
    if (open_.size() < cap_) return true;
    // Evicted entries count as room on its way, so a wake-up does not close more than needed: with
    // a cap of 4 and 4 open, the first pass evicts one, the next sees 4 - 1 = 3 and just waits.
    if (open_.size() - evictions() >= cap_) evictOne();
    changed_.wait(lock);
  }
}

bool connectionRegistry::add(openConnection* c) {
  std::lock_guard lock(mu_);
  if (stopping_) return false;
  open_.push_back(c);
  return true;
}

void connectionRegistry::remove(openConnection* c) {
  {
    std::lock_guard lock(mu_);
    open_.erase(std::remove(open_.begin(), open_.end(), c), open_.end());
  }
  changed_.notify_all();
}

void connectionRegistry::markIdle(openConnection* c) {
  bool full = false;
  {
    std::lock_guard lock(mu_);
    c->idle = true;
    c->idleSince = std::chrono::steady_clock::now();
    full = open_.size() >= cap_;
  }
  // The accept thread may be waiting for a connection it can close.
  if (full) changed_.notify_all();
}

bool connectionRegistry::markBusy(openConnection* c) {
  std::lock_guard lock(mu_);
  c->idle = false;
  // An eviction before this call is reported here; after it the entry is not idle, so evictOne
  // passes it over.
  return !c->evicted;
}

bool connectionRegistry::beginFileBody() {
  std::lock_guard lock(mu_);
  if (sendingFiles_ >= fileBodyCap(cap_)) return false;
  ++sendingFiles_;
  return true;
}

void connectionRegistry::endFileBody() {
  std::lock_guard lock(mu_);
  --sendingFiles_;
}

void connectionRegistry::relievePressure() {
  std::unique_lock lock(mu_);
  if (stopping_) return;
  evictOne();
  changed_.wait_for(lock, kPressureWait);
}

bool connectionRegistry::stopping() {
  std::lock_guard lock(mu_);
  return stopping_;
}

void connectionRegistry::stop() {
  {
    std::lock_guard lock(mu_);
    // Set in the same locked section as the sweep, so a connection is either listed and shut down
    // here or refused by add.
    stopping_ = true;
    if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
    for (auto* c : open_) ::shutdown(c->fd, SHUT_RDWR);
  }
  changed_.notify_all();
}

}  // namespace tavlen
