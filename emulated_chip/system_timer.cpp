// The core clock's cycles, counted across changes of its rate, and the
// SysTick timer that counts them down.
#include <stddef.h>

#include "emulated_chip/state.h"

namespace emu {

namespace {

CoreClock& coreClock() { return state->chip.coreClock; }
SysTick& sysTick() { return state->chip.sysTick; }

constexpr uint32_t CTRL_ENABLE = 1u << 0, CTRL_TICKINT = 1u << 1, CTRL_CLKSOURCE = 1u << 2;
constexpr uint32_t CTRL_COUNTFLAG = 1u << 16;
constexpr uint32_t kCounterBits = 0x00FFFFFFu;
// No published figure for this part: the 1 ms count at HCLK / 8 with the
// core at 32 MHz (4 MHz), as the family's calibration values are made.
constexpr uint32_t kCalibration = 4000;

}  // namespace

uint64_t coreClockCycles()
{
    const CoreClock& c = coreClock();
    Time t = timeNow();
    return c.cycles + static_cast<uint64_t>((t > c.since ? t - c.since : 0) / coreCycleUnits());
}

void coreClockCatchUp()
{
    CoreClock& c = coreClock();
    Time t = timeNow();
    if (t <= c.since) {
        return;
    }
    Time units = coreCycleUnits();
    uint64_t n = static_cast<uint64_t>((t - c.since) / units);
    c.cycles += n;
    c.since += n * units;  // the part of a cycle begun is carried
}

namespace {

// The counter's clock: the core's, or HCLK / 8.
uint64_t sysTickClocks()
{
    return coreClockCycles() / ((sysTick().ctrl & CTRL_CLKSOURCE) ? 1 : 8);
}

bool counting() { return (sysTick().ctrl & CTRL_ENABLE) != 0; }

// The counter `ticks` after it held `from`: down to 0, then LOAD again.
uint32_t counterAfter(uint32_t from, uint64_t ticks, uint32_t reload)
{
    if (ticks <= from) {
        return from - static_cast<uint32_t>(ticks);
    }
    if (reload == 0) {
        return 0;  // a reload of 0 stops it at 0
    }
    return reload - static_cast<uint32_t>((ticks - from - 1) % (uint64_t(reload) + 1));
}

// The counter came from 1 to 0 at least once since it held `from`.
bool reachedZero(uint32_t from, uint64_t ticks, uint32_t reload)
{
    return from > 0 ? ticks >= from : reload > 0 && ticks >= uint64_t(reload) + 1;
}

uint64_t ticksSinceStart()
{
    uint64_t now = sysTickClocks(), start = sysTick().startCycles;
    return now > start ? now - start : 0;
}

uint32_t currentValue(Where)
{
    const SysTick& s = sysTick();
    return counting() ? counterAfter(s.startValue, ticksSinceStart(), s.load & kCounterBits) : s.startValue;
}

uint32_t controlValue(Where)
{
    const SysTick& s = sysTick();
    bool flag = (s.ctrl & CTRL_COUNTFLAG) ||
                (counting() && reachedZero(s.startValue, ticksSinceStart(), s.load & kCounterBits));
    return (s.ctrl & ~CTRL_COUNTFLAG) | (flag ? CTRL_COUNTFLAG : 0);
}

// The counter goes on from what it holds now, at the clock and reload from now.
void restartFrom(uint32_t value, bool flag)
{
    SysTick& s = sysTick();
    s.startValue = value;
    s.ctrl = (s.ctrl & ~CTRL_COUNTFLAG) | (flag ? CTRL_COUNTFLAG : 0);
    s.startCycles = sysTickClocks();
}

// A read of CTRL clears COUNTFLAG.
uint32_t readControl(Where at)
{
    uint32_t v = controlValue(at);
    if (v & CTRL_COUNTFLAG) {
        restartFrom(currentValue(at), false);
        state->volatileRead = true;
    }
    return v;
}

// CTRL's write changes how the counter counts: it goes on from the value
// and flag it had under the old setting.
void controlWritten(const Write& w)
{
    SysTick& s = sysTick();
    uint32_t value = currentValue({});
    bool flag = controlValue({}) & CTRL_COUNTFLAG;
    s.ctrl = ((s.ctrl & ~w.mask) | w.written()) & (CTRL_ENABLE | CTRL_TICKINT | CTRL_CLKSOURCE);
    restartFrom(value, flag);
    if ((s.ctrl & CTRL_ENABLE) && (s.ctrl & CTRL_TICKINT)) {
        fault("SysTick CTRL: its interrupt (TICKINT) is not modelled");
    }
}

void reloadWritten(const Write& w)
{
    // Taken at the next reload: the count goes on from where it is.
    SysTick& s = sysTick();
    uint32_t load = s.load;
    s.load = w.old;
    uint32_t value = currentValue({});
    bool flag = controlValue({}) & CTRL_COUNTFLAG;
    s.load = load;
    restartFrom(value, flag);
}

constexpr auto RW = Access::ReadWrite, RO = Access::ReadOnly;

constexpr Field kCtrl[] = {{"ENABLE", 0, 1, RW}, {"TICKINT", 1, 1, RW}, {"CLKSOURCE", 2, 1, RW},
                           {"COUNTFLAG", 16, 1, RO}};
constexpr Field kLoad[] = {{"RELOAD", 0, 24, RW}};
constexpr Field kVal[] = {{"CURRENT", 0, 24, RW}};
constexpr Field kCalib[] = {{"TENMS", 0, 24, RO}, {"SKEW", 30, 1, RO}, {"NOREF", 31, 1, RO}};

constexpr Register kSysTickTable[] = {
    Register("CTRL", 0x0, 0, kCtrl).peeks(controlValue).reads(readControl).onWrite(controlWritten),
    Register("LOAD", 0x4, 0, kLoad).keptAt(offsetof(Chip, sysTick.load)).onWrite(reloadWritten),
    // Any write clears the counter and COUNTFLAG.
    Register("VAL", 0x8, 0, kVal).peeks(currentValue).onWrite([](const Write&) { restartFrom(0, false); }),
    Register("CALIB", 0xC, kCalibration, kCalib).peeks([](Where) { return kCalibration; }),
};

}  // namespace

// The core clock's count starts at the chip's reset with SysTick's, which counts from it.
constexpr RegisterBlock kSysTickRegisters = RegisterBlock(kSysTickTable).resettingModel([](int) {
    coreClock().since = timeNow();
    restartFrom(0, false);
});

}  // namespace emu
