/*
 * Routes a port's pin to an external interrupt line, selects interrupt or event and the edges for
 * that line, and reads and clears its pending bit.
 */
#include "registers.h"

void SYSCFG_EXTILineConfig(uint8_t portSource, uint8_t pinSource) {
    if (pinSource > 15) return;
    const uint32_t shift = (pinSource & 3u) * 4;
    volatile uint32_t& exticr = SYSCFG->EXTICR[pinSource >> 2];
    exticr = (exticr & ~(0xFu << shift)) | (uint32_t(portSource & 0xF) << shift);
}

void EXTI_Init(const EXTI_InitTypeDef* init) {
    const uint32_t line = init->EXTI_Line;
    volatile uint32_t& chosen = init->EXTI_Mode == EXTI_Mode_Event ? EXTI->EMR : EXTI->IMR;
    if (init->EXTI_LineCmd == DISABLE) {
        chosen &= ~line;
        return;
    }
    // Cleared in both masks, so a line that changes mode does not stay enabled in the old one.
    EXTI->IMR &= ~line;
    EXTI->EMR &= ~line;
    chosen |= line;
    EXTI->RTSR &= ~line;
    EXTI->FTSR &= ~line;
    if (init->EXTI_Trigger != EXTI_Trigger_Falling) EXTI->RTSR |= line;
    if (init->EXTI_Trigger != EXTI_Trigger_Rising) EXTI->FTSR |= line;
}

ITStatus EXTI_GetITStatus(uint32_t line) { return (EXTI->PR & line) != 0 ? SET : RESET; }

// PR bits are cleared by writing 1; zeros leave the other lines pending.
void EXTI_ClearITPendingBit(uint32_t line) { EXTI->PR = line; }
