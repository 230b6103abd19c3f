// TIM4: an up-counter at the APB1 timer clock through its buffered
// prescaler; an update event every (PSC + 1) x (ARR + 1) clocks sets UIF.
#include <stddef.h>

#include "emulated_chip/state.h"

namespace emu {

namespace {

// Models an up-counting timer without stepping it: the state holds the time the current period
// began and the time of the next update, and the count is worked out from these when asked for.
// Register writes change that state and call eventsChanged() when the next event or the flags may
// differ. timerNextEvent() gives the due time, and timerProcess() carries out the update once that
// time has come. A prescaler write waits in psc until an update copies it to activePsc, which sets
// the counting rate.
constexpr uint32_t CR1_CEN = 1u << 0, CR1_UDIS = 1u << 1, CR1_URS = 1u << 2;

Tim& tim() { return state->chip.tim4; }

bool counting() { return (tim().cr1 & CR1_CEN) != 0; }

// Uses the prescaler in effect, not the one last written. An activePsc of 0 gives one timer clock
// per count, 31 gives 32.
Time countUnits()
{
    return (Time(tim().activePsc) + 1) * timerClockUnits();
}

// Whole counts since the period began, rounded down. A due update must be processed first, or the
// result runs past ARR instead of wrapping.
uint32_t counterNow()
{
    if (!counting()) {
        return 0;
    }
    return static_cast<uint32_t>((timeNow() - tim().periodStart) / countUnits());
}

// Starts a full period at the present time, or cancels the next update if the counter is stopped.
// Callers set CEN and activePsc beforehand, since both decide the due time.
void restartPeriod()
{
    Tim& t = tim();
    t.periodStart = timeNow();
    t.nextUpdate = counting() ? timeNow() + countUnits() * (Time(t.arr) + 1) : kNever;
    eventsChanged();
}

// Loads the buffered values but leaves the timing alone: the caller must then set periodStart and
// nextUpdate, because countUnits() may have changed.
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

// Worked out from the registers as written, so a new PSC counts here before its update. PSC 31 and
// ARR 999 give 32 x 1000 = 32000 timer clocks.
Time tickPeriodUnits()
{
    return (Time(tim().psc) + 1) * (Time(tim().arr) + 1) * timerClockUnits();
}

Time timerNextEvent()
{
    return tim().nextUpdate;
}

// Handles one update per call and does nothing before it is due.
void timerProcess()
{
    Tim& t = tim();
    if (t.nextUpdate > timeNow()) {
        return;
    }
    Time due = t.nextUpdate;
    // UDIS holds back both the flag and the prescaler load, yet the counter still wraps and a new
    // period begins.
    if (!(t.cr1 & CR1_UDIS)) {
        updateEvent(true);
    }
    // Counted from the due time, not the present, so late handling adds no drift: an update due at
    // 1000 and handled at 1040 with a period of 1000 is next due at 2000.
    t.periodStart = due;
    t.nextUpdate = due + countUnits() * (Time(t.arr) + 1);
    eventsChanged();
}

namespace {

// The counter at reset: stopped, the prescaler and period it starts with
// are those of the registers' reset values.
void resetTimer(int)
{
    Tim& t = tim();
    t.activePsc = t.psc;
    t.activeArr = t.arr;
    // A stopped timer must hold kNever, or timerProcess() would take an old time as an update due.
    t.nextUpdate = kNever;
}

constexpr auto RW = Access::ReadWrite, WO = Access::WriteOnly, C0 = Access::ClearByZero;

constexpr Field kCr1[] = {{"CEN", 0, 1, RW},  {"UDIS", 1, 1, RW}, {"URS", 2, 1, RW},  {"OPM", 3, 1, RW},
                          {"DIR", 4, 1, RW},  {"CMS", 5, 2, RW},  {"ARPE", 7, 1, RW}, {"CKD", 8, 2, RW}};
constexpr Field kCr2[] = {{"CCDS", 3, 1, RW}, {"MMS", 4, 3, RW}, {"TI1S", 7, 1, RW}};
constexpr Field kSmcr[] = {{"SMS", 0, 3, RW}, {"OCCS", 3, 1, RW}, {"TS", 4, 3, RW},   {"MSM", 7, 1, RW},
                           {"ETF", 8, 4, RW}, {"ETPS", 12, 2, RW}, {"ECE", 14, 1, RW}, {"ETP", 15, 1, RW}};
constexpr Field kDier[] = {{"UIE", 0, 1, RW}, {"CCIE", 1, 1, RW, 4, 1}, {"TIE", 6, 1, RW},
                           {"UDE", 8, 1, RW}, {"CCDE", 9, 1, RW, 4, 1}, {"TDE", 14, 1, RW}};
constexpr Field kSr[] = {{"UIF", 0, 1, C0}, {"CCIF", 1, 1, C0, 4, 1}, {"TIF", 6, 1, C0}, {"CCOF", 9, 1, C0, 4, 1}};
constexpr Field kEgr[] = {{"UG", 0, 1, WO}, {"CCG", 1, 1, WO, 4, 1}, {"TG", 6, 1, WO}};
// Output compare's names; input capture gives the same bits other names.
constexpr Field kCcmr1[] = {{"CC1S", 0, 2, RW},  {"OC1FE", 2, 1, RW},  {"OC1PE", 3, 1, RW},  {"OC1M", 4, 3, RW},
                            {"OC1CE", 7, 1, RW}, {"CC2S", 8, 2, RW},   {"OC2FE", 10, 1, RW}, {"OC2PE", 11, 1, RW},
                            {"OC2M", 12, 3, RW}, {"OC2CE", 15, 1, RW}};
constexpr Field kCcmr2[] = {{"CC3S", 0, 2, RW},  {"OC3FE", 2, 1, RW},  {"OC3PE", 3, 1, RW},  {"OC3M", 4, 3, RW},
                            {"OC3CE", 7, 1, RW}, {"CC4S", 8, 2, RW},   {"OC4FE", 10, 1, RW}, {"OC4PE", 11, 1, RW},
                            {"OC4M", 12, 3, RW}, {"OC4CE", 15, 1, RW}};
constexpr Field kCcer[] = {{"CC1E", 0, 1, RW},   {"CC1P", 1, 1, RW},  {"CC1NP", 3, 1, RW},  {"CC2E", 4, 1, RW},
                           {"CC2P", 5, 1, RW},   {"CC2NP", 7, 1, RW}, {"CC3E", 8, 1, RW},   {"CC3P", 9, 1, RW},
                           {"CC3NP", 11, 1, RW}, {"CC4E", 12, 1, RW}, {"CC4P", 13, 1, RW},  {"CC4NP", 15, 1, RW}};
constexpr Field kCnt[] = {{"CNT", 0, 16, RW}};
constexpr Field kPsc[] = {{"PSC", 0, 16, RW}};
constexpr Field kArr[] = {{"ARR", 0, 16, RW}};

constexpr Register kTimerTable[] = {
    Register("CR1", 0x00, 0, kCr1).keptAt(offsetof(Chip, tim4.cr1)).onWrite([](const Write& w) {
        // Bits 4 to 6 are DIR and CMS, the down and centre-aligned modes.
        if (tim().cr1 & 0x70u) {
            fault("TIM4: only counting up is modelled");
        }
        // Only a change of CEN restarts the period, so rewriting CR1 with the counter running
        // keeps its count.
        if ((tim().cr1 ^ w.old) & CR1_CEN) {
            restartPeriod();
        }
    }),
    Register("CR2", 0x04, 0, kCr2).keptAt(offsetof(Chip, tim4.cr2)),
    Register("SMCR", 0x08, 0, kSmcr).keptAt(offsetof(Chip, tim4.smcr)).onWrite([](const Write&) {
        if (tim().smcr & 7u) {
            fault("TIM4: slave mode is not modelled");
        }
    }),
    Register("DIER", 0x0C, 0, kDier).keptAt(offsetof(Chip, tim4.dier)).onWrite([](const Write&) { eventsChanged(); }),
    Register("SR", 0x10, 0, kSr).keptAt(offsetof(Chip, tim4.sr)).onWrite([](const Write&) { eventsChanged(); }),
    Register("EGR", 0x14, 0, kEgr).onWrite([](const Write& w) {
        if (w.written() & 1u) {
            // UG: reload, restart; the flag unless URS keeps it for overflows.
            updateEvent(!(tim().cr1 & CR1_URS));
            // Must follow updateEvent(), so that the new period is timed with the prescaler just
            // loaded.
            restartPeriod();
        }
    }),
    Register("CCMR1", 0x18, 0, kCcmr1).keptAt(offsetof(Chip, tim4.ccmr1)),
    Register("CCMR2", 0x1C, 0, kCcmr2).keptAt(offsetof(Chip, tim4.ccmr2)),
    Register("CCER", 0x20, 0, kCcer).keptAt(offsetof(Chip, tim4.ccer)),
    Register("CNT", 0x24, 0, kCnt)
        .peeks([](Where) { return counterNow(); })
        .onWrite([](const Write& w) {
            if (w.written()) {
                fault("TIM4: writes of CNT are not modelled");
            }
        }),
    // Buffered: takes effect at the next update.
    Register("PSC", 0x28, 0, kPsc).keptAt(offsetof(Chip, tim4.psc)),
    Register("ARR", 0x2C, 0xFFFF, kArr).keptAt(offsetof(Chip, tim4.arr)).onWrite([](const Write&) {
        Tim& t = tim();
        // The running period keeps its start and gets a new end: 300 counts in, changing ARR from
        // 999 to 499 moves the update from count 1000 to 500. When stopped, restartPeriod() picks
        // up ARR at the next enable.
        if (counting()) {
            t.nextUpdate = t.periodStart + countUnits() * (Time(t.arr) + 1);
            eventsChanged();
        }
    }),
};

}  // namespace

constexpr RegisterBlock kTim4Registers = RegisterBlock(kTimerTable).resettingModel(resetTimer);

}  // namespace emu
