// The board's clock: the 8 MHz crystal through the PLL gives 32 MHz; when
// the crystal does not start, the core stays on the reset oscillator.
#pragma once

// Polls of the crystal's ready flag before the clock set-up gives up on it.
constexpr unsigned crystalStartPolls = 0x500;
