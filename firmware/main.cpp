// Start-up sequence, super-loop and the once-a-second measurement cycle.
#include <string.h>

#include "board/board.h"
#include "board/busy_waits.h"
#include "board/pin_map.h"
#include "display/commands.h"
#include "display/link.h"
#include "display/menu.h"
#include "input/pulse.h"
#include "input/tick.h"
#include "measure/measurement.h"
#include "measure/screen.h"
#include "power/battery.h"
#include "power/beeper.h"
#include "power/charger.h"
#include "power/rails.h"
#include "power/standby.h"
#include "shared.h"

static void advanceTimeOfDay(char* buffer)
{
    uint8_t minuteBefore = Time.min;
    Time.sec = Time.sec + 1;
    if (Time.sec == 60) {
        Time.sec = 0;
        Time.min = Time.min + 1;
    }
    if (Time.min == 60) {
        Time.min = 0;
        Time.hour = Time.hour + 1;
    }
    if (Time.hour == 24) {
        Time.hour = 0;
    }
    if (Time.min != minuteBefore) {
        sendTimeText(buffer);
    }
}

static void measurementCycle(char* buffer, char* numStr)
{
    advanceTimeOfDay(buffer);
    checkPowerSwitch();
    updateBatteryGauge(buffer);
    measureAndShow(buffer, numStr);
}

int main(void)
{
    char buffer[commandBufferSize];
    char numStr[6];

    Delay(startupWait);
    RCC_AHBPeriphClockCmd(RCC_AHBPeriph_GPIOB, ENABLE);
    GPIO_InitTypeDef beeperPins;
    beeperPins.GPIO_Pin = beeperPin | beeperCompanionPin;
    beeperPins.GPIO_Mode = GPIO_Mode_OUT;
    beeperPins.GPIO_Speed = GPIO_Speed_40MHz;
    beeperPins.GPIO_OType = GPIO_OType_PP;
    beeperPins.GPIO_PuPd = GPIO_PuPd_NOPULL;
    GPIO_Init(GPIOB, &beeperPins);
    Delay(startupWait);

    SetupUSART();
    initKeypad();
    initTrigger();
    initPowerCtl();
    initADC();
    powerCtl(BUS5V, ON);
    powerCtl(DISP, ON);
    chgCtl(HI);
    beepbeepbeep();

    // Two resets back to back; the display is not waited for.
    sendWhole(buffer, cmdRest, 7);
    UARTSend(reinterpret_cast<const uint8_t*>(buffer), strlen(buffer));

    // Ticks and pulses of the start-up never reach the first count.
    subsecond = 0;
    second = 0;
    counter = 0;

    for (;;) {
        Delay(loopPacingWait);
        keyParse();
        // 1 or more, not exactly 1: a loop held past two seconds must not
        // stop measuring until the second counter wraps.
        if (second >= 1) {
            measurementCycle(buffer, numStr);
        }
    }
}
