#include "core_instructions.h"
#include "register_bits.h"
#include "registers.h"

void PWR_WakeUpPinCmd(uint32_t wakeUpPin, FunctionalState state) {
    if (state != DISABLE)
        PWR->CSR |= wakeUpPin;
    else
        PWR->CSR &= ~wakeUpPin;
}

// With an interrupt already pending the WFI falls through and the caller
// carries on; otherwise the part powers down and only a reset follows.
void PWR_EnterSTANDBYMode(void) {
    PWR->CR |= pwr::CR_CWUF;
    PWR->CR |= pwr::CR_PDDS;
    SCB->SCR |= scb::SCR_SLEEPDEEP;
    waitForInterrupt();
}
