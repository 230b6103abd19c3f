#include "system_init.h"

#include "board/clock_config.h"
#include "register_bits.h"
#include "registers.h"

namespace {

void resetClockConfiguration() {
    RCC->CR |= rcc::CR_MSION;
    RCC->CFGR &= ~(rcc::CFGR_SW_MASK | rcc::CFGR_HPRE_MASK | rcc::CFGR_PPRE1_MASK | rcc::CFGR_PPRE2_MASK |
                   rcc::CFGR_MCOSEL_MASK | rcc::CFGR_MCOPRE_MASK);
    RCC->CR &= ~(rcc::CR_HSION | rcc::CR_HSEON | rcc::CR_CSSON | rcc::CR_PLLON);
    RCC->CR &= ~rcc::CR_HSEBYP;
    RCC->CFGR &= ~rcc::CFGR_PLL_FIELDS;
    RCC->CIR = 0;
}

bool startCrystal() {
    RCC->CR |= rcc::CR_HSEON;
    for (unsigned polls = 0; polls < crystalStartPolls; ++polls) {
        if (RCC->CR & rcc::CR_HSERDY) return true;
    }
    return false;
}

void runFromPll() {
    // 32 MHz needs one wait state, which needs 64-bit access: ACC64 in a
    // write of its own, before prefetch and latency.
    FLASH->ACR |= flash::ACR_ACC64;
    FLASH->ACR |= flash::ACR_PRFTEN;
    FLASH->ACR |= flash::ACR_LATENCY;

    // The PLL's 96 MHz is allowed only in Range 1 (1.8 V core).
    RCC->APB1ENR |= RCC_APB1Periph_PWR;
    PWR->CR = (PWR->CR & ~pwr::CR_VOS_MASK) | pwr::CR_VOS_RANGE1;
    while (PWR->CSR & pwr::CSR_VOSF) {
    }

    // AHB, APB1 and APB2 undivided.
    RCC->CFGR &= ~(rcc::CFGR_HPRE_MASK | rcc::CFGR_PPRE1_MASK | rcc::CFGR_PPRE2_MASK);

    // 8 MHz x 12 = 96 MHz, / 3 = 32 MHz.
    RCC->CFGR &= ~rcc::CFGR_PLL_FIELDS;
    RCC->CFGR |= rcc::CFGR_PLLSRC_HSE | rcc::CFGR_PLLMUL_X12 | rcc::CFGR_PLLDIV_3;
    RCC->CR |= rcc::CR_PLLON;
    while ((RCC->CR & rcc::CR_PLLRDY) == 0) {
    }

    RCC->CFGR = (RCC->CFGR & ~rcc::CFGR_SW_MASK) | rcc::CFGR_SW_PLL;
    while ((RCC->CFGR & rcc::CFGR_SWS_MASK) != rcc::CFGR_SWS_PLL) {
    }
}

}  // namespace

extern "C" void SystemInit(void) {
    resetClockConfiguration();
    // Without the crystal nothing more is changed: the core stays on MSI.
    if (startCrystal()) runFromPll();
    SCB->VTOR = kFlashBase;
}
