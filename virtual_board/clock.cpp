// The virtual clock: time passes only through the firmware's own work (board
// operations, Delay, interrupt handlers, waits for a flag or an interrupt).
// Events fall due on the way; interrupts are taken between operations
// (interrupts.cpp).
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
        deliverInterrupts();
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
