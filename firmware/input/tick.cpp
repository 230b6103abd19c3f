/*
 * Sets up TIM4 to interrupt every 10 ms; each interrupt samples the keys and advances subsecond
 * and second, which the main loop polls and the measurement cycle resets.
 */
#include <stdint.h>

#include "input/tick.h"

#include "board/board.h"
#include "board/pin_map.h"
#include "input/key_scan.h"
#include "shared.h"

void initKeypad(void)
{
    GPIO_InitTypeDef pins;
    pins.GPIO_Pin = keyPins;
    pins.GPIO_Mode = GPIO_Mode_IN;
    pins.GPIO_Speed = GPIO_Speed_40MHz;
    pins.GPIO_OType = GPIO_OType_PP;
    // Pull-ups make an idle key read 1, so with none down the scan yields 31, keyNone.
    pins.GPIO_PuPd = GPIO_PuPd_UP;
    GPIO_Init(GPIOB, &pins);

    RCC_APB1PeriphClockCmd(RCC_APB1Periph_TIM4, ENABLE);
    // 32 MHz / 8000 = 4 kHz; 40 counts = 10 ms.
    TIM_TimeBaseInitTypeDef timeBase;
    TIM_TimeBaseStructInit(&timeBase);
    timeBase.TIM_Prescaler = 7999;
    timeBase.TIM_CounterMode = TIM_CounterMode_Up;
    timeBase.TIM_Period = 39;
    timeBase.TIM_ClockDivision = TIM_CKD_DIV1;
    TIM_TimeBaseInit(TIM4, &timeBase);
    TIM_ITConfig(TIM4, TIM_IT_Update, ENABLE);
    TIM_Cmd(TIM4, ENABLE);

    NVIC_InitTypeDef nvic;
    nvic.NVIC_IRQChannel = TIM4_IRQn;
    // Same priority as the pulse interrupt, so neither handler preempts the other; a tick due
    // during a click waits.
    nvic.NVIC_IRQChannelPreemptionPriority = 0;
    nvic.NVIC_IRQChannelSubPriority = 0;
    nvic.NVIC_IRQChannelCmd = ENABLE;
    NVIC_Init(&nvic);
}

extern "C" void TIM4_IRQHandler(void)
{
    if (TIM_GetITStatus(TIM4, TIM_IT_Update) == RESET) {
        return;
    }
    scanKeys();

    // From 99 the sum is 100, so subsecond wraps to 0 and second advances.
    uint8_t ticks = subsecond + 1;
    if (ticks > 99) {
        ticks = 0;
        second = second + 1;
    }
    subsecond = ticks;

    TIM_ClearITPendingBit(TIM4, TIM_IT_Update);
}
