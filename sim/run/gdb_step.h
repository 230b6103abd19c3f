// orvane-sim --gdb: the GDB server attached to the emulated chip for the run.
#pragma once

#include "emulated_chip/gdb_target.h"
#include "gdb_server/tcp.h"

// Binds the address (throws std::runtime_error with a one-line message)
// and attaches the server to the chip: the run then waits for GDB before
// the image's first instruction, and says where on standard error.
void attachGdbServer(const gdb::ListenAddress& address, emu::EmulatedChipTarget::Hooks hooks);

// The run is over, its outputs finished: GDB, if it waits for the chip, is
// told the exit status (or, with `signal` not 0, that signal ended it), and
// the server ends: its session, and the refusals of other clients. Nothing
// without --gdb.
void endGdbServer(int exitStatus, int signal);
