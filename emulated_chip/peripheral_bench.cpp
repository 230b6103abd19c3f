// The peripheral models on their own, for tests (peripheral_bench.h).
#include "emulated_chip/peripheral_bench.h"

#include <algorithm>
#include <stdexcept>

#include "emulated_chip/core_internal.h"

namespace emu::bench {

void reset()
{
    resetWithoutImage();
}

uint32_t read(uint32_t address, unsigned size)
{
    // As at the start of the block the instruction is in.
    if (core.deadlineStale) {
        refreshDeadline();
    }
    return static_cast<uint32_t>(busRead(address, size));
}

void write(uint32_t address, uint32_t value, unsigned size)
{
    if (core.deadlineStale) {
        refreshDeadline();
    }
    busWrite(address, size, value);
}

namespace {

// The run loop's slices, each to the next event the core waits for, the
// models brought up to date there.
void passTo(Time t, bool asleep)
{
    if (t < state->clock) {
        throw std::invalid_argument("the peripheral bench's time goes forward only");
    }
    for (;;) {
        Time next = asleep ? nextWakeEvent() : nextStopEvent();
        if (next > t) {
            break;
        }
        state->clock = std::max(state->clock, next);
        processDueSources();
    }
    // The core goes on from the last stop, its deadlines as it set them there.
    refreshDeadline();
    state->clock = t;
}

}  // namespace

void runTo(Time t)
{
    passTo(t, false);
}

void sleepTo(Time t)
{
    passTo(t, true);
}

void run(Time units)
{
    runTo(state->clock + units);
}

void sleep(Time units)
{
    sleepTo(state->clock + units);
}

Time now()
{
    return state->clock;
}

int pendingInterrupt()
{
    return emu::pendingInterrupt();
}

std::vector<std::string> takeFaults()
{
    std::vector<std::string> taken;
    taken.swap(state->record.faults);
    return taken;
}

}  // namespace emu::bench
