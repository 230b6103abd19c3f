#include "sim/run/gdb_step.h"

#include <iostream>

#include "gdb_server/server.h"

namespace {

gdb::DebuggerPort* port = nullptr;
emu::EmulatedChipTarget* target = nullptr;

}  // namespace

void attachGdbServer(const gdb::ListenAddress& address, emu::EmulatedChipTarget::Hooks hooks)
{
    port = new gdb::DebuggerPort(address);
    target = new emu::EmulatedChipTarget(std::move(hooks), [](gdb::DebugTarget& t) {
        return gdb::serveDebugger(*port, t, std::cerr, "orvane-sim: ");
    });
    target->attach();
}

void endGdbServer(int exitStatus, int signal)
{
    if (!target) {
        return;
    }
    gdb::StopReason how;
    how.kind = signal ? gdb::StopReason::Kind::Terminated : gdb::StopReason::Kind::Exited;
    how.signal = signal;
    how.exitCode = exitStatus;
    target->runOver(how);
    // A server still waiting (for the debugger, or for a packet of one at
    // its prompt) stops waiting: the connection closes.
    port->stop();
    target->joinServer();
    delete target;
    delete port;
    target = nullptr;
    port = nullptr;
}
