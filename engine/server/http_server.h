// The HTTP/1.1 server loop on a loopback listener, on Boost.Beast's parser and serializer:
// one thread per connection, deadlines per phase, a 64 KiB header total, the gate judging
// each head before its body is read, and an immediate shutdown of every connection.
// `bindLoopback` and `serveConnections` are called by start-up on the main thread;
// `shutdownServer` from the signal task.
#pragma once

#include "base/result.h"

namespace tavlen {

struct server;

struct boundListener {
  int fd = -1;
  int port = 0;
};

// Listens on 127.0.0.1 at the first free port of start .. start+59 (ports outside 0..65535
// count as taken). The port reported is the one bound, so a start of 0 gives the port the
// system chose.
result<boundListener> bindLoopback(long long startPort);

// Accepts and serves connections until `shutdownServer` closes the listener; returns then.
// Returns an error when accepting fails for another reason.
status serveConnections(const server& s, int listenFd);

// Closes the listener and every open connection at once; safe from any thread.
void shutdownServer();

}  // namespace tavlen
