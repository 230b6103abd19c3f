// The two interrupt sources and their path through the NVIC.
#include <gtest/gtest.h>

#include "fake_registers.h"
#include "nvic_priority.h"

namespace {

TEST(NvicPriorityTest, PriorityByteUnderEachGrouping) {
    struct Case {
        uint32_t group;
        uint8_t preemption, sub, byte;
    };
    const Case cases[] = {
        {0, 0, 0, 0x00},   // the reset grouping: four pre-emption bits
        {0, 1, 0, 0x10},
        {0, 15, 0, 0xF0},
        {0, 2, 3, 0x20},   // no sub-priority bits to hold the 3
        {3, 9, 1, 0x90},
        {4, 7, 1, 0xF0},   // three and one
        {5, 1, 2, 0x60},   // two and two
        {5, 4, 0, 0x00},   // 4 does not fit two bits
        {6, 1, 7, 0xF0},   // one and three
        {7, 3, 5, 0x50},   // sub-priority only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " pre " << int(c.preemption) << " sub "
                                        << int(c.sub));
        EXPECT_EQ(nvicPriorityByte(c.group, c.preemption, c.sub), c.byte);
    }
}

TEST(NvicInitTest, SetsPriorityAndEnablesWithoutTouchingTheGrouping) {
    fake::resetRegisters();
    NVIC->IP[TIM4_IRQn] = 0xF0;  // a stale priority must be replaced
    const NVIC_InitTypeDef tick{TIM4_IRQn, 0, 0, ENABLE};
    const NVIC_InitTypeDef pulse{EXTI0_IRQn, 0, 0, ENABLE};
    // The set-enable register ignores zeros: each write carries its channel's bit alone.
    NVIC_Init(&tick);
    EXPECT_EQ(NVIC->ISER[0], 1u << 30);
    NVIC_Init(&pulse);
    EXPECT_EQ(NVIC->ISER[0], 1u << 6);
    EXPECT_EQ(NVIC->IP[TIM4_IRQn], 0x00);
    EXPECT_EQ(NVIC->IP[EXTI0_IRQn], 0x00);
    EXPECT_EQ(SCB->AIRCR, 0xFA050000u) << "grouping never written";

    // A grouping someone else chose is honoured, not changed.
    SCB->AIRCR = 0xFA050500;
    NVIC->ISER[0] = 0;
    const NVIC_InitTypeDef other{EXTI0_IRQn, 1, 1, ENABLE};
    NVIC_Init(&other);
    EXPECT_EQ(NVIC->IP[EXTI0_IRQn], 0x50);
    EXPECT_EQ(NVIC->ISER[0], 1u << 6);
    EXPECT_EQ(SCB->AIRCR, 0xFA050500u);

    const NVIC_InitTypeDef off{EXTI0_IRQn, 0, 0, DISABLE};
    NVIC_Init(&off);
    EXPECT_EQ(NVIC->ICER[0], 1u << 6);
    EXPECT_EQ(NVIC->IP[EXTI0_IRQn], 0x50) << "disabling keeps the priority";
}

TEST(ExtiTest, PulseLineFollowsPortBOnTheFallingEdge) {
    fake::resetRegisters();
    RCC->APB2ENR = RCC_APB2Periph_SYSCFG;
    SYSCFG->EXTICR[0] = 0x0000F0F3;  // lines 1 and 3 already routed elsewhere
    SYSCFG_EXTILineConfig(EXTI_PortSourceGPIOB, EXTI_PinSource0);
    EXPECT_EQ(SYSCFG->EXTICR[0], 0x0000F0F1u);

    EXTI->RTSR = EXTI_Line0 | 0x2;  // a rising trigger left from before, and line 1's
    EXTI->EMR = EXTI_Line0;
    const EXTI_InitTypeDef init{EXTI_Line0, EXTI_Mode_Interrupt, EXTI_Trigger_Falling, ENABLE};
    EXTI_Init(&init);
    EXPECT_EQ(EXTI->IMR, EXTI_Line0);
    EXPECT_EQ(EXTI->EMR, 0u);
    EXPECT_EQ(EXTI->FTSR, EXTI_Line0);
    EXPECT_EQ(EXTI->RTSR, 0x2u) << "line 0 rises no more; line 1 untouched";

    const EXTI_InitTypeDef both{EXTI_Line0, EXTI_Mode_Event, EXTI_Trigger_Rising_Falling, ENABLE};
    EXTI_Init(&both);
    EXPECT_EQ(EXTI->IMR, 0u);
    EXPECT_EQ(EXTI->EMR, EXTI_Line0);
    EXPECT_EQ(EXTI->RTSR & EXTI_Line0, EXTI_Line0);
    EXPECT_EQ(EXTI->FTSR & EXTI_Line0, EXTI_Line0);
}

TEST(ExtiTest, StatusIsThePendingBitAndTheClearWritesOneToItAlone) {
    fake::resetRegisters();
    EXPECT_EQ(EXTI_GetITStatus(EXTI_Line0), RESET);
    EXTI->PR = EXTI_Line0 | 0x4;
    EXPECT_EQ(EXTI_GetITStatus(EXTI_Line0), SET);
    EXTI_ClearITPendingBit(EXTI_Line0);
    // Writing 1 clears, writing 0 keeps: the register sees exactly the line's bit.
    EXPECT_EQ(EXTI->PR, EXTI_Line0);
}

TEST(TickTimerTest, TimeBaseIsLoadedByAnUpdateEvent) {
    fake::resetRegisters();
    TIM_TimeBaseInitTypeDef init;
    init.TIM_Prescaler = 123;
    init.TIM_Period = 1;
    TIM_TimeBaseStructInit(&init);
    EXPECT_EQ(init.TIM_Prescaler, 0);
    EXPECT_EQ(init.TIM_CounterMode, TIM_CounterMode_Up);
    EXPECT_EQ(init.TIM_Period, 0xFFFFu);
    EXPECT_EQ(init.TIM_ClockDivision, TIM_CKD_DIV1);

    TIM4->CR1 = 0x0370;  // down/centre-aligned and clock division left from before
    init.TIM_Prescaler = 7999;
    init.TIM_Period = 39;
    TIM_TimeBaseInit(TIM4, &init);
    EXPECT_EQ(TIM4->PSC, 7999u);
    EXPECT_EQ(TIM4->ARR, 39u);
    EXPECT_EQ(TIM4->CR1, 0u);
    EXPECT_EQ(TIM4->EGR, 1u) << "update generated: prescaler loaded, update flag set";

    TIM_ITConfig(TIM4, TIM_IT_Update, ENABLE);
    TIM_Cmd(TIM4, ENABLE);
    EXPECT_EQ(TIM4->DIER, 1u);
    EXPECT_EQ(TIM4->CR1, 1u);
    TIM_Cmd(TIM4, DISABLE);
    TIM_ITConfig(TIM4, TIM_IT_Update, DISABLE);
    EXPECT_EQ(TIM4->CR1, 0u);
    EXPECT_EQ(TIM4->DIER, 0u);
}

TEST(TickTimerTest, UpdateStatusNeedsFlagAndEnable) {
    struct Case {
        uint32_t sr, dier;
        ITStatus status;
    };
    const Case cases[] = {{0, 0, RESET}, {1, 0, RESET}, {0, 1, RESET}, {1, 1, SET}, {0x2, 0x3, RESET}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SR " << c.sr << " DIER " << c.dier);
        fake::resetRegisters();
        TIM4->SR = c.sr;
        TIM4->DIER = c.dier;
        EXPECT_EQ(TIM_GetITStatus(TIM4, TIM_IT_Update), c.status);
    }
}

TEST(TickTimerTest, ClearWritesZeroToTheUpdateFlagAndOneEverywhereElse) {
    fake::resetRegisters();
    TIM4->SR = 0x0003;  // update and capture/compare 1 pending
    TIM_ClearITPendingBit(TIM4, TIM_IT_Update);
    // SR's flags clear on 0 and ignore 1: this write clears the update flag
    // alone, and reads nothing that a flag raised meanwhile could be lost in.
    EXPECT_EQ(TIM4->SR, 0xFFFEu);
}

}  // namespace
