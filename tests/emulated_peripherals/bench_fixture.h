// A fresh emulated chip on the peripheral bench for each test, the
// addresses of its registers, and the clocks it starts on.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulated_chip/emulated_board.h"
#include "emulated_chip/peripheral_bench.h"

namespace reg {
constexpr uint32_t TIM4 = 0x40000800, USART3 = 0x40004800, PWR = 0x40007000, SYSCFG = 0x40010000,
                   EXTI = 0x40010400, ADC1 = 0x40012400, ADC_COMMON = 0x40012700, GPIOA = 0x40020000,
                   GPIOB = 0x40020400, GPIOC = 0x40020800, RCC = 0x40023800, FLASH = 0x40023C00,
                   NVIC = 0xE000E100, SCB = 0xE000ED00;
constexpr uint32_t RCC_CR = RCC + 0x00, RCC_CFGR = RCC + 0x08, RCC_AHBENR = RCC + 0x1C, RCC_APB2ENR = RCC + 0x20,
                   RCC_APB1ENR = RCC + 0x24;
constexpr uint32_t NVIC_ISER0 = NVIC + 0x000, NVIC_ICER0 = NVIC + 0x080, NVIC_ISPR0 = NVIC + 0x100,
                   NVIC_IPR0 = NVIC + 0x300;
constexpr int kExti0Irq = 6, kTim4Irq = 30;
}  // namespace reg

// Device time: one core cycle on the reset oscillator (MSI, 2.097152 MHz),
// on HSI (16 MHz) and at 32 MHz, and a microsecond.
constexpr emu::Time kMsiCycle = 15625, kHsiCycle = 2048, kCycle32 = 1024;
constexpr emu::Time kMicrosecond = emu::kUnitsPerSecond / 1000000;

class Bench : public ::testing::Test {
protected:
    void SetUp() override { emu::bench::reset(); }
    // A test that provokes a fault takes it; any other is a failure.
    void TearDown() override
    {
        for (const std::string& f : emu::bench::takeFaults()) {
            ADD_FAILURE() << "fault not expected: " << f;
        }
    }

    static uint32_t read(uint32_t address, unsigned size = 4) { return emu::bench::read(address, size); }
    static void write(uint32_t address, uint32_t value, unsigned size = 4) { emu::bench::write(address, value, size); }
    static void set(uint32_t address, uint32_t bits) { write(address, read(address) | bits); }
    static void clear(uint32_t address, uint32_t bits) { write(address, read(address) & ~bits); }
    // A field of the register written, the rest as it reads.
    static void setField(uint32_t address, unsigned first, unsigned width, uint32_t value)
    {
        uint32_t mask = ((1u << width) - 1) << first;
        write(address, (read(address) & ~mask) | (value << first));
    }
    static emu::Time now() { return emu::bench::now(); }

    // The one fault recorded since the last look, which must name all of `parts`.
    static void expectFault(const std::vector<std::string>& parts)
    {
        std::vector<std::string> faults = emu::bench::takeFaults();
        ASSERT_EQ(faults.size(), 1u) << (faults.empty() ? "no fault" : faults[0] + " and more");
        for (const std::string& p : parts) {
            EXPECT_NE(faults[0].find(p), std::string::npos) << faults[0] << "\n  does not name: " << p;
        }
    }
};
