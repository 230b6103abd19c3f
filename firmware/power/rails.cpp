/*
 * Sets up the supply rail pins as outputs and the power switch and charger status as inputs, then
 * switches one rail at a time on request. initPowerCtl comes first, since the switching only
 * writes output latches.
 */
#include "power/rails.h"

#include "board/board.h"
#include "board/pin_map.h"
#include "board/busy_waits.h"

void initPowerCtl(void)
{
    RCC_AHBPeriphClockCmd(RCC_AHBPeriph_GPIOA | RCC_AHBPeriph_GPIOB | RCC_AHBPeriph_GPIOC, ENABLE);

    // Latches are low from reset: every rail is off when this returns.
    GPIO_InitTypeDef pins;
    pins.GPIO_Pin = gnssRailPin | displayRailPin | bus5vRailPin;
    pins.GPIO_Mode = GPIO_Mode_OUT;
    pins.GPIO_Speed = GPIO_Speed_400KHz;
    pins.GPIO_OType = GPIO_OType_PP;
    pins.GPIO_PuPd = GPIO_PuPd_NOPULL;
    GPIO_Init(GPIOA, &pins);

    // Speed and no pull carry over from the outputs above; only pin and mode change.
    pins.GPIO_Pin = powerSwitchPin | chargerStatusPin;
    pins.GPIO_Mode = GPIO_Mode_IN;
    GPIO_Init(GPIOB, &pins);
}

static void switchRail(uint16_t pin, tSwitch state)
{
    if (state == ON) {
        GPIO_SetBits(GPIOA, pin);
    } else {
        GPIO_ResetBits(GPIOA, pin);
    }
}

void powerCtl(tPowerCtl destination, tSwitch state)
{
    switch (destination) {
    case BUS5V:
        switchRail(bus5vRailPin, state);
        break;
    case DISP:
        switchRail(displayRailPin, state);
        // Only switching on waits, so the display has had its settling time when the call returns.
        if (state == ON) {
            Delay(displaySettleWait);
        }
        break;
    case GNSS:
        switchRail(gnssRailPin, state);
        break;
    default:
        break;
    }
}
