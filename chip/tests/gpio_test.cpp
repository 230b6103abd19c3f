/*
 * Checks the GPIO functions by presetting a port's registers in memory, making one or a few calls
 * and comparing the whole registers afterwards. Comparing full values, not just the changed
 * fields, is what catches a write that spills into a neighbouring pin. The memory does not react
 * as hardware would, so a set or reset request stays readable where it was written, and input
 * levels are whatever the test stores.
 */
#include <gtest/gtest.h>

#include "fake_registers.h"

namespace {

struct PortRegisters {
    uint32_t moder, ospeedr, pupdr;
    uint16_t otyper;
};

PortRegisters read(const GPIO_TypeDef* port) {
    return {port->MODER, port->OSPEEDR, port->PUPDR, port->OTYPER};
}

TEST(GpioInitTest, FieldsOfEveryPinOfTheMaskAndOnlyThose) {
    struct Case {
        const char* what;
        PortRegisters before;
        GPIO_InitTypeDef init;
        PortRegisters after;
    };
    // Port B's reset state: PB3, PB4 are debug pins (AF, PB3 fast, PB4 pull-up).
    const PortRegisters portBReset{0x00000280, 0x000000C0, 0x00000100, 0};
    // MODER, OSPEEDR and PUPDR hold two bits a pin, OTYPER one. For the keys, pull-up is 01 in the
    // fields of pins 5 to 9, which gives 0x00055400; PB4's own pull-up, 0x100, must survive, so
    // 0x00055500 is expected.
    const Case cases[] = {
        {"beeper pins PB3, PB4: outputs at 40 MHz, push-pull, no pull",
         portBReset,
         {GPIO_Pin_3 | GPIO_Pin_4, GPIO_Mode_OUT, GPIO_Speed_40MHz, GPIO_OType_PP, GPIO_PuPd_NOPULL},
         {0x00000140, 0x000003C0, 0x00000000, 0}},
        {"keys PB5..PB9: inputs with pull-up; speed and type not applied",
         portBReset,
         {0x03E0, GPIO_Mode_IN, GPIO_Speed_40MHz, GPIO_OType_OD, GPIO_PuPd_UP},
         {0x00000280, 0x000000C0, 0x00055500, 0}},
        {"display link PB10, PB11: alternate function, 40 MHz",
         {0, 0, 0, 0},
         {GPIO_Pin_10 | GPIO_Pin_11, GPIO_Mode_AF, GPIO_Speed_40MHz, GPIO_OType_PP, GPIO_PuPd_NOPULL},
         {0x00A00000, 0x00F00000, 0, 0}},
        {"battery PB12, PB15: analog, other pins kept",
         {0x00000005, 0x00000003, 0x01000001, 0x0001},
         {GPIO_Pin_12 | GPIO_Pin_15, GPIO_Mode_AN, GPIO_Speed_400KHz, GPIO_OType_PP, GPIO_PuPd_NOPULL},
         {0xC3000005, 0x00000003, 0x00000001, 0x0001}},
        {"open-drain output sets its OTYPER bit, slows an old fast setting",
         {0, 0x30000000, 0, 0},
         {GPIO_Pin_14, GPIO_Mode_OUT, GPIO_Speed_400KHz, GPIO_OType_OD, GPIO_PuPd_DOWN},
         {0x10000000, 0x00000000, 0x20000000, 0x4000}},
        {"output back to push-pull clears its OTYPER bit only",
         {0, 0, 0, 0x6000},
         {GPIO_Pin_13, GPIO_Mode_OUT, GPIO_Speed_400KHz, GPIO_OType_PP, GPIO_PuPd_NOPULL},
         {0x04000000, 0, 0, 0x4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the reset state and then sets its own four registers, so nothing
        // carries over from the case before.
        fake::resetRegisters();
        GPIOB->MODER = c.before.moder;
        GPIOB->OSPEEDR = c.before.ospeedr;
        GPIOB->PUPDR = c.before.pupdr;
        GPIOB->OTYPER = c.before.otyper;
        GPIO_Init(GPIOB, &c.init);
        const PortRegisters got = read(GPIOB);
        EXPECT_EQ(got.moder, c.after.moder);
        EXPECT_EQ(got.ospeedr, c.after.ospeedr);
        EXPECT_EQ(got.pupdr, c.after.pupdr);
        EXPECT_EQ(got.otyper, c.after.otyper);
    }
}

TEST(GpioOutputTest, SetAndResetAreSingleWritesToTheBsrrHalves) {
    fake::resetRegisters();
    // A marker value: ODR does not follow BSRR in plain memory, so any change here would come from
    // the function itself.
    GPIOB->ODR = 0x0010;
    GPIO_SetBits(GPIOB, GPIO_Pin_3);
    EXPECT_EQ(GPIOB->BSRRL, GPIO_Pin_3);
    EXPECT_EQ(GPIOB->BSRRH, 0);
    EXPECT_EQ(GPIOB->ODR, 0x0010) << "the output register is neither read nor written";

    GPIOA->BSRRL = 0;
    GPIO_ResetBits(GPIOA, GPIO_Pin_8 | GPIO_Pin_15);
    EXPECT_EQ(GPIOA->BSRRH, GPIO_Pin_8 | GPIO_Pin_15);
    EXPECT_EQ(GPIOA->BSRRL, 0);
}

TEST(GpioInputTest, LevelsComeFromTheInputRegister) {
    fake::resetRegisters();
    GPIOB->IDR = 0x03A1;  // PB0, PB5, PB7, PB8, PB9 high
    EXPECT_EQ(GPIO_ReadInputData(GPIOB), 0x03A1);
    EXPECT_EQ(GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_0), Bit_SET);
    EXPECT_EQ(GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_1), Bit_RESET);
    EXPECT_EQ(GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_9), Bit_SET);
    EXPECT_EQ(GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_6), Bit_RESET);
}

// AFR[0] serves pins 0 to 7 and AFR[1] pins 8 to 15. Pin 10 is the third field of the high
// register, bits 11:8, and pin 11 has bits 15:12, so function 7 on both reads 0x7700.
TEST(GpioAlternateFunctionTest, FourBitsAPinInTheLowOrHighRegister) {
    fake::resetRegisters();
    GPIOB->AFR[1] = 0x000F0000;  // PB12's field, must survive
    GPIO_PinAFConfig(GPIOB, GPIO_PinSource10, GPIO_AF_USART3);
    GPIO_PinAFConfig(GPIOB, GPIO_PinSource11, GPIO_AF_USART3);
    EXPECT_EQ(GPIOB->AFR[1], 0x000F7700u);
    EXPECT_EQ(GPIOB->AFR[0], 0u);

    // Starting from all ones shows that the old field is cleared before the new function goes in:
    // ORing in 0 would leave 0xFFFFFFFF.
    GPIOB->AFR[0] = 0xFFFFFFFF;
    GPIO_PinAFConfig(GPIOB, 3, 0);
    EXPECT_EQ(GPIOB->AFR[0], 0xFFFF0FFFu);
}

}  // namespace
