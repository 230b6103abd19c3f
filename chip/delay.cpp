#include "board/board.h"

// The parameter is volatile so that every iteration really happens: the
// loop's cycle count is what the callers' waits and tones are made of.
void Delay(volatile uint32_t nCount) {
    while (nCount != 0) {
        nCount--;
    }
}

// Interrupts arrive by themselves on the chip: nothing to do while waiting.
void spinPoint(void) {}
