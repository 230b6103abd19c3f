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

// What the clock knows of the next event. knownNext is never later than the
// earliest event (0 forces a new look); when knownExact, it is that event,
// and knownNextWake the earliest time that ends a wait: the events without
// the observer's, and the times that only a poll notices (the end of a
// pulse, the end of a serial byte), which change nothing by themselves.
Cycles knownNext = 0;
static Cycles knownNextWake = 0;
static bool knownExact = false;
// When knownExact, the earliest event without the observer's: what ends a
// wait once the times that only a poll notices have passed, without a new
// look through every source (a wait for each serial byte ends that way).
static Cycles knownNextEvent = 0;
// When othersExact, the earliest event of every source but the detector and
// the observer: a pulse, the most frequent event by far, then needs only the
// detector looked at again. Any change reported clears it.
static Cycles knownOthers = 0;
static bool othersExact = false;

void eventsChanged()
{
    knownNext = 0;
    knownExact = false;
    othersExact = false;
}

void eventAt(Cycles time)
{
    knownNext = std::min(knownNext, time);
    knownExact = false;
    othersExact = false;
}

void eventMoved(Cycles from, Cycles to)
{
    // An event that was later than the earliest one was not what the look
    // ahead found: the look stays exact with the new one taken in.
    if (knownExact && from > knownNext && from > knownNextEvent) {
        knownNextEvent = std::min(knownNextEvent, to);
        knownNextWake = std::min(knownNextWake, to);
        knownNext = std::min(knownNext, to);
        return;
    }
    eventAt(to);
}

void waitEndMoved(Cycles from, Cycles to)
{
    if (from > knownNextWake) {
        knownNextWake = std::min(knownNextWake, to);
    } else {
        knownExact = false;
    }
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
    eventAt(time);
}

static Cycles othersNextEvent()
{
    Cycles next = std::min(world.stopTime, actionsNextEvent());
    if (chip.inStandby) {
        return next;
    }
    next = std::min(next, timerNextEvent());
    next = std::min(next, adcNextEvent());
    next = std::min(next, rccNextEvent());
    return next;
}

// The progress listener only observes: it must not end a wait, or watching a
// run would change it.
static Cycles nextWakeTime()
{
    if (!othersExact) {
        knownOthers = othersNextEvent();
        othersExact = true;
    }
    return chip.inStandby ? knownOthers : std::min(knownOthers, detectorNextEvent());
}

// The rarer steps out of line: what runs at every pulse stays small.
__attribute__((noinline)) static void runDueActions()
{
    while (!world.actions.empty() && world.actions.front().time <= now) {
        std::pop_heap(world.actions.begin(), world.actions.end(), earlier);
        ScheduledAction due = std::move(world.actions.back());
        world.actions.pop_back();
        due.action();
    }
}

__attribute__((noinline)) static void reportProgress()
{
    world.nextProgress = now + world.progressInterval;
    if (world.progress) {
        world.progress(now);
    }
    if (now >= world.stopTime) {
        throw StopSignal{};
    }
}

// Everything due at `now`, in a fixed order.
static void processDueEvents()
{
    if (now >= world.stopTime) {
        throw StopSignal{};
    }
    if (!world.actions.empty() && world.actions.front().time <= now) {
        runDueActions();
    }
    if (world.nextProgress <= now) {
        reportProgress();
    }
    if (chip.inStandby) {
        return;
    }
    detectorProcess(now);
    timerProcess();
}

// An event source that asks for a time already passed is a board fault:
// served now, never by stepping the clock back.
__attribute__((noinline, cold)) static Cycles pastEvent(Cycles next)
{
    fault("virtual clock: an event due at cycle " + std::to_string(next) + " came up at cycle " +
          std::to_string(now) + "; time does not go back");
    return now;
}

static Cycles notBeforeNow(Cycles next)
{
    return next >= now ? next : pastEvent(next);
}

static Cycles nextWaitEnd()
{
    return chip.inStandby ? knownNextEvent : std::min({knownNextEvent, detectorNextWaitEnd(), usartNextEvent()});
}

static void lookAhead()
{
    Cycles next = notBeforeNow(nextWakeTime());
    knownNext = std::min(next, notBeforeNow(world.nextProgress));
    knownNextEvent = next;
    knownNextWake = nextWaitEnd();
    knownExact = true;
}

void advanceThroughEvents(Cycles cycles)
{
    // Handler time is not the current context's work: a Delay interrupted by
    // a handler ends that much later.
    Cycles remaining = cycles;
    for (;;) {
        Cycles end = now + remaining;
        if (knownNext > end) {
            now = end;
            return;
        }
        if (!knownExact) {
            lookAhead();
            if (knownNext > end) {
                now = end;
                return;
            }
        }
        remaining = end - knownNext;
        now = knownNext;
        if (othersExact && knownOthers > now && world.nextProgress > now) {
            // Only the detector is due (nothing else of processDueEvents'
            // would act), and only it changes here.
            knownNext = 0;
            knownExact = false;
            if (!chip.inStandby) {
                detectorProcess(std::min({end, knownOthers, world.nextProgress}));
            }
            if (!chip.tim4.updateFlag) {
                // Look now, as the pulse handler would first thing: nothing
                // that runs before it moves an event.
                lookAhead();
            }
        } else {
            eventsChanged();
            processDueEvents();
        }
        deliverInterrupts();
    }
}

void advanceToNextEvent()
{
    // A pulse that has ended by now no longer ends the wait.
    catchUpPulseLine();
    if (!knownExact) {
        lookAhead();
    } else if (knownNextWake <= now) {
        // Only a passed wait end is stale: the events are as last looked at.
        knownNextWake = nextWaitEnd();
    }
    if (knownNextWake == kNever) {
        throw std::logic_error("the firmware waits for something that can never happen");
    }
    advance(knownNextWake - now);
}

}  // namespace vb::detail

using namespace vb::detail;

void Delay(volatile uint32_t nCount)
{
    syncPorts();
    spend(static_cast<uint64_t>(nCount) * delayIterationCycles());
}

void spinPoint(void)
{
    syncPorts();
    advanceToNextEvent();
}
