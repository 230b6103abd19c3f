// Frequencies of the clocks actually running, read back from RCC, so that
// anything derived from them (the serial divisor) stays right whether the
// crystal started or the core is still on its reset oscillator.
#pragma once

#include <stdint.h>

uint32_t systemClockHz();
uint32_t apb1ClockHz();
