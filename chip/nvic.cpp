/*
 * Turns one interrupt channel off, or gives it a priority under the current grouping and then
 * turns it on.
 */
#include "nvic_priority.h"
#include "register_bits.h"
#include "registers.h"

// The grouping is read, never written: it stays whatever reset left.
void NVIC_Init(const NVIC_InitTypeDef* init) {
    const uint8_t irq = init->NVIC_IRQChannel;
    const uint32_t bit = 1u << (irq & 31);
    if (init->NVIC_IRQChannelCmd == DISABLE) {
        NVIC->ICER[irq >> 5] = bit;
        return;
    }
    const uint32_t group = (SCB->AIRCR & scb::AIRCR_PRIGROUP_MASK) >> scb::AIRCR_PRIGROUP_SHIFT;
    NVIC->IP[irq] = nvicPriorityByte(group, init->NVIC_IRQChannelPreemptionPriority,
                                     init->NVIC_IRQChannelSubPriority);
    // Enabled last, so the interrupt is not taken at its old priority.
    NVIC->ISER[irq >> 5] = bit;
}
