#include "register_bits.h"
#include "registers.h"

namespace {

void switchBits(volatile uint32_t& reg, uint32_t bits, FunctionalState state) {
    if (state != DISABLE)
        reg |= bits;
    else
        reg &= ~bits;
}

}  // namespace

void RCC_AHBPeriphClockCmd(uint32_t peripherals, FunctionalState state) {
    switchBits(RCC->AHBENR, peripherals, state);
}

void RCC_APB1PeriphClockCmd(uint32_t peripherals, FunctionalState state) {
    switchBits(RCC->APB1ENR, peripherals, state);
}

void RCC_APB2PeriphClockCmd(uint32_t peripherals, FunctionalState state) {
    switchBits(RCC->APB2ENR, peripherals, state);
}

void RCC_HSICmd(FunctionalState state) { switchBits(RCC->CR, rcc::CR_HSION, state); }

// Flag code: register number in bits 7:5 (1 = CR), bit position in bits 4:0.
// Only CR's flags are in use; codes naming another register read as RESET.
FlagStatus RCC_GetFlagStatus(uint8_t flag) {
    if ((flag >> 5) != 1) return RESET;
    return (RCC->CR & (1u << (flag & 0x1F))) != 0 ? SET : RESET;
}
