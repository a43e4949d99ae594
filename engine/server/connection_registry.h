// The open connections of the server loop: bounded by a cap derived from the descriptor
// limit, each marked idle while it waits for the first byte of a request, so that under
// pressure the connection idle the longest is closed first; and closed all at once on
// shutdown. File bodies being sent are counted, so that slow downloads never hold every
// connection. The accept thread adds, waits for room and relieves pressure; connection threads
// mark themselves, take and give back sending slots, and leave; `stop` may come from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace tavlen {

// Connections served at once under a soft descriptor limit of `nofile`: after
// kReservedDescriptors for the engine's own use, two per connection (its socket and a file
// it serves), within kMinConnections .. kMaxConnections.
size_t connectionCap(unsigned long long nofile);

inline constexpr size_t kReservedDescriptors = 32;
inline constexpr size_t kMaxConnections = 512;
inline constexpr size_t kMinConnections = 4;

// File bodies sent at once under a connection cap of `cap`: all but a quarter of the
// connections (at least one), which stay for everything else.
size_t fileBodyCap(size_t cap);

struct openConnection {
  int fd = -1;
  bool idle = false;
  bool evicted = false;  // shut down by the registry; the connection thread ends it
  std::chrono::steady_clock::time_point idleSince;
};

class connectionRegistry {
 public:
  // Arms the registry for serving on `listenFd`; false when `stop` came first.
  bool start(int listenFd, size_t cap);
  // Waits until fewer than the cap are open, closing idle connections to make room; false
  // once stopping.
  bool waitForRoom();
  // Adds a new connection (not idle); false once stopping.
  bool add(openConnection* c);
  void remove(openConnection* c);
  // Marks the connection idle or busy; marking it busy fails when it was closed while idle.
  void markIdle(openConnection* c);
  bool markBusy(openConnection* c);
  // Takes a slot for sending a file body; false when fileBodyCap of them are taken.
  bool beginFileBody();
  void endFileBody();
  // Out of descriptors: closes the connection idle the longest, then waits a little for any
  // connection to end.
  void relievePressure();
  bool stopping();
  // Shuts the listener and every connection down at once.
  void stop();

 private:
  // Shuts down the connection idle the longest; false when none is idle. Lock held.
  bool evictOne();
  size_t evictions() const;

  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<openConnection*> open_;
  size_t cap_ = kMaxConnections;
  size_t sendingFiles_ = 0;
  int listenFd_ = -1;
  bool stopping_ = false;
};

}  // namespace tavlen
