// The engine's background tasks besides the connections: the parent watch (exits when the
// app is gone), the memory release (returns freed memory every 30 s) and the shutdown task
// (closes the server on SIGINT/SIGTERM). Started once by main.
#pragma once

namespace tavlen {

// Blocks SIGINT and SIGTERM in the calling thread and every thread it starts later; call it
// before any other thread exists.
void blockTerminationSignals();

// Waits for SIGINT or SIGTERM on its own thread, then closes the server at once.
void startShutdownTask();

// Every 2 s tests the parent with signal 0; exits the process with status 0 once it fails.
void startParentWatch(long long pid);

// Keeps the allocator lean and returns freed memory to the system every 30 s.
void startMemoryRelease();

}  // namespace tavlen
