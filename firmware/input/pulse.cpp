#include <stdint.h>

#include "input/pulse.h"

#include "board/board.h"
#include "board/busy_waits.h"
#include "board/pin_map.h"
#include "shared.h"

void initTrigger(void)
{
    GPIO_InitTypeDef pin;
    pin.GPIO_Pin = pulsePin;
    pin.GPIO_Mode = GPIO_Mode_IN;
    pin.GPIO_Speed = GPIO_Speed_40MHz;
    pin.GPIO_OType = GPIO_OType_PP;
    pin.GPIO_PuPd = GPIO_PuPd_UP;
    GPIO_Init(GPIOB, &pin);

    RCC_APB2PeriphClockCmd(RCC_APB2Periph_SYSCFG, ENABLE);
    SYSCFG_EXTILineConfig(EXTI_PortSourceGPIOB, EXTI_PinSource0);

    EXTI_InitTypeDef line;
    line.EXTI_Line = EXTI_Line0;
    line.EXTI_Mode = EXTI_Mode_Interrupt;
    line.EXTI_Trigger = EXTI_Trigger_Falling;
    line.EXTI_LineCmd = ENABLE;
    EXTI_Init(&line);

    NVIC_InitTypeDef nvic;
    nvic.NVIC_IRQChannel = EXTI0_IRQn;
    nvic.NVIC_IRQChannelPreemptionPriority = 0;
    nvic.NVIC_IRQChannelSubPriority = 0;
    nvic.NVIC_IRQChannelCmd = ENABLE;
    NVIC_Init(&nvic);
}

extern "C" void EXTI0_IRQHandler(void)
{
    if (EXTI_GetITStatus(EXTI_Line0) == RESET) {
        return;
    }
    // A pulse already gone when we look is a glitch: not counted, no click.
    if (GPIO_ReadInputDataBit(GPIOB, pulsePin) != Bit_SET) {
        // Direct 16-bit read-modify-write: the main loop cannot run while
        // this handler does, and it drives port B only through BSRR.
        GPIOB->ODR = (uint16_t)(GPIOB->ODR & ~beeperPin);
        counter = counter + 1;
        Delay(clickWidthWait);
        GPIOB->ODR = (uint16_t)(GPIOB->ODR | beeperPin);
    }
    EXTI_ClearITPendingBit(EXTI_Line0);
}
