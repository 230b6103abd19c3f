// What each piece of the firmware's work costs on the virtual board, in core
// cycles (at whatever clock the core runs); the oscillators' start-up times
// are time, in units of a core cycle at 32 MHz. Nothing else makes virtual time pass: code between two
// board operations takes no time.
#pragma once

#include <stdint.h>

namespace vb {

// One iteration of Delay's countdown loop, as compiled for the chip (-Os,
// the volatile count kept at [sp, #4]):
//   ldr r3,[sp,#4] 2 | cbnz r3 (taken) 3 | ldr r3,[sp,#4] 2 | subs r3,#1 1 |
//   str r3,[sp,#4] 1 | b.n (back) 3
// 12 cycles with a taken branch at 3 (1 + a refill of 2, the emulated
// chip's figure: the two boards were calibrated against each other by the
// times of the display commands), plus 1 for the one wait state at 32 MHz
// on the backward branch: its target is in the 64-bit flash line before the
// current one, which the prefetcher (fetching forward) does not hold; the
// other lines of the loop follow in sequence and come prefetched.
constexpr uint64_t kDelayIterationCycles = 13;
// The same loop without a flash wait state (the core left on the reset
// oscillator when the crystal does not start).
constexpr uint64_t kDelayIterationCyclesNoWaitState = 12;
// Any other board operation (a library call on the chip).
constexpr uint64_t kBoardOpCycles = 20;
// Exception entry (stacking) and return (unstacking) of an interrupt handler.
constexpr uint64_t kInterruptEntryCycles = 12;
constexpr uint64_t kInterruptExitCycles = 10;
// From reset to main: data copy, zeroing and the clock set-up with the
// crystal ready at its first poll, as time at 32 MHz.
constexpr uint64_t kStartupCycles = 2000;
// Each further poll of the crystal's ready flag, on the reset oscillator:
//   ldr 2 | lsls 1 | bmi (not taken) 1 | subs 1 | bne (taken) 3
constexpr uint64_t kCrystalPollCycles = 8;
// The internal 16 MHz oscillator and the converter become ready.
constexpr uint64_t kHsiStartupCycles = 128;
constexpr uint64_t kAdcPowerUpCycles = 96;

}  // namespace vb
