// The server as a run uses it: one line saying where it listens, then one
// debugger served until it detaches, kills, leaves, or the run ends.
#pragma once

#include <ostream>
#include <string>

#include "gdb_server/session.h"
#include "gdb_server/tcp.h"

namespace gdb {

// "waiting for GDB on 127.0.0.1:3333 (target remote 127.0.0.1:3333)"
std::string listeningLine(const TcpListener& listener);

// Writes `prefix` and the listening line to `note` (flushed, so a script
// can wait for it), blocks until a debugger connects, and serves it with
// the target held. The listener takes no second debugger after it.
SessionEnd serveDebugger(TcpListener& listener, DebugTarget& target, std::ostream& note,
                         const std::string& prefix);

}  // namespace gdb
