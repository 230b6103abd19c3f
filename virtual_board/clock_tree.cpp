// The core clock and the clock set-up at each power-on. Virtual time is
// counted in units of 1/32 µs, a core cycle at 32 MHz; when the core runs on
// the reset oscillator each of its cycles lasts 15625/1024 of those units,
// and the conversion keeps the fraction so that no time is lost or gained.
#include <numeric>

#include "board/clock_config.h"
#include "virtual_board/board_state.h"
#include "virtual_board/costs.h"

namespace vb::detail {

void setCoreClock(uint32_t hz, uint8_t flashWaitStates)
{
    uint64_t common = std::gcd(uint64_t(kCoreHz), uint64_t(hz));
    chip.coreHz = hz;
    chip.timePerCycleNum = kCoreHz / common;
    chip.timePerCycleDen = hz / common;
    chip.flashWaitStates = flashWaitStates;
    chip.workRemainder = 0;
}

Cycles clocksToTime(uint64_t clocks, uint64_t& remainder)
{
    if (chip.timePerCycleDen == 1) {
        return clocks * chip.timePerCycleNum;
    }
    uint64_t total = clocks * chip.timePerCycleNum + remainder;
    remainder = total % chip.timePerCycleDen;
    return total / chip.timePerCycleDen;
}

void spendOnSlowClock(uint64_t coreCycles)
{
    advance(clocksToTime(coreCycles, chip.workRemainder));
}

uint64_t delayIterationCycles()
{
    // The loop's backward branch waits for flash only with a wait state.
    return chip.flashWaitStates ? kDelayIterationCycles : kDelayIterationCyclesNoWaitState;
}

void runClockSetUp()
{
    // Reset: the core on MSI, flash without wait states, the power
    // controller's clock off.
    setCoreClock(kMsiHz, 0);
    chip.apb1enr &= ~RCC_APB1Periph_PWR;
    const Crystal& c = world.crystal;
    bool ready = c.present && c.pollsBeforeReady < crystalStartPolls;
    uint32_t polls = ready ? c.pollsBeforeReady + 1 : crystalStartPolls;
    // The first poll is part of the start-up figure; the others run on MSI.
    spend(uint64_t(polls - 1) * kCrystalPollCycles);
    if (ready) {
        // One wait state, the power controller's clock on for the voltage
        // range, then the PLL's 32 MHz.
        chip.apb1enr |= RCC_APB1Periph_PWR;
        setCoreClock(kCoreHz, 1);
    }
    advance(kStartupCycles);
}

}  // namespace vb::detail

using namespace vb::detail;

void vb::setCrystal(Crystal crystal)
{
    world.crystal = crystal;
}

uint32_t vb::coreClockHz()
{
    return chip.coreHz;
}
