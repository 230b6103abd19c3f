// The virtual clock: time passes only through the firmware's own work (board
// operations, Delay, interrupt handlers, waits for a flag or an interrupt).
// Events fall due on the way; interrupts are taken between operations.
#include <algorithm>
#include <stdexcept>

#include "virtual_board/board_state.h"
#include "virtual_board/costs.h"

namespace vb::detail {

Cycles now = 0;

// The earliest event as last computed; 0 forces a new look.
static Cycles knownNextEvent = 0;

void eventsChanged()
{
    knownNextEvent = 0;
}

static Cycles actionsNextEvent()
{
    return world.actions.empty() ? kNever : world.actions.front().time;
}

static bool earlier(const ScheduledAction& a, const ScheduledAction& b)
{
    // std heap functions keep the "largest" on top: invert for earliest first.
    return a.time != b.time ? a.time > b.time : a.order > b.order;
}

void scheduleAction(Cycles time, std::function<void()> action)
{
    world.actions.push_back({time, world.actionOrder++, std::move(action)});
    std::push_heap(world.actions.begin(), world.actions.end(), earlier);
    eventsChanged();
}

// The progress listener only observes: it must not end a wait, or watching a
// run would change it.
static Cycles nextEventTime(bool withObserver = true)
{
    Cycles next = std::min(world.stopTime, actionsNextEvent());
    if (withObserver) {
        next = std::min(next, world.nextProgress);
    }
    if (chip.inStandby) {
        return next;
    }
    next = std::min(next, detectorNextEvent());
    next = std::min(next, timerNextEvent());
    next = std::min(next, usartNextEvent());
    next = std::min(next, adcNextEvent());
    next = std::min(next, rccNextEvent());
    return next;
}

// Everything due at `now`, in a fixed order.
static void processDueEvents()
{
    if (now >= world.stopTime) {
        throw StopSignal{};
    }
    while (!world.actions.empty() && world.actions.front().time <= now) {
        std::pop_heap(world.actions.begin(), world.actions.end(), earlier);
        ScheduledAction due = std::move(world.actions.back());
        world.actions.pop_back();
        due.action();
    }
    if (world.nextProgress <= now) {
        world.nextProgress = now + world.progressInterval;
        if (world.progress) {
            world.progress(now);
        }
        if (now >= world.stopTime) {
            throw StopSignal{};
        }
    }
    if (chip.inStandby) {
        return;
    }
    detectorProcess();
    timerProcess();
}

static bool pulseInterruptPending()
{
    return (chip.pr & EXTI_Line0) && (chip.imr & EXTI_Line0) && chip.nvicEnabled[EXTI0_IRQn];
}

static bool tickInterruptPending()
{
    const TIM_TypeDef& t = chip.tim4;
    return t.updateFlag && t.updateInterruptEnabled && chip.nvicEnabled[TIM4_IRQn];
}

bool interruptPending()
{
    return pulseInterruptPending() || tickInterruptPending();
}

static void runHandler(void (*handler)(void))
{
    chip.inHandler = true;
    advance(kInterruptEntryCycles);
    handler();
    syncPorts();
    advance(kInterruptExitCycles);
    chip.inHandler = false;
}

void deliverInterrupts()
{
    // Both sources share priority 0: neither pre-empts the other, and when
    // both are pending the lower channel, EXTI line 0, goes first.
    while (!chip.inHandler && !chip.inStandby) {
        if (pulseInterruptPending()) {
            // A counted pulse clicks the beeper pin; a rejected glitch does not.
            uint64_t changesBefore = record.beeperChanges;
            runHandler(EXTI0_IRQHandler);
            if (record.beeperChanges != changesBefore) {
                record.pulsesCounted++;
            }
        } else if (tickInterruptPending()) {
            detectorBeforeTick();
            runHandler(TIM4_IRQHandler);
        } else {
            return;
        }
    }
}

// An event source that asks for a time already passed is a board fault:
// served now, never by stepping the clock back.
static Cycles notBeforeNow(Cycles next)
{
    if (next >= now) {
        return next;
    }
    fault("virtual clock: an event due at cycle " + std::to_string(next) + " came up at cycle " +
          std::to_string(now) + "; time does not go back");
    return now;
}

void advance(Cycles cycles)
{
    // Handler time is not the current context's work: a Delay interrupted by
    // a handler ends that much later.
    Cycles remaining = cycles;
    for (;;) {
        if (knownNextEvent > now + remaining) {
            now += remaining;
            return;
        }
        Cycles next = notBeforeNow(nextEventTime());
        knownNextEvent = next;
        if (next > now + remaining) {
            now += remaining;
            return;
        }
        remaining -= next - now;
        now = next;
        knownNextEvent = 0;
        processDueEvents();
        if (!chip.inHandler) {
            deliverInterrupts();
        }
    }
}

void advanceToNextEvent()
{
    Cycles next = notBeforeNow(nextEventTime(false));
    if (next == kNever) {
        throw std::logic_error("the firmware waits for something that can never happen");
    }
    advance(next - now);
}

void boardOp()
{
    syncPorts();
    advance(kBoardOpCycles);
}

}  // namespace vb::detail

using namespace vb::detail;

void Delay(volatile uint32_t nCount)
{
    syncPorts();
    advance(static_cast<vb::Cycles>(nCount) * vb::kDelayIterationCycles);
}

void spinPoint(void)
{
    syncPorts();
    advanceToNextEvent();
}
