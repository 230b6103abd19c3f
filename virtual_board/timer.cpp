// TIM4: update events at (prescaler + 1) x (period + 1) timer clocks; the
// timer clock is APB1's, undivided from the core clock.
#include "virtual_board/board_state.h"

namespace vb::detail {

static uint64_t periodClocks()
{
    const TIM_TypeDef& t = chip.tim4;
    return (uint64_t(t.psc) + 1) * (uint64_t(t.arr) + 1);
}

Cycles timerPeriod()
{
    uint64_t remainder = 0;
    return clocksToTime(periodClocks(), remainder);
}

// The next update one period on, keeping the fraction of a time unit.
static Cycles onePeriodFrom(Cycles start)
{
    return start + clocksToTime(periodClocks(), chip.tim4.remainder);
}

Cycles timerNextEvent()
{
    return chip.tim4.counting ? chip.tim4.nextUpdate : kNever;
}

void timerProcess()
{
    TIM_TypeDef& t = chip.tim4;
    if (t.counting && t.nextUpdate <= now) {
        t.updateFlag = true;
        t.nextUpdate = onePeriodFrom(t.nextUpdate);
    }
}

static bool timerClockOn(const char* what)
{
    return clockOn(chip.apb1enr, RCC_APB1Periph_TIM4, what);
}

}  // namespace vb::detail

using namespace vb::detail;

TIM_TypeDef* const TIM4 = &chip.tim4;

void TIM_TimeBaseStructInit(TIM_TimeBaseInitTypeDef* init)
{
    init->TIM_Prescaler = 0;
    init->TIM_CounterMode = TIM_CounterMode_Up;
    init->TIM_Period = 0xFFFF;
    init->TIM_ClockDivision = TIM_CKD_DIV1;
}

void TIM_TimeBaseInit(TIM_TypeDef* timer, const TIM_TimeBaseInitTypeDef* init)
{
    boardOp();
    if (!timerClockOn("TIM_TimeBaseInit")) {
        return;
    }
    timer->psc = init->TIM_Prescaler;
    timer->arr = init->TIM_Period & 0xFFFF;
    // The update event that loads the prescaler restarts the counter and
    // raises the update flag.
    timer->updateFlag = true;
    if (timer->counting) {
        timer->remainder = 0;
        timer->nextUpdate = onePeriodFrom(now);
        eventsChanged();
    }
}

void TIM_ITConfig(TIM_TypeDef* timer, uint16_t interrupts, FunctionalState state)
{
    boardOp();
    if (timerClockOn("TIM_ITConfig") && (interrupts & TIM_IT_Update)) {
        timer->updateInterruptEnabled = state == ENABLE;
    }
}

void TIM_Cmd(TIM_TypeDef* timer, FunctionalState state)
{
    boardOp();
    if (!timerClockOn("TIM_Cmd")) {
        return;
    }
    if (state == ENABLE && !timer->counting) {
        timer->counting = true;
        timer->remainder = 0;
        timer->nextUpdate = onePeriodFrom(now);
        eventsChanged();
    } else if (state == DISABLE) {
        timer->counting = false;
        eventsChanged();  // its next update is no longer due
    }
}

ITStatus TIM_GetITStatus(TIM_TypeDef* timer, uint16_t interrupt)
{
    boardOp();
    bool set = (interrupt & TIM_IT_Update) && timer->updateFlag && timer->updateInterruptEnabled;
    return set ? SET : RESET;
}

void TIM_ClearITPendingBit(TIM_TypeDef* timer, uint16_t interrupt)
{
    boardOp();
    if (interrupt & TIM_IT_Update) {
        chip.flagClears[TIM4_IRQn]++;
        timer->updateFlag = false;
    }
}
