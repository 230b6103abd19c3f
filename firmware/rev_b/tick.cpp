// The 100 Hz tick of measurement revision B: the keypad scan as before, and a
// timebase that closes a counting window at every second of the crystal.
#include <stdint.h>

#include "input/tick.h"

#include "board/board.h"
#include "board/pin_map.h"
#include "input/key_scan.h"
#include "rev_b/calibration.h"
#include "rev_b/windows.h"
#include "shared.h"

// 4 kHz at the timer's input, 40 counts a tick: 10 ms.
constexpr uint32_t timerCountHz = 4000;
constexpr uint32_t countsPerTick = 40;

static uint16_t windowLowTicks = 0;
static uint16_t windowTicks = 0;
// Timer cycles counted into the current second; a second closes when it
// reaches secondTimerCycles, so that seconds are exact on average even where
// a tick is not an exact 10 ms.
static uint32_t secondPhase = 0;

// The key pins, the timer and its interrupt are set up as in revision A,
// written out again: shared through inline helpers they would move revision
// A's stack slots, and so its image bytes.
void initKeypad(void)
{
    GPIO_InitTypeDef pins;
    pins.GPIO_Pin = keyPins;
    pins.GPIO_Mode = GPIO_Mode_IN;
    pins.GPIO_Speed = GPIO_Speed_40MHz;
    pins.GPIO_OType = GPIO_OType_PP;
    pins.GPIO_PuPd = GPIO_PuPd_UP;
    GPIO_Init(GPIOB, &pins);

    // The prescaler from the clock actually running: 32 MHz on the crystal,
    // the reset oscillator's 2.097152 MHz without it.
    RCC_ClocksTypeDef clocks;
    RCC_GetClocksFreq(&clocks);
    uint32_t timerHz = clocks.PCLK1_Frequency;
    uint32_t prescale = (timerHz + timerCountHz / 2) / timerCountHz;
    isClockFault = timerHz != 32000000u;
    tickTimerCycles = prescale * countsPerTick;
    int64_t trim = (int64_t)timerHz * crystalTrimPpm / 1000000;
    secondTimerCycles = (uint32_t)((int64_t)timerHz + trim);

    RCC_APB1PeriphClockCmd(RCC_APB1Periph_TIM4, ENABLE);
    TIM_TimeBaseInitTypeDef timeBase;
    TIM_TimeBaseStructInit(&timeBase);
    timeBase.TIM_Prescaler = (uint16_t)(prescale - 1);
    timeBase.TIM_CounterMode = TIM_CounterMode_Up;
    timeBase.TIM_Period = countsPerTick - 1;
    timeBase.TIM_ClockDivision = TIM_CKD_DIV1;
    TIM_TimeBaseInit(TIM4, &timeBase);
    TIM_ITConfig(TIM4, TIM_IT_Update, ENABLE);
    TIM_Cmd(TIM4, ENABLE);

    NVIC_InitTypeDef nvic;
    nvic.NVIC_IRQChannel = TIM4_IRQn;
    nvic.NVIC_IRQChannelPreemptionPriority = 0;
    nvic.NVIC_IRQChannelSubPriority = 0;
    nvic.NVIC_IRQChannelCmd = ENABLE;
    NVIC_Init(&nvic);
}

// The pulse handler has the same priority and cannot run meanwhile, so the
// window's count is taken and cleared in one piece.
static void closeWindow(void)
{
    uint8_t closed = windowsClosed;
    uint32_t pulses = counter;
    counter = 0;
    if ((uint8_t)(closed - windowsTaken) >= windowSlots) {
        volatile tWindow& newest = closedWindows[(uint8_t)(closed - 1) % windowSlots];
        newest.pulses = newest.pulses + pulses;
        newest.ticks = (uint16_t)(newest.ticks + windowTicks);
        newest.lowTicks = (uint16_t)(newest.lowTicks + windowLowTicks);
        newest.seconds = (uint8_t)(newest.seconds + 1);
    } else {
        volatile tWindow& w = closedWindows[closed % windowSlots];
        w.pulses = pulses;
        w.ticks = windowTicks;
        w.lowTicks = windowLowTicks;
        w.seconds = 1;
        windowsClosed = (uint8_t)(closed + 1);
    }
    windowTicks = 0;
    windowLowTicks = 0;
}

extern "C" void TIM4_IRQHandler(void)
{
    if (TIM_GetITStatus(TIM4, TIM_IT_Update) == RESET) {
        return;
    }
    scanKeys();

    // The pulse line's level at a fixed rhythm: the fraction of ticks that
    // find it low is the fraction of time the detector holds it low.
    if (GPIO_ReadInputDataBit(GPIOB, pulsePin) == Bit_RESET) {
        windowLowTicks = (uint16_t)(windowLowTicks + 1);
    }
    windowTicks = (uint16_t)(windowTicks + 1);

    subsecond = (uint8_t)(subsecond + 1);
    secondPhase = secondPhase + tickTimerCycles;
    if (secondPhase >= secondTimerCycles) {
        secondPhase = secondPhase - secondTimerCycles;
        subsecond = 0;
        closeWindow();
        second = second + 1;
    }

    TIM_ClearITPendingBit(TIM4, TIM_IT_Update);
}
