// RCC_GetClocksFreq: the bus clocks decoded from RCC's configuration, as
// running now.
#include "board/board.h"
#include "clock_tree.h"
#include "register_bits.h"
#include "registers.h"

namespace {

// AHB: codes 0xxx divide by 1; 1000..1111 by 2, 4, 8, 16, 64, 128, 256, 512.
uint32_t ahbDivided(uint32_t hz, uint32_t cfgr) {
    const uint32_t hpre = (cfgr & rcc::CFGR_HPRE_MASK) >> rcc::CFGR_HPRE_SHIFT;
    if (hpre & 8) {
        uint32_t shift = (hpre & 7) + 1;
        if (shift >= 5) shift++;  // there is no divide by 32
        hz >>= shift;
    }
    return hz;
}

// APB: codes 0xx divide by 1; 100..111 by 2, 4, 8, 16.
uint32_t apbDivided(uint32_t hz, uint32_t code) {
    return (code & 4) ? hz >> ((code & 3) + 1) : hz;
}

}  // namespace

void RCC_GetClocksFreq(RCC_ClocksTypeDef* clocks) {
    const uint32_t cfgr = RCC->CFGR;
    clocks->SYSCLK_Frequency = systemClockHz();
    clocks->HCLK_Frequency = ahbDivided(clocks->SYSCLK_Frequency, cfgr);
    clocks->PCLK1_Frequency =
        apbDivided(clocks->HCLK_Frequency, (cfgr & rcc::CFGR_PPRE1_MASK) >> rcc::CFGR_PPRE1_SHIFT);
    clocks->PCLK2_Frequency =
        apbDivided(clocks->HCLK_Frequency, (cfgr & rcc::CFGR_PPRE2_MASK) >> rcc::CFGR_PPRE2_SHIFT);
}
