// The converter's termination signals: SIGTERM, SIGINT and SIGHUP are routed into a pipe whose
// read end a running LibreOffice conversion watches, so that the conversion is cut off at once
// and the working folder removed; SIGPIPE is ignored so that a closed output is an error, not a
// death. Main thread.
#pragma once

namespace tavlen {

// Installs the handlers; call once at start.
void installTerminationHandlers();

// Readable once a termination signal arrived; -1 when the handlers could not be installed.
int terminationFd();

}  // namespace tavlen
