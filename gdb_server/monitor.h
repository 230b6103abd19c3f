// `monitor` commands (qRcmd), parsed here and carried out by the target.
#pragma once

#include <string>

#include "gdb_server/target.h"

namespace gdb {

struct MonitorResult {
    std::string output;  // what GDB shows, ending with a newline
    bool resetDone = false;
};

// `time`, `reset`, `stats`, `peripheral [NAME]` and `help`; anything else
// is answered with one line naming it (the command still succeeds, so no
// protocol error shows).
MonitorResult runMonitorCommand(DebugTarget& target, const std::string& command);

}  // namespace gdb
