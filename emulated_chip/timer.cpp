// TIM4: an up-counter at the APB1 timer clock through its buffered
// prescaler; an update event every (PSC + 1) x (ARR + 1) clocks sets UIF.
#include "emulated_chip/state.h"

namespace emu {

namespace {

constexpr uint32_t CR1_CEN = 1u << 0, CR1_UDIS = 1u << 1, CR1_URS = 1u << 2;

Tim& tim() { return state->chip.tim4; }

bool counting() { return (tim().cr1 & CR1_CEN) != 0; }

// Uses the prescaler in force, not the one last written, so a new PSC leaves the current pace
// alone until an update loads it. An active value of 7 gives 8 timer clocks a count.
Time countUnits()
{
    return (Time(tim().activePsc) + 1) * timerClockUnits();
}

uint32_t counterNow()
{
    if (!counting()) {
        return 0;
    }
    return static_cast<uint32_t>((timeNow() - tim().periodStart) / countUnits());
}

// Begins a full period now, or sets kNever when CEN is clear so that no update falls due. CR1 must
// already hold its new value.
void restartPeriod()
{
    Tim& t = tim();
    t.periodStart = timeNow();
    t.nextUpdate = counting() ? timeNow() + countUnits() * (Time(t.arr) + 1) : kNever;
    eventsChanged();
}

void updateEvent(bool setsFlag)
{
    Tim& t = tim();
    t.activePsc = t.psc;
    t.activeArr = t.arr;
    if (setsFlag) {
        t.sr |= 1u;
        eventsChanged();
    }
}

}  // namespace

// Takes the written PSC, not the active one: PSC 7 and ARR 999 give 8 x 1000 = 8000 timer clocks.
// detectorBeforeTick plans its pulse window with this.
Time tickPeriodUnits()
{
    return (Time(tim().psc) + 1) * (Time(tim().arr) + 1) * timerClockUnits();
}

Time timerNextEvent()
{
    return tim().nextUpdate;
}

void timerProcess()
{
    Tim& t = tim();
    if (t.nextUpdate > timeNow()) {
        return;
    }
    Time due = t.nextUpdate;
    // UDIS holds back both the flag and the prescaler load, but the period still rolls over below.
    if (!(t.cr1 & CR1_UDIS)) {
        updateEvent(true);
    }
    // Counting from the due time keeps lateness from adding up: an update due at 1000, handled at
    // 1003, with a period of 500 is next due at 1500. countUnits runs after updateEvent, so a
    // newly loaded prescaler already times this period.
    t.periodStart = due;
    t.nextUpdate = due + countUnits() * (Time(t.arr) + 1);
    eventsChanged();
}

uint32_t timRead(uint32_t offset)
{
    Tim& t = tim();
    switch (offset) {
    case 0x00:
        return t.cr1;
    case 0x04:
        return t.cr2;
    case 0x08:
        return t.smcr;
    case 0x0C:
        return t.dier;
    case 0x10:
        return t.sr;
    case 0x14:
        return 0;
    case 0x18:
        return t.ccmr1;
    case 0x1C:
        return t.ccmr2;
    case 0x20:
        return t.ccer;
    case 0x24:
        return counterNow();
    case 0x28:
        return t.psc;
    case 0x2C:
        return t.arr;
    default:
        noRegister("TIM4", offset, false);
        return 0;
    }
}

void timWrite(uint32_t offset, uint32_t value, uint32_t mask)
{
    Tim& t = tim();
    switch (offset) {
    case 0x00: {
        bool was = counting();
        t.cr1 = merge(t.cr1, value, mask) & 0x3FFu;
        if (t.cr1 & 0x70u) {
            fault("TIM4: only counting up is modelled");
        }
        // Only a change of CEN restarts the period; other CR1 writes leave a running count
        // undisturbed.
        if (counting() != was) {
            restartPeriod();
        }
        break;
    }
    case 0x04:
        t.cr2 = merge(t.cr2, value, mask);
        break;
    case 0x08:
        t.smcr = merge(t.smcr, value, mask);
        if (t.smcr & 7u) {
            fault("TIM4: slave mode is not modelled");
        }
        break;
    case 0x0C:
        t.dier = merge(t.dier, value, mask) & 0x5F5Fu;
        eventsChanged();
        break;
    // Bits outside the mask count as ones, so a partial write cannot clear flags it does not
    // cover.
    case 0x10:
        // Flags are cleared by writing 0 and kept by writing 1.
        t.sr &= (value | ~mask);
        eventsChanged();
        break;
    case 0x14:
        if (value & mask & 1u) {
            // UG: reload, restart; the flag unless URS keeps it for overflows.
            updateEvent(!(t.cr1 & CR1_URS));
            // Must follow updateEvent, because the new period is timed with the prescaler loaded
            // there.
            restartPeriod();
        }
        break;
    case 0x18:
        t.ccmr1 = merge(t.ccmr1, value, mask);
        break;
    case 0x1C:
        t.ccmr2 = merge(t.ccmr2, value, mask);
        break;
    case 0x20:
        t.ccer = merge(t.ccer, value, mask);
        break;
    case 0x24:
        if (value & mask) {
            fault("TIM4: writes of CNT are not modelled");
        }
        break;
    case 0x28:
        t.psc = merge(t.psc, value, mask) & 0xFFFFu;  // buffered: takes effect at the next update
        break;
    case 0x2C:
        t.arr = merge(t.arr, value, mask) & 0xFFFFu;
        if (counting()) {
            // ARR acts on the running period, measured from its start: going from 99 to 199 at
            // count 50 moves the update from 100 counts after periodStart to 200.
            t.nextUpdate = t.periodStart + countUnits() * (Time(t.arr) + 1);
            eventsChanged();
        }
        break;
    default:
        noRegister("TIM4", offset, true);
    }
}

}  // namespace emu
