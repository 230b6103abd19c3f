#include "board/board.h"

// The parameter is volatile so that every iteration really happens: the
// loop's cycle count is what the callers' waits and tones are made of.
// Aligned to a 64-bit flash line so that the loop's place in the flash
// lines, and with it its cycle count, does not move with the code around it.
__attribute__((aligned(8))) void Delay(volatile uint32_t nCount) {
    while (nCount != 0) {
        nCount--;
    }
}

// Interrupts arrive by themselves on the chip: nothing to do while waiting.
void spinPoint(void) {}
