#include "clock_tree.h"

#include "register_bits.h"
#include "registers.h"

namespace {

// PLLMUL codes 0..8; larger codes are reserved and read as x3.
constexpr uint8_t kPllMultipliers[9] = {3, 4, 6, 8, 12, 16, 24, 32, 48};

uint32_t pllClockHz(uint32_t cfgr) {
    const uint32_t source = (cfgr & rcc::CFGR_PLLSRC_HSE) ? rcc::kHseHz : rcc::kHsiHz;
    const uint32_t mulCode = (cfgr & rcc::CFGR_PLLMUL_MASK) >> rcc::CFGR_PLLMUL_SHIFT;
    const uint32_t mul = kPllMultipliers[mulCode < 9 ? mulCode : 0];
    uint32_t div = ((cfgr & rcc::CFGR_PLLDIV_MASK) >> rcc::CFGR_PLLDIV_SHIFT) + 1;
    if (div < 2) div = 2;  // code 0 is invalid; the PLL cannot run with it
    return source * mul / div;  // at most 16 MHz x 48: no overflow
}

}  // namespace

uint32_t systemClockHz() {
    const uint32_t cfgr = RCC->CFGR;
    switch ((cfgr & rcc::CFGR_SWS_MASK) >> rcc::CFGR_SWS_SHIFT) {
    case 0: {
        // MSI: range n runs at 65.536 kHz * 2^n.
        const uint32_t range = (RCC->ICSCR & rcc::ICSCR_MSIRANGE_MASK) >> rcc::ICSCR_MSIRANGE_SHIFT;
        return 65536u << range;
    }
    case 1:
        return rcc::kHsiHz;
    case 2:
        return rcc::kHseHz;
    default:
        return pllClockHz(cfgr);
    }
}

uint32_t apb1ClockHz() {
    const uint32_t cfgr = RCC->CFGR;
    uint32_t hz = systemClockHz();
    // AHB: codes 0xxx divide by 1; 1000..1111 by 2, 4, 8, 16, 64, 128, 256, 512.
    const uint32_t hpre = (cfgr & rcc::CFGR_HPRE_MASK) >> rcc::CFGR_HPRE_SHIFT;
    if (hpre & 8) {
        uint32_t shift = (hpre & 7) + 1;
        if (shift >= 5) shift++;  // there is no divide by 32
        hz >>= shift;
    }
    // APB1: codes 0xx divide by 1; 100..111 by 2, 4, 8, 16.
    const uint32_t ppre1 = (cfgr & rcc::CFGR_PPRE1_MASK) >> rcc::CFGR_PPRE1_SHIFT;
    if (ppre1 & 4) hz >>= (ppre1 & 3) + 1;
    return hz;
}
