// Clock set-up and the clock-tree reader, and the serial divisor that
// depends on them.
#include <gtest/gtest.h>

#include "clock_tree.h"
#include "fake_registers.h"
#include "system_init.h"
#include "usart_divisor.h"

namespace {

// The fake registers are shared and keep what was last written, so every test begins by resetting
// them.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override { fake::resetRegisters(); }

    // Runs after SystemInit in both tests, so the divisor it leaves in BRR shows which bus clock
    // the link was computed from.
    static void initDisplayLink() {
        USART_InitTypeDef init{9600, USART_WordLength_8b, USART_StopBits_1, USART_Parity_No,
                               USART_Mode_Rx | USART_Mode_Tx, USART_HardwareFlowControl_None};
        USART_Init(USART3, &init);
    }
};

// Plain memory does not raise ready flags by itself: the crystal test
// presets the read-only status bits the hardware would show once ready.
TEST_F(ClockTest, CrystalStartsAndTheCoreRunsAt32MHzFromThePll) {
    // Without HSERDY the crystal poll would give up, and without PLLRDY the wait for the PLL would
    // never end.
    RCC->CR |= (1u << 17) | (1u << 25);  // HSERDY, PLLRDY
    // SystemInit leaves the SWS field alone, so this preset survives to end its last wait and to
    // tell systemClockHz that the PLL is running.
    RCC->CFGR = 3u << 2;                 // SWS = PLL
    RCC->CIR = 0x00001F00;               // some interrupt enables left set
    SystemInit();

    EXPECT_EQ(FLASH->ACR, 0x7u) << "64-bit access, prefetch, one wait state";
    EXPECT_EQ(RCC->APB1ENR & RCC_APB1Periph_PWR, RCC_APB1Periph_PWR);
    EXPECT_EQ(PWR->CR & 0x1800u, 0x0800u) << "voltage range 1";
    // 0x00910000 is the HSE source bit, multiplier code 4 at bit 18 and divider code 2 at bit 22.
    // 0xC is the SWS preset and 0x3 the SW request.
    EXPECT_EQ(RCC->CFGR, 0x00910000u | 0xCu | 0x3u) << "PLL from HSE x12 /3, prescalers /1, PLL selected";
    // HSE and PLL were switched on; MSI was switched on first and is never switched off.
    EXPECT_EQ(RCC->CR & ((1u << 16) | (1u << 24) | (1u << 8)), (1u << 16) | (1u << 24) | (1u << 8));
    EXPECT_EQ(RCC->CR & 1u, 0u) << "HSI left off";
    EXPECT_EQ(RCC->CIR, 0u);
    EXPECT_EQ(SCB->VTOR, 0x08000000u);
    EXPECT_EQ(systemClockHz(), 32000000u);

    initDisplayLink();
    // 32000000 / 9600 is 3333.33, rounded to 3333, or 0xD05.
    EXPECT_EQ(USART3->BRR, 0xD05u);
}

TEST_F(ClockTest, WithoutTheCrystalTheCoreStaysOnMsiAndTheLinkKeepsItsBaudRate) {
    // HSERDY stays clear, so the crystal poll runs to its limit and the PLL set-up is skipped.
    SystemInit();

    EXPECT_EQ(FLASH->ACR, 0u) << "flash settings untouched";
    // The value the register reset leaves, not one SystemInit writes.
    EXPECT_EQ(PWR->CR, 0x1000u) << "voltage range untouched";
    EXPECT_EQ(RCC->APB1ENR, 0u);
    EXPECT_EQ(RCC->CFGR & 0x3u, 0u) << "MSI stays the system clock";
    EXPECT_EQ(RCC->CR & (1u << 24), 0u) << "PLL not started";
    EXPECT_EQ(SCB->VTOR, 0x08000000u);
    // MSI range 5: 65536 shifted left by 5.
    EXPECT_EQ(systemClockHz(), 2097152u);

    initDisplayLink();
    // 2097152 / 9600 is 218.45, rounded to 218, or 0xDA.
    EXPECT_EQ(USART3->BRR, 0x0DAu);
}

TEST(ClockTreeTest, SystemAndBusClocksFollowTheRccFields) {
    struct Case {
        const char* what;
        uint32_t cfgr;
        // Matters only in rows whose SWS field is 0; the others carry the reset range.
        uint32_t msiRange;
        // Taken before the AHB prescaler, so only the apb1 column falls when a bus is divided.
        uint32_t system;
        uint32_t apb1;
    };
    // In the last row HPRE code 0xC gives shift 5, raised to 6 to step over the absent /32: 32 MHz
    // / 64 = 500 kHz.
    const Case cases[] = {
        {"MSI reset range", 0x0, 5, 2097152, 2097152},
        {"MSI lowest range", 0x0, 0, 65536, 65536},
        {"MSI range 6", 0x0, 6, 4194304, 4194304},
        {"HSI", 0x1u << 2, 5, 16000000, 16000000},
        {"HSE", 0x2u << 2, 5, 8000000, 8000000},
        {"PLL HSE x12 /3", (0x3u << 2) | 0x00910000, 5, 32000000, 32000000},
        {"PLL HSI x6 /3", (0x3u << 2) | (2u << 18) | (2u << 22), 5, 32000000, 32000000},
        {"PLL HSE x4 /2", (0x3u << 2) | (1u << 16) | (1u << 18) | (1u << 22), 5, 16000000, 16000000},
        {"APB1 /2", (0x3u << 2) | 0x00910000 | (4u << 8), 5, 32000000, 16000000},
        {"APB1 /16", (0x3u << 2) | 0x00910000 | (7u << 8), 5, 32000000, 2000000},
        {"AHB /2", (0x3u << 2) | 0x00910000 | (8u << 4), 5, 32000000, 16000000},
        {"AHB /64 (no /32 step)", (0x3u << 2) | 0x00910000 | (0xCu << 4), 5, 32000000, 500000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::resetRegisters();
        RCC->CFGR = c.cfgr;
        RCC->ICSCR = c.msiRange << 13;
        EXPECT_EQ(systemClockHz(), c.system);
        EXPECT_EQ(apb1ClockHz(), c.apb1);
    }
}

TEST(UsartDivisorTest, SixteenthsOfTheBusClockPerBitRoundedToNearest) {
    EXPECT_EQ(usartDivisor(32000000, 9600), 0xD05);   // 208 + 5/16: 9600.96 baud
    EXPECT_EQ(usartDivisor(2097152, 9600), 0x0DA);    // 13 + 10/16: 9620 baud
    EXPECT_EQ(usartDivisor(16000000, 9600), 0x683);   // 1666.67 rounds up
    EXPECT_EQ(usartDivisor(32000000, 115200), 0x116); // 277.78 rounds up
    EXPECT_EQ(usartDivisor(32000000, 0), 0);          // no rate, no division by zero
}

}  // namespace
