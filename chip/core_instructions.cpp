#include "core_instructions.h"

void waitForInterrupt() {
    // DSB first: the power-control writes must reach PWR and SCB before the
    // core decides whether to sleep deep.
    __asm volatile("dsb\n\twfi" ::: "memory");
}
