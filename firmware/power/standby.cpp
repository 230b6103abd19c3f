/*
 * Cuts the 5 V bus and arms the wake-up pin before entering Standby.
 */
#include "power/standby.h"

#include "board/board.h"
#include "board/pin_map.h"
#include "power/beeper.h"
#include "power/rails.h"
#include "shared.h"

void standBy(void)
{
    powerCtl(BUS5V, OFF);
    RCC_APB1PeriphClockCmd(RCC_APB1Periph_PWR, ENABLE);
    PWR_WakeUpPinCmd(PWR_WakeUpPin_1, ENABLE);
    // The going-off beep always sounds.
    Mute = false;
    beep(100);
    PWR_EnterSTANDBYMode();
}

void checkPowerSwitch(void)
{
    if (GPIO_ReadInputDataBit(GPIOB, powerSwitchPin) == Bit_RESET) {
        // With Mute set these three are silent, and only the beep in standBy sounds.
        beepbeepbeep();
        standBy();
    }
}
