// The server as a run uses it: one line saying where it listens, then one
// debugger served until it detaches, kills, leaves, or the run ends.
#pragma once

#include <ostream>
#include <string>

#include "gdb_server/debugger_port.h"
#include "gdb_server/session.h"

namespace gdb {

// "waiting for GDB on 127.0.0.1:3333 (target remote 127.0.0.1:3333)"
std::string listeningLine(const DebuggerPort& port);

// Writes `prefix` and the listening line to `note` (flushed, so a script
// can wait for it), blocks until the debugger comes, and serves it with
// the target held. Every other client is refused, during the session and
// after it. ConnectionLost also when the port was stopped first (the run
// ended from outside while the server waited for the debugger or for a
// packet).
SessionEnd serveDebugger(DebuggerPort& port, DebugTarget& target, std::ostream& note, const std::string& prefix);

}  // namespace gdb
