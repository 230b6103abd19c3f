/*
 * Makes tones by toggling the pin between busy waits, so the caller is held until the sound ends.
 * Mute is read once, before the first period.
 */
#include "power/beeper.h"

#include "board/board.h"
#include "board/busy_waits.h"
#include "board/pin_map.h"
#include "shared.h"

void beep(uint16_t length)
{
    if (Mute) {
        return;
    }
    // A 32-bit period counter, so that even length 65535 ends.
    for (uint32_t period = 0; period <= length; period++) {
        GPIO_SetBits(GPIOB, beeperPin);
        Delay(beepHalfPeriodWait);
        GPIO_ResetBits(GPIOB, beeperPin);
        Delay(beepHalfPeriodWait);
    }
}

void beepbeepbeep(void)
{
    for (int i = 0; i < 3; i++) {
        beep(100);
        Delay(beepPauseWait);
    }
}
