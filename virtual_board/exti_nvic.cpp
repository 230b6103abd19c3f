// SYSCFG's line selection, EXTI line 0 and the NVIC.
#include "virtual_board/board_state.h"

namespace vb::detail {

void line0Changed()
{
    line0Reads(readPin(chip.ports[chip.extiPortOfLine0 % 3], 0));
}

void line0Reads(bool level)
{
    if (level == chip.line0Level) {
        return;
    }
    chip.line0Level = level;
    // Edges that come while the line is pending merge into one event.
    bool falling = !level && (chip.ftsr & EXTI_Line0);
    bool rising = level && (chip.rtsr & EXTI_Line0);
    if ((falling || rising) && (chip.imr & EXTI_Line0)) {
        chip.pr |= EXTI_Line0;
    }
}

}  // namespace vb::detail

using namespace vb::detail;

void SYSCFG_EXTILineConfig(uint8_t portSource, uint8_t pinSource)
{
    boardOp();
    if (!clockOn(chip.apb2enr, RCC_APB2Periph_SYSCFG, "SYSCFG_EXTILineConfig")) {
        return;
    }
    if (pinSource != EXTI_PinSource0) {
        fault("SYSCFG_EXTILineConfig for a line this board does not model");
        return;
    }
    catchUpPulseLine();
    chip.extiPortOfLine0 = portSource;
    chip.line0Level = readPin(chip.ports[portSource % 3], 0);
}

void EXTI_Init(const EXTI_InitTypeDef* init)
{
    boardOp();
    // A pulse that ended before the trigger changes ends under the old one;
    // with a rising trigger its end becomes an event.
    catchUpPulseLine();
    eventsChanged();
    uint32_t line = init->EXTI_Line;
    if (init->EXTI_LineCmd == DISABLE) {
        chip.imr &= ~line;
        return;
    }
    chip.imr = init->EXTI_Mode == EXTI_Mode_Interrupt ? (chip.imr | line) : (chip.imr & ~line);
    chip.rtsr &= ~line;
    chip.ftsr &= ~line;
    if (init->EXTI_Trigger != EXTI_Trigger_Falling) {
        chip.rtsr |= line;
    }
    if (init->EXTI_Trigger != EXTI_Trigger_Rising) {
        chip.ftsr |= line;
    }
}

ITStatus EXTI_GetITStatus(uint32_t line)
{
    boardOp();
    return (chip.pr & line) && (chip.imr & line) ? SET : RESET;
}

void EXTI_ClearITPendingBit(uint32_t line)
{
    boardOp();
    if (line & EXTI_Line0) {
        chip.flagClears[EXTI0_IRQn]++;
    }
    chip.pr &= ~line;
}

void NVIC_Init(const NVIC_InitTypeDef* init)
{
    boardOp();
    uint8_t channel = init->NVIC_IRQChannel & 63;
    // Reset grouping: all four implemented bits are pre-emption priority,
    // none is left for the sub-priority.
    chip.nvicPriority[channel] = static_cast<uint8_t>((init->NVIC_IRQChannelPreemptionPriority & 0xF) << 4);
    chip.nvicEnabled[channel] = init->NVIC_IRQChannelCmd == ENABLE;
    // A source already pending is taken as soon as the channel is enabled.
    deliverInterrupts();
}
