// The power controller: wake-up pin 1 (PA0) and Standby. In Standby the
// chip is off: nothing runs, no pin is driven, and only a rising edge on an
// armed wake-up pin ends it, as a reset.
#include <algorithm>

#include "virtual_board/board_state.h"
#include "virtual_board/costs.h"
#include "virtual_board/standby_clock.h"

namespace vb::detail {

static void releaseAllPins()
{
    chip.inStandby = true;
    eventsChanged();
    for (Port& p : chip.ports) {
        updatePins(p);
    }
}

void enterStandbyUntilWake()
{
    record.standbyEntries++;
    bool armed = chip.wakeUpPinEnabled;
    releaseAllPins();
    probe(now, Probe::Standby, true);
    world.wakePending = false;
    for (;;) {
        if (armed && world.wakePending) {
            probe(now, Probe::Standby, false);
            throw ResetSignal{};
        }
        StandbyRun<Cycles> run{now, world.stopTime, world.actions.empty() ? kNever : world.actions.front().time,
                               kNever, world.progress && world.progressIsLive, world.progressInterval};
        Cycles progressWas = world.nextProgress;
        Cycles next = nextStandbyStop(run, world.nextProgress);
        if (next == kNever) {
            throw IdleSignal{};
        }
        if (world.nextProgress != progressWas) {
            eventsChanged();
        }
        advance(next - now);
    }
}

}  // namespace vb::detail

using namespace vb::detail;

void PWR_WakeUpPinCmd(uint32_t wakeUpPin, FunctionalState state)
{
    boardOp();
    if (clockOn(chip.apb1enr, RCC_APB1Periph_PWR, "PWR_WakeUpPinCmd") && (wakeUpPin & PWR_WakeUpPin_1)) {
        chip.wakeUpPinEnabled = state == ENABLE;
    }
}

void PWR_EnterSTANDBYMode(void)
{
    // Clearing the wake-up flag, PDDS, SLEEPDEEP and the wait for an interrupt
    // run as one burst: what falls due meanwhile is still pending at the wait,
    // and then the chip stays awake, takes it and returns.
    syncPorts();
    record.standbyAttempts.push_back(now);
    bool wasInHandler = chip.inHandler;
    uint8_t wasPriority = chip.handlerPriority;
    chip.inHandler = true;
    chip.handlerPriority = 0;  // nothing is more urgent: all held
    spend(vb::kBoardOpCycles);
    chip.inHandler = wasInHandler;
    chip.handlerPriority = wasPriority;
    if (!clockOn(chip.apb1enr, RCC_APB1Periph_PWR, "PWR_EnterSTANDBYMode")) {
        return;
    }
    if (interruptPending()) {
        deliverInterrupts();
        return;
    }
    enterStandbyUntilWake();
}
