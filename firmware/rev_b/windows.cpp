#include "rev_b/windows.h"

#include "board/board.h"
#include "shared.h"

volatile tWindow closedWindows[windowSlots];
volatile uint8_t windowsClosed = 0;
volatile uint8_t windowsTaken = 0;
uint32_t tickTimerCycles = 0;
uint32_t secondTimerCycles = 0;
bool isClockFault = false;

static bool isFirstTaken = false;

tWindow takeWindow(void)
{
    // The windows closed so far began before the start-up cleared the pulse
    // count: the first cycle waits for the first whole one.
    if (!isFirstTaken) {
        isFirstTaken = true;
        windowsTaken = windowsClosed;
    }
    // A cycle only starts once a window has closed; should it find none,
    // its second is the next one.
    while (windowsClosed == windowsTaken) {
        spinPoint();
    }
    // Cleared before the last look at windowsClosed below, so that a window
    // closed from here on starts the next cycle, and one closed before it
    // is seen there.
    second = 0;
    uint8_t slot = windowsTaken % windowSlots;
    tWindow w;
    w.pulses = closedWindows[slot].pulses;
    w.ticks = closedWindows[slot].ticks;
    w.lowTicks = closedWindows[slot].lowTicks;
    w.seconds = closedWindows[slot].seconds;
    windowsTaken = (uint8_t)(windowsTaken + 1);
    if (windowsClosed != windowsTaken) {
        second = 1;
    }
    return w;
}
