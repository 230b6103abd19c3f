// Bit positions and field masks used by more than one file of the chip
// layer (clock set-up and the clock-tree reader).
#pragma once

#include <stdint.h>

namespace rcc {
constexpr uint32_t CR_HSION = 1u << 0;
constexpr uint32_t CR_HSIRDY = 1u << 1;
constexpr uint32_t CR_MSION = 1u << 8;
constexpr uint32_t CR_HSEON = 1u << 16;
constexpr uint32_t CR_HSERDY = 1u << 17;
// The bypass bit can change only while HSE is off, hence its separate write after HSEON is
// cleared.
constexpr uint32_t CR_HSEBYP = 1u << 18;
constexpr uint32_t CR_PLLON = 1u << 24;
constexpr uint32_t CR_PLLRDY = 1u << 25;
constexpr uint32_t CR_CSSON = 1u << 28;

constexpr uint32_t ICSCR_MSIRANGE_SHIFT = 13;
constexpr uint32_t ICSCR_MSIRANGE_MASK = 7u << ICSCR_MSIRANGE_SHIFT;

// SW requests a clock source; SWS below reports the one in use. After writing SW, wait for SWS to
// match before relying on the new clock.
constexpr uint32_t CFGR_SW_MASK = 3u << 0;
constexpr uint32_t CFGR_SW_PLL = 3u << 0;
constexpr uint32_t CFGR_SWS_SHIFT = 2;
constexpr uint32_t CFGR_SWS_MASK = 3u << CFGR_SWS_SHIFT;
constexpr uint32_t CFGR_SWS_PLL = 3u << CFGR_SWS_SHIFT;
constexpr uint32_t CFGR_HPRE_SHIFT = 4;
constexpr uint32_t CFGR_HPRE_MASK = 0xFu << CFGR_HPRE_SHIFT;
constexpr uint32_t CFGR_PPRE1_SHIFT = 8;
constexpr uint32_t CFGR_PPRE1_MASK = 7u << CFGR_PPRE1_SHIFT;
constexpr uint32_t CFGR_PPRE2_SHIFT = 11;
constexpr uint32_t CFGR_PPRE2_MASK = 7u << CFGR_PPRE2_SHIFT;
constexpr uint32_t CFGR_PLLSRC_HSE = 1u << 16;
constexpr uint32_t CFGR_PLLMUL_SHIFT = 18;
constexpr uint32_t CFGR_PLLMUL_MASK = 0xFu << CFGR_PLLMUL_SHIFT;
// Code 4 is entry 4 of the multiplier table in clock_tree.cpp, 12.
constexpr uint32_t CFGR_PLLMUL_X12 = 4u << CFGR_PLLMUL_SHIFT;
constexpr uint32_t CFGR_PLLDIV_SHIFT = 22;
constexpr uint32_t CFGR_PLLDIV_MASK = 3u << CFGR_PLLDIV_SHIFT;
// The field holds the divisor less one, so 2 divides by 3.
constexpr uint32_t CFGR_PLLDIV_3 = 2u << CFGR_PLLDIV_SHIFT;
constexpr uint32_t CFGR_MCOSEL_MASK = 7u << 24;
constexpr uint32_t CFGR_MCOPRE_MASK = 7u << 28;
// Everything that defines the PLL's output. The hardware accepts changes to these only while the
// PLL is off.
constexpr uint32_t CFGR_PLL_FIELDS = CFGR_PLLSRC_HSE | CFGR_PLLMUL_MASK | CFGR_PLLDIV_MASK;

constexpr uint32_t kHsiHz = 16000000;
// The crystal's frequency. The PLL settings for 32 MHz and the clock reader both depend on it: 8
// MHz x 12 / 3.
constexpr uint32_t kHseHz = 8000000;
}  // namespace rcc

namespace flash {
constexpr uint32_t ACR_LATENCY = 1u << 0;
constexpr uint32_t ACR_PRFTEN = 1u << 1;
constexpr uint32_t ACR_ACC64 = 1u << 2;
}  // namespace flash

namespace pwr {
// Chooses standby over stop when the core sleeps deep.
constexpr uint32_t CR_PDDS = 1u << 1;
// Writing 1 clears the wake-up flag.
constexpr uint32_t CR_CWUF = 1u << 2;
constexpr uint32_t CR_VOS_MASK = 3u << 11;
constexpr uint32_t CR_VOS_RANGE1 = 1u << 11;
// Set while the core voltage is still changing; the PLL is started only after it clears.
constexpr uint32_t CSR_VOSF = 1u << 4;
}  // namespace pwr

namespace scb {
constexpr uint32_t AIRCR_PRIGROUP_SHIFT = 8;
constexpr uint32_t AIRCR_PRIGROUP_MASK = 7u << AIRCR_PRIGROUP_SHIFT;
constexpr uint32_t SCR_SLEEPDEEP = 1u << 2;
}  // namespace scb
