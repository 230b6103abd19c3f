// Clocks, display link, battery converter and standby.
#include <gtest/gtest.h>

#include "fake_registers.h"

namespace {

// The second APB1 call must keep what the first one set: TIM4 is bit 2, USART3 bit 18 and PWR bit
// 28, together 0x10040004. Disabling TIM4 then takes away only the 4.
TEST(RccTest, ClockEnablesSetAndClearOnlyTheirBits) {
    fake::resetRegisters();
    RCC_AHBPeriphClockCmd(RCC_AHBPeriph_GPIOA | RCC_AHBPeriph_GPIOB | RCC_AHBPeriph_GPIOC, ENABLE);
    EXPECT_EQ(RCC->AHBENR, 0x00008007u) << "flash interface clock kept";
    RCC_APB1PeriphClockCmd(RCC_APB1Periph_TIM4, ENABLE);
    RCC_APB1PeriphClockCmd(RCC_APB1Periph_USART3 | RCC_APB1Periph_PWR, ENABLE);
    EXPECT_EQ(RCC->APB1ENR, 0x10040004u);
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_SYSCFG | RCC_APB2Periph_ADC1, ENABLE);
    EXPECT_EQ(RCC->APB2ENR, 0x00000201u);
    RCC_APB1PeriphClockCmd(RCC_APB1Periph_TIM4, DISABLE);
    EXPECT_EQ(RCC->APB1ENR, 0x10040000u);
}

TEST(RccTest, InternalOscillatorAndItsReadyFlag) {
    fake::resetRegisters();
    RCC_HSICmd(ENABLE);
    EXPECT_EQ(RCC->CR, 0x00000301u);
    EXPECT_EQ(RCC_GetFlagStatus(RCC_FLAG_HSIRDY), RESET);
    // Plain memory raises no ready flag by itself, so the test plays the oscillator and sets
    // HSIRDY, bit 1 of CR.
    RCC->CR |= 1u << 1;
    EXPECT_EQ(RCC_GetFlagStatus(RCC_FLAG_HSIRDY), SET);
    // The low five bits of a flag code are the bit number and the bits above them choose the
    // register: 0x29 is register 1, bit 9. 0x41 is register 2, bit 1; that bit is set in CR at
    // this point, so a lookup ignoring the register part would wrongly answer SET.
    EXPECT_EQ(RCC_GetFlagStatus(0x29), SET) << "MSIRDY, bit 9 of CR";
    EXPECT_EQ(RCC_GetFlagStatus(0x41), RESET) << "codes of other registers are not read from CR";
    RCC_HSICmd(DISABLE);
    EXPECT_EQ(RCC->CR & 1u, 0u);
}

TEST(UsartTest, FrameSettingsEnableAndTransmit) {
    fake::resetRegisters();
    // Old settings in all three control registers show that USART_Init replaces its fields instead
    // of ORing into them.
    USART3->CR1 = 0x1600;  // 9 bits, odd parity from before
    USART3->CR2 = 0x3000;  // 1.5 stop bits from before
    USART3->CR3 = 0x0300;
    const USART_InitTypeDef init{9600, USART_WordLength_8b, USART_StopBits_1, USART_Parity_No,
                                 USART_Mode_Rx | USART_Mode_Tx, USART_HardwareFlowControl_None};
    USART_Init(USART3, &init);
    EXPECT_EQ(USART3->CR1, 0x000Cu);
    EXPECT_EQ(USART3->CR2, 0u);
    EXPECT_EQ(USART3->CR3, 0u);
    // Rounded to the nearest: (2097152 + 4800) / 9600 gives 218, which is 0xDA, or 13 and 10
    // sixteenths.
    EXPECT_EQ(USART3->BRR, 0x0DAu) << "reset clock: MSI at 2.097152 MHz";

    USART_Cmd(USART3, ENABLE);
    EXPECT_EQ(USART3->CR1, 0x200Cu);
    USART_SendData(USART3, 0x1FF);
    EXPECT_EQ(USART3->DR, 0x1FFu);
    USART_SendData(USART3, 0xFFFF);
    EXPECT_EQ(USART3->DR, 0x1FFu) << "nine data bits at most";

    EXPECT_EQ(USART_GetFlagStatus(USART3, USART_FLAG_TC), RESET);
    USART3->SR = 0xC0;
    EXPECT_EQ(USART_GetFlagStatus(USART3, USART_FLAG_TC), SET);
}

TEST(AdcTest, BatteryChannelSetUp) {
    fake::resetRegisters();
    const ADC_CommonInitTypeDef common{ADC_Prescaler_Div4};
    ADC_CommonInit(&common);
    EXPECT_EQ(ADC_COMMON->CCR, 0x00020000u);

    // Each register starts with settings that ADC_Init has to remove, among them continuous mode
    // and left alignment in CR2 and a sequence length of 16 in SQR[0].
    ADC1->CR1 = 0x03000100;  // 6-bit resolution and scan from before
    ADC1->CR2 = 0x3F000802;
    ADC1->SQR[0] = 0x00F00000;
    const ADC_InitTypeDef init{ADC_Resolution_12b, DISABLE, DISABLE, ADC_ExternalTrigConvEdge_None,
                               ADC_ExternalTrigConv_None, ADC_DataAlign_Right, 1};
    ADC_Init(ADC1, &init);
    EXPECT_EQ(ADC1->CR1, 0u);
    EXPECT_EQ(ADC1->CR2, 0u);
    EXPECT_EQ(ADC1->SQR[0], 0u) << "one conversion: L = 0";

    ADC_RegularChannelConfig(ADC1, ADC_Channel_18, 1, ADC_SampleTime_96Cycles);
    EXPECT_EQ(ADC1->SMPR[1], 0x05000000u) << "channel 18: SMPR2 bits 26:24";
    EXPECT_EQ(ADC1->SQR[4], 18u) << "rank 1: SQR5 bits 4:0";
}

// SMPR and SQR are indexed from the highest channels and ranks down: SMPR[2] holds channels 0 to
// 9, and SQR[4] ranks 1 to 6. Sample times take three bits and ranks five, so rank 28, the fourth
// in SQR[0], starts at bit 15. The cases sit on the edges of the registers, where an off-by-one
// would show.
TEST(AdcTest, SampleTimeAndRankFieldsAcrossRegisters) {
    struct Case {
        uint8_t channel, rank;
        int smpr;
        uint32_t smprValue;
        int sqr;
        uint32_t sqrValue;
    };
    const Case cases[] = {
        {0, 1, 2, 0x5, 4, 0x0},
        {9, 6, 2, 0x5u << 27, 4, 9u << 25},
        {10, 7, 1, 0x5, 3, 10u},
        {20, 13, 0, 0x5, 2, 20u},
        {29, 28, 0, 0x5u << 27, 0, 29u << 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << int(c.channel) << " rank " << int(c.rank));
        fake::resetRegisters();
        ADC_RegularChannelConfig(ADC1, c.channel, c.rank, 5);
        EXPECT_EQ(ADC1->SMPR[c.smpr], c.smprValue);
        EXPECT_EQ(ADC1->SQR[c.sqr], c.sqrValue);
    }
    // Rank 0 and channel 30 lie just outside the valid ranges; neither may reach a sequence
    // register.
    fake::resetRegisters();
    ADC_RegularChannelConfig(ADC1, 18, 0, 5);
    ADC_RegularChannelConfig(ADC1, 30, 1, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ADC1->SQR[i], 0u) << "invalid rank or channel ignored";
}

TEST(AdcTest, ConversionCycle) {
    fake::resetRegisters();
    ADC_Cmd(ADC1, ENABLE);
    EXPECT_EQ(ADC1->CR2, 1u);
    EXPECT_EQ(ADC_GetFlagStatus(ADC1, ADC_FLAG_ADONS), RESET);
    // The status bits are set by hand as the converter would raise them: 0x40 is ADONS, and 0x42
    // adds EOC.
    ADC1->SR = 0x40;
    EXPECT_EQ(ADC_GetFlagStatus(ADC1, ADC_FLAG_ADONS), SET);
    EXPECT_EQ(ADC_GetFlagStatus(ADC1, ADC_FLAG_EOC), RESET);
    ADC_SoftwareStartConv(ADC1);
    EXPECT_EQ(ADC1->CR2, (1u << 30) | 1u);
    ADC1->SR = 0x42;
    ADC1->DR = 0x0ABC;
    EXPECT_EQ(ADC_GetFlagStatus(ADC1, ADC_FLAG_EOC), SET);
    EXPECT_EQ(ADC_GetConversionValue(ADC1), 0x0ABC);
}

TEST(StandbyTest, WakeUpPinThenStandbyArmedBeforeTheWait) {
    fake::resetRegisters();
    PWR_WakeUpPinCmd(PWR_WakeUpPin_1, ENABLE);
    EXPECT_EQ(PWR->CSR, 0x0108u);

    uint32_t crAtWait = 0, scrAtWait = 0;
    // Reading the registers after the call could not tell whether they were set before or after
    // the wait, so the hook copies them at the wait itself. It refers to locals of this test and
    // must not be called once the test has ended.
    fake::onWaitForInterrupt = [&] {
        crAtWait = PWR->CR;
        scrAtWait = SCB->SCR;
    };
    PWR_EnterSTANDBYMode();
    EXPECT_EQ(fake::waitForInterruptCalls, 1);
    EXPECT_EQ(crAtWait & 0x6u, 0x6u) << "wake-up flag cleared (CWUF) and Standby selected (PDDS)";
    EXPECT_EQ(crAtWait & 0x1800u, 0x1000u) << "voltage range untouched";
    EXPECT_EQ(scrAtWait, 0x4u) << "SLEEPDEEP";

    PWR_WakeUpPinCmd(PWR_WakeUpPin_1, DISABLE);
    EXPECT_EQ(PWR->CSR, 0x0008u);
}

}  // namespace
