// The 8 MHz crystal as a scenario gives it (--crystal), in the emulated
// chip's terms. A header of its own, so that the simulator's device
// interface names it without the emulated chip being built.
#pragma once

#include <stdint.h>

namespace emu {

// The 8 MHz crystal: starts at the first poll of its ready flag, never, or
// after the given number of polls that find it not ready.
enum class CrystalKind { Ok, Missing, Late };
struct Crystal {
    CrystalKind kind = CrystalKind::Ok;
    uint32_t polls = 0;
};

}  // namespace emu
