#include "sim/run/gdb_step.h"

#include <iostream>

#include "gdb_server/server.h"

namespace {

// Kept to the end of the process: the server's thread may still wait on
// its socket when a run ends from outside (a signal while held).
gdb::TcpListener* listener = nullptr;
emu::EmulatedChipTarget* target = nullptr;

}  // namespace

void attachGdbServer(const gdb::ListenAddress& address, emu::EmulatedChipTarget::Hooks hooks)
{
    listener = new gdb::TcpListener(address);
    target = new emu::EmulatedChipTarget(std::move(hooks), [](gdb::DebugTarget& t) {
        return gdb::serveDebugger(*listener, t, std::cerr, "orvane-sim: ");
    });
    target->attach();
}
