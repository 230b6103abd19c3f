#include "registers.h"

namespace {
constexpr uint32_t CR1_CEN = 1u << 0;
constexpr uint32_t CR1_DIR_CMS = 0x0070;  // direction and centre-aligned mode
constexpr uint32_t CR1_CKD = 0x0300;
constexpr uint32_t EGR_UG = 1u << 0;
}  // namespace

void TIM_TimeBaseStructInit(TIM_TimeBaseInitTypeDef* init) {
    init->TIM_Prescaler = 0;
    init->TIM_CounterMode = TIM_CounterMode_Up;
    init->TIM_Period = 0xFFFF;
    init->TIM_ClockDivision = TIM_CKD_DIV1;
}

void TIM_TimeBaseInit(TIM_TypeDef* timer, const TIM_TimeBaseInitTypeDef* init) {
    uint32_t cr1 = timer->CR1 & ~(CR1_DIR_CMS | CR1_CKD);
    cr1 |= (init->TIM_CounterMode & CR1_DIR_CMS) | (init->TIM_ClockDivision & CR1_CKD);
    timer->CR1 = cr1;
    timer->ARR = init->TIM_Period & 0xFFFF;  // TIM4 counts 16 bits
    timer->PSC = init->TIM_Prescaler;
    // PSC is buffered: only an update event loads it. This one also sets
    // the update flag, so the first interrupt follows as soon as it is enabled.
    timer->EGR = EGR_UG;
}

void TIM_ITConfig(TIM_TypeDef* timer, uint16_t interrupts, FunctionalState state) {
    if (state != DISABLE)
        timer->DIER |= interrupts;
    else
        timer->DIER &= ~uint32_t(interrupts);
}

void TIM_Cmd(TIM_TypeDef* timer, FunctionalState state) {
    if (state != DISABLE)
        timer->CR1 |= CR1_CEN;
    else
        timer->CR1 &= ~CR1_CEN;
}

ITStatus TIM_GetITStatus(TIM_TypeDef* timer, uint16_t interrupt) {
    return (timer->SR & interrupt) != 0 && (timer->DIER & interrupt) != 0 ? SET : RESET;
}

// SR's flags are cleared by writing 0 and kept by writing 1: writing the
// complement clears this flag alone, with no read that could lose a flag
// raised meanwhile.
void TIM_ClearITPendingBit(TIM_TypeDef* timer, uint16_t interrupt) {
    timer->SR = uint16_t(~interrupt);
}
