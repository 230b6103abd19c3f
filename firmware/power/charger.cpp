#include "power/charger.h"

#include "board/board.h"
#include "board/busy_waits.h"
#include "board/pin_map.h"

static void configure(GPIO_TypeDef* port, uint16_t pin, GPIOMode_TypeDef mode)
{
    GPIO_InitTypeDef init;
    init.GPIO_Pin = pin;
    init.GPIO_Mode = mode;
    init.GPIO_Speed = GPIO_Speed_400KHz;
    init.GPIO_OType = GPIO_OType_PP;
    init.GPIO_PuPd = GPIO_PuPd_NOPULL;
    GPIO_Init(port, &init);
}

void chgCtl(tSwitch chCur)
{
    switch (chCur) {
    case OFF:
        configure(GPIOC, chargeCurrentPin, GPIO_Mode_OUT);
        GPIO_SetBits(GPIOC, chargeCurrentPin);
        break;
    case LO:
        // Not driven: the charger's own default current.
        configure(GPIOC, chargeCurrentPin, GPIO_Mode_AN);
        break;
    case HI:
        configure(GPIOC, chargeCurrentPin, GPIO_Mode_OUT);
        GPIO_ResetBits(GPIOC, chargeCurrentPin);
        break;
    default:
        break;
    }
}

tChgState getChargeState(void)
{
    // Read the status line once left free and once pulled toward low: a line
    // high only while free is charging, one that stays high is finished.
    configure(GPIOB, chargerBiasPin, GPIO_Mode_AN);
    Delay(chargerSettleWait);
    uint8_t chgPinFree = GPIO_ReadInputDataBit(GPIOB, chargerStatusPin);

    configure(GPIOB, chargerBiasPin, GPIO_Mode_OUT);
    GPIO_ResetBits(GPIOB, chargerBiasPin);
    uint8_t chgPinPulled = GPIO_ReadInputDataBit(GPIOB, chargerStatusPin);

    if (chgPinPulled == Bit_SET) {
        return CHGEND;
    }
    return chgPinFree == Bit_SET ? CHG : NOCHG;
}
