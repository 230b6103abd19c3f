// Counting windows of exactly one tick-second, closed by the tick and taken
// by the measurement cycle.
#pragma once

#include <stdint.h>

struct tWindow {
    uint32_t pulses;    // pulses counted in the window
    uint16_t ticks;     // ticks the window lasted
    uint16_t lowTicks;  // ticks that found the pulse line low
    uint8_t seconds;    // seconds it stands for: 1, more when windows merged
};

// A few closed windows wait for the cycle; should it fall further behind,
// the tick adds the next second to the newest one rather than lose it.
constexpr uint8_t windowSlots = 4;

extern volatile tWindow closedWindows[windowSlots];
extern volatile uint8_t windowsClosed;  // written by the tick only
extern volatile uint8_t windowsTaken;   // written by the cycle only

// Timer clock cycles of one tick, and of one second on the crystal as
// trimmed; set up by initKeypad from the clock actually running.
extern uint32_t tickTimerCycles;
extern uint32_t secondTimerCycles;
// The core runs on the reset oscillator: the crystal did not start.
extern bool isClockFault;

// The oldest window not yet taken, waiting for one if none is (the first
// call drops those of the start-up); re-arms `second` when more are waiting.
tWindow takeWindow(void);
