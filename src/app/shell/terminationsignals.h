#pragma once
// The session's request to end the program (log-out, shutdown, `kill`):
// SIGTERM, SIGINT and SIGHUP on POSIX systems end it the way the Exit
// button does, so that no host mouse button stays held and the
// single-instance segment is released.  Elsewhere nothing is installed.

#include <functional>

namespace varek {

// Runs `onRequest` on the Qt event loop when such a signal arrives (the
// signal handler itself only writes a byte to a pipe).  Call once, after
// the application object exists.
void onTerminationRequest(std::function<void()> onRequest);

} // namespace varek
