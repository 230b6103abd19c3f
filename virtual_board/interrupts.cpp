// The NVIC's choice of what runs: each enabled source whose flag is pending
// is taken when its priority is more urgent (numerically lower) than the
// running code's; equal priorities never pre-empt each other, and among
// pending sources of one priority the lower channel goes first. A handler
// that returns with its own flag still set, never cleared, is entered again
// at once on the chip, for ever: that is named as an interrupt storm.
#include "virtual_board/board_state.h"
#include "virtual_board/costs.h"

namespace vb::detail {

// Runs in a row that leave the flag set before the board names a storm.
constexpr uint32_t kStormRuns = 1000;
// Thread mode: below every handler.
constexpr unsigned kThreadPriority = 256;

static bool pulseInterruptPending()
{
    return (chip.pr & EXTI_Line0) && (chip.imr & EXTI_Line0) && chip.nvicEnabled[EXTI0_IRQn];
}

static bool tickInterruptPending()
{
    const TIM_TypeDef& t = chip.tim4;
    return t.updateFlag && t.updateInterruptEnabled && chip.nvicEnabled[TIM4_IRQn];
}

Vectors vectors = {EXTI0_IRQHandler, TIM4_IRQHandler};

void restoreVectors()
{
    vectors = {EXTI0_IRQHandler, TIM4_IRQHandler};
}

struct Source {
    uint8_t irq;
    bool (*pending)();
    void (*Vectors::*vector)();
    const char* name;
};

// In channel order, so that the first found of a priority is the lower channel.
static const Source sources[] = {
    {EXTI0_IRQn, pulseInterruptPending, &Vectors::exti0, "EXTI0_IRQHandler"},
    {TIM4_IRQn, tickInterruptPending, &Vectors::tim4, "TIM4_IRQHandler"},
};

bool interruptPending()
{
    for (const Source& s : sources) {
        if (s.pending()) {
            return true;
        }
    }
    return false;
}

static unsigned executionPriority()
{
    return chip.inHandler ? chip.handlerPriority : kThreadPriority;
}

// The sources written out, in channel order: this runs after every event.
static const Source* mostUrgentPending()
{
    static_assert(sizeof sources / sizeof sources[0] == 2, "one check for each source");
    const Source* best = nullptr;
    unsigned bestPriority = executionPriority();
    if (pulseInterruptPending() && chip.nvicPriority[EXTI0_IRQn] < bestPriority) {
        best = &sources[0];
        bestPriority = chip.nvicPriority[EXTI0_IRQn];
    }
    if (tickInterruptPending() && chip.nvicPriority[TIM4_IRQn] < bestPriority) {
        best = &sources[1];
    }
    return best;
}

static void noteFlagLeftSet(const Source& s, uint32_t clearsBefore)
{
    uint32_t& runs = chip.unclearedRuns[s.irq];
    if (chip.flagClears[s.irq] != clearsBefore || !s.pending()) {
        runs = 0;
        return;
    }
    if (++runs == kStormRuns) {
        fault(std::string("interrupt storm: ") + s.name + " returned " + std::to_string(kStormRuns) +
              " times in a row with its pending flag set and never cleared; nothing else would run again");
        throw StopSignal{};
    }
}

static void runHandler(const Source& s)
{
    bool wasInHandler = chip.inHandler;
    uint8_t wasPriority = chip.handlerPriority;
    uint32_t clearsBefore = chip.flagClears[s.irq];
    chip.inHandler = true;
    chip.handlerPriority = chip.nvicPriority[s.irq];
    Probe which = s.irq == EXTI0_IRQn ? Probe::PulseHandler : Probe::TickHandler;
    probe(now, which, true);
    spend(kInterruptEntryCycles);
    (vectors.*s.vector)();
    syncPorts();
    spend(kInterruptExitCycles);
    probe(now, which, false);
    chip.inHandler = wasInHandler;
    chip.handlerPriority = wasPriority;
    noteFlagLeftSet(s, clearsBefore);
}

// A source can be pending only with its own flag up: a quick look that
// spares the full one after most events. Keep it in step with `sources`.
static bool anyFlagUp()
{
    return (chip.pr & EXTI_Line0) || chip.tim4.updateFlag;
}

void deliverInterrupts()
{
    while (!chip.inStandby && anyFlagUp()) {
        const Source* s = mostUrgentPending();
        if (s == nullptr) {
            return;
        }
        if (s->irq == EXTI0_IRQn) {
            // A counted pulse clicks the beeper pin; a rejected glitch does not.
            uint64_t changesBefore = record.beeperChanges;
            runHandler(*s);
            if (record.beeperChanges != changesBefore) {
                record.pulsesCounted++;
            }
        } else {
            detectorBeforeTick();
            runHandler(*s);
        }
    }
}

}  // namespace vb::detail
