// Device time inside the emulated chip, and its conversion to the board's
// 32 MHz cycles (vb::Cycles).
#pragma once

#include "virtual_board/virtual_board.h"

namespace emu {

// Time in units of 1/32.768 GHz: a whole number of units for every clock the
// chip can run from (32 MHz: 1024, HSI 16 MHz: 2048, MSI 2.097152 MHz: 15625).
// 64 bits of them would last only 6515 days; 128 bits hold every time of the
// board's 64-bit cycles.
using Time = unsigned __int128;
constexpr Time kUnitsPerSecond = 32768000000ull;
constexpr Time kUnitsPerBoardCycle = 1024;  // one cycle of the board's 32 MHz time scale
constexpr Time kNever = ~Time(0);

inline Time fromBoardCycles(vb::Cycles c) { return c == vb::kNever ? kNever : Time(c) * kUnitsPerBoardCycle; }
inline vb::Cycles toBoardCycles(Time t)
{
    return t == kNever ? vb::kNever : static_cast<vb::Cycles>(t / kUnitsPerBoardCycle);
}

}  // namespace emu
