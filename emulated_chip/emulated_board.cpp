// The emulated board's run loop (power-on, events, interrupts, WFI and
// Standby) and its scenario and recording interface.
#include "emulated_chip/emulated_board.h"

#include <math.h>

#include <stdexcept>

#include "emulated_chip/chip_debugger.h"
#include "emulated_chip/core.h"
#include "emulated_chip/elf_image.h"
#include "emulated_chip/going_back.h"
#include "emulated_chip/history.h"
#include "emulated_chip/peripheral_map.h"
#include "emulated_chip/state.h"
#include "virtual_board/standby_clock.h"

namespace emu {

// Null until load() or resetWithoutImage() points it at the one State below; the scenario calls
// here dereference it without a test, so one of those two has to come first.
State* state = nullptr;

namespace {

State theState;

// Thrown to leave the run loop from any depth, such as a sleep inside a WFI, and caught in
// runToTheEnd(). StopRun and Idle end the run; Reset, DebuggerReset and Restored start the loop
// again in the matching way.
struct StopRun {};
struct Reset {};
struct Idle {};
struct DebuggerReset {};
struct Restored {};  // a snapshot was restored: the run goes on from it

// How the next pass of runFromPowerOn() begins. Restored does no reset at all, since the snapshot
// has already put the state in place.
enum class Start { PowerCycle, DebuggerReset, Restored };

// Not owned. It becomes null on a detach, a kill and the end of a run, so code that goes on after
// a hold has to test it again.
ChipDebugger* debugger = nullptr;
bool holdAtStart = false;  // before the next first instruction
bool debugStepping = false;

// The Chip is replaced first and the register reset values are put in after; the other way round
// they would be wiped.
void resetChip()
{
    state->chip = Chip{};
    resetRegisters();
    eventsChanged();
}

void powerOn()
{
    // Read before resetChip(), which clears the flag along with the rest of the chip.
    bool afterStandby = state->chip.inStandby;
    resetChip();
    if (afterStandby) {
        state->chip.pwr.csr |= 1u << 1;  // SBF: a standby exit keeps it until CSBF
    }
    coreReset();
    detectorPowerOn();
    state->record.decoder = vb::LinkFraming{};
    state->record.powerOns++;
    state->loopPasses = 0;
    state->instructionsAtReset = state->instructions;
}

// The chip reset by a debugger: the board and its scenario go on.
void debuggerReset()
{
    // Unlike powerOn(), this neither restarts the detector nor counts a power-on, and it sets no
    // standby flag.
    resetChip();
    coreReset();
    state->record.decoder = vb::LinkFraming{};
    state->loopPasses = 0;
    state->instructionsAtReset = state->instructions;
    holdAtStart = true;
}

// The two flags travel with the history's snapshots, so that a restored run holds and steps as it
// did at that point.
DebugFlags debugFlags() { return {holdAtStart, debugStepping}; }

void setDebugFlags(const DebugFlags& f)
{
    holdAtStart = f.holdAtStart;
    debugStepping = f.stepping;
}

// The chip held; what the debugger says then. Going back restores a
// snapshot (Restored is thrown) or, with nothing before, holds again at
// the history's start.
Release holdOrGoBack(Hold why)
{
    // Leaves in one of three ways: it returns an answer that goes forward, it throws Restored once
    // a snapshot is in place, or it asks again with HistoryStart as the reason. DFSR bits are
    // added and not replaced, so the reasons of earlier holds stay set until something else clears
    // them.
    for (;;) {
        // DFSR says why, as the core's debug logic sets it.
        state->chip.scb.dfsr |= why.why == Hold::Why::Breakpoint   ? 2u
                                : why.why == Hold::Why::Watchpoint ? 4u
                                : why.why == Hold::Why::Fault      ? 0u
                                                                   : 1u;
        historyReached(timeNow());
        Release r = debugger->hold(why);
        if (r != Release::StepBack && r != Release::RunBack) {
            return r;
        }
        DebugFlags flags{};
        if (historyKept() && goBackBegin(r == Release::StepBack ? GoBack::Step : GoBack::ToStop, timeNow(), flags)) {
            setDebugFlags(flags);
            // The state now belongs to another moment, so the callers' half-done pass must not go
            // on; the exception unwinds all of it.
            throw Restored{};
        }
        why = {Hold::Why::HistoryStart};
    }
}

// Puts the debugger's answer into effect. Stepping is set anew on each answer that lets the core
// go on, so a step lasts until the next hold only.
void holdFor(const Hold& why)
{
    switch (holdOrGoBack(why)) {
    case Release::Run:
    // The two backward answers are dealt with in holdOrGoBack() and do not come out of it; they
    // are listed to complete the switch.
    case Release::StepBack:
    case Release::RunBack:
        debugStepping = false;
        coreStepOne(false);
        return;
    case Release::Step:
        debugStepping = true;
        coreStepOne(true);
        return;
    case Release::Detach:
        debugStepping = false;
        coreStepOne(false);
        debugger = nullptr;
        return;
    case Release::Reset:
        throw DebuggerReset{};
    case Release::Kill:
        debugger = nullptr;
        throw StopRun{};
    }
}

// Going back, at a replayed boundary (a snapshot may be taken there, the
// top of the run loop) or at a breakpoint's stop: on with the pass, or the
// chip arrived and held as the debugger asked.
void goOnBack(const BackNext& next, bool atBoundary = true)
{
    switch (next.what) {
    case BackNext::What::Replay:
        // At a WFI or a breakpoint's stop the loop is in the middle of a pass. A snapshot taken
        // there would resume at the top of the loop with the rest of the pass lost.
        if (atBoundary) {
            historyAtBoundary(debugFlags(), true);
        }
        debugStepping = goBackSteps();
        coreStepOne(debugStepping);
        return;
    case BackNext::What::Restart:
        throw Restored{};
    case BackNext::What::Arrive:
        // As at a breakpoint served: resumed here, it does not fire again.
        coreHeldHere();
        // Stepping is ended before the hold, whose answer then decides it afresh.
        debugStepping = false;
        coreStepOne(false);
        holdFor(next.hold);
        return;
    }
}

// Between two slices of the run (and of its sleep): the first instruction
// to come, a step done, or a stop asked for (also in a step that sleeps: a
// step over a WFI is done only once an interrupt has woken the core).
void debugBoundary(bool asleep = false)
{
    if (!debugger) {
        return;
    }
    if (goingBack()) {
        DebugFlags flags = debugFlags();
        if (asleep) {
            // Asleep, a pass only ends (a step over the sleep goes on as it is).
            if (goBackAsleep(flags).what == BackNext::What::Restart) {
                // The flags that came back through the reference are stored before the throw, or
                // the restored run would go on with those of the run it left.
                setDebugFlags(flags);
                throw Restored{};
            }
        } else if (!goBackSteps() || coreStepDone()) {
            // Reached when the replay runs freely or its step is complete; a step still under way
            // is left alone.
            BackNext next = goBackAtBoundary(coreRegisterValue(15), flags);
            setDebugFlags(flags);
            goOnBack(next);
        }
        return;
    }
    // One hold at most for each boundary, in this order: the start, a finished step, a stop
    // request. The start flag is cleared before holding, because holdFor() may leave by an
    // exception.
    if (holdAtStart) {
        holdAtStart = false;
        holdFor({Hold::Why::Start});
    } else if (debugStepping && !asleep && coreStepDone()) {
        holdFor({Hold::Why::Step});
    } else if (debugger->stopRequested()) {
        holdFor({Hold::Why::Interrupted});
    }
    // Asked again because the hold above may have detached the debugger. No snapshot is taken
    // asleep, since a restored run resumes at the top of the loop and not inside a sleep.
    if (!asleep && debugger) {
        historyAtBoundary(debugFlags(), false);
    }
}

// Does what has fallen due at the present time, in a fixed order: the stop time, the scenario's
// actions, the progress report, then the chip's own sources. At the stop time itself nothing more
// is carried out.
void processDue()
{
    World& w = state->world;
    Time t = timeNow();
    if (t >= w.stopTime) {
        throw StopRun{};
    }
    runDueActions();
    if (w.nextProgress <= t) {
        // Counted from now and not from when the report was due, so a late one does not bring a
        // burst: with an interval of 100, a report due at 100 but seen at 130 puts the next at
        // 230.
        w.nextProgress = t + w.progressInterval;
        if (w.progress && outputIsNew()) {
            w.progress(toBoardCycles(t));
        }
        // Looked at again because the listener may have called requestStop(), which sets the stop
        // time to now.
        if (t >= w.stopTime) {
            throw StopRun{};
        }
    }
    // In Standby the peripherals are off, so only the scenario and the reports go on.
    if (state->chip.inStandby) {
        return;
    }
    processDueSources();
}

// Time passes with the core asleep up to the next event.
void sleepToNextEvent()
{
    Time next = nextWakeEvent();
    if (next == kNever) {
        throw Idle{};
    }
    // An event already overdue leaves the clock where it is; time never runs backwards here.
    state->clock = std::max(state->clock, next);
}

// Standby: the chip is off; only a rising edge on an armed wake-up pin ends
// it, as a reset.
void standby()
{
    // Nothing sees the detector from now on: the pulses up to now are
    // emitted, none of the standby's.
    detectorTakeAhead(state->clock + 1);
    detectorTakeBackAfter(state->clock);
    state->record.standbyEntries++;
    // Read once: no instruction runs in Standby that could change the enable bit.
    bool armed = (state->chip.pwr.csr & (1u << 8)) != 0;
    // Set before the pins are updated, so that they are worked out for a chip that is off. It
    // stays set through the Reset exception, and powerOn() learns from it that this was a standby
    // exit.
    state->chip.inStandby = true;
    eventsChanged();
    updateAllPins();
    probe(state->clock, vb::Probe::Standby, true);
    World& w = state->world;
    // An edge from before this point does not count. From here on wakeUp() sets the flag,
    // typically from an action that processDue() runs below.
    w.wakePending = false;
    for (;;) {
        if (armed && w.wakePending) {
            probe(state->clock, vb::Probe::Standby, false);
            throw Reset{};
        }
        // The next stop is bounded by the run's stop time, the scenario's next action and the
        // point that going back aims for, besides the progress reports. With none of these to come
        // the chip could never wake, and the run ends as idle.
        vb::StandbyRun<Time> run{state->clock, w.stopTime, std::min(actionsNextEvent(), goBackStopTime()), kNever,
                                 w.progress && w.live, w.progressInterval};
        Time next = vb::nextStandbyStop(run, w.nextProgress);
        if (next == kNever) {
            throw Idle{};
        }
        state->clock = std::max(state->clock, next);
        processDue();
        debugBoundary(true);
    }
}

// Steps past the WFI first, so that the core goes on after it when woken. Then it sleeps from
// event to event until an interrupt can wake the core.
void waitForInterrupt()
{
    // A pending interrupt makes WFI fall through at once.
    coreSkipInstruction();
    if (coreWakeUpPending()) {
        return;
    }
    // Standby needs both SLEEPDEEP in SCR and PDDS (bit 1) in PWR CR. With SLEEPDEEP alone the
    // chip sleeps in the loop below.
    bool deep = (state->chip.scb.scr & 4u) != 0;
    if (deep && (state->chip.pwr.cr & 2u)) {
        // Does not return: its loop ends only by an exception, so the ordinary sleep below is not
        // entered from here.
        standby();
    }
    while (!coreWakeUpPending()) {
        sleepToNextEvent();
        processDue();
        debugBoundary(true);
    }
}

// The loop has no normal exit; each end of it is an exception that runToTheEnd() turns into a
// result or a new start.
vb::RunEnd runFromPowerOn(Start how)
{
    if (how == Start::PowerCycle) {
        powerOn();
    } else if (how == Start::DebuggerReset) {
        debuggerReset();
    }
    // A snapshot is taken at the boundary below, once its work is done.
    bool restored = how == Start::Restored;
    if (restored) {
        goOnBack(goBackRestored());
    }
    for (;;) {
        // A snapshot is taken in debugBoundary(), after the due work and the interrupts of that
        // pass, so the first pass after a restore skips them or they would be done twice. They
        // also wait while a precise leg is unfinished.
        if (!restored && !corePreciseLegPending()) {
            processDue();
            coreTakeInterrupts();
            debugBoundary();
        }
        restored = false;
        // The due work above may have recorded a fatal fault; the core must not run on after it.
        if (state->record.fatal) {
            throw StopRun{};
        }
        CoreStop stop = coreRun();
        WatchHit hit;
        // Seen once the core is at an instruction boundary of its own.
        if (debugger && !corePreciseLegPending() && coreTakeWatchHit(hit)) {
            Hold h{Hold::Why::Watchpoint, hit.kind, hit.address};
            if (goingBack()) {
                // While going back the hit is only passed on to the search, without a hold.
                goBackWatchHit(h);
            } else {
                holdFor(h);
            }
        }
        switch (stop) {
        case CoreStop::Fatal:
            throw StopRun{};
        case CoreStop::Wfi:
            if (goingBack()) {
                // Running freely, the core goes to sleep from the WFI with no
                // boundary of the loop's: a replay to it holds here.
                goOnBack(goBackAtSleep(), false);
            }
            waitForInterrupt();
            break;
        case CoreStop::Breakpoint:
            // The actions set at this address run before the debugger is considered. The program
            // counter is read after them, so a breakpoint counts only if the core is still at one.
            coreRunBreakpoint();
            if (debugger && coreIsDebugBreakpoint(coreRegisterValue(15))) {
                if (goingBack()) {
                    goOnBack(goBackBreakpoint(), false);
                } else {
                    holdFor({Hold::Why::Breakpoint});
                }
            }
            break;
        case CoreStop::Event:
            break;
        }
    }
}

}  // namespace

void resetWithoutImage()
{
    state = &theState;
    reset();
}

// The state pointer is set before the image is loaded, and reset() comes last so that the chip
// starts from the loaded image.
void load(const std::string& elfPath)
{
    state = &theState;
    coreLoad(elfPath);
    reset();
}

// Brings the board back to its defaults: a charged battery, the switch on, no stop time. The World
// and the Record are replaced whole, so scheduled actions, the listeners and every scenario
// setting kept there are gone, and have to be given after this call. The choices made by
// setLoopSkipping() are not touched.
void reset()
{
    coreClearHooks();
    state->clock = 0;
    Record fresh{};
    state->record = std::move(fresh);
    state->world = World{};
    World& w = state->world;
    w.switchOn = true;
    w.batteryMillivolts = 3900;
    w.charger = vb::Charger::NotCharging;
    w.stopTime = kNever;
    w.nextProgress = kNever;
    resetDetector(w.detector);
    state->edgesOn = true;
    state->transfersOn = true;
    state->wireOn = true;
    state->tick = HandlerStats{};
    state->pulse = HandlerStats{};
    // The largest time, so that the first measured pass becomes the minimum.
    state->loopPassMin = kNever;
    state->loopPassMax = 0;
    state->delaySkips = state->pollSkips = state->instructions = state->instructionsAtReset = 0;
    state->nestedEntries = 0;
    resetChip();
    historyForget();
}

void setCrystal(Crystal crystal) { state->world.crystal = crystal; }

void stopAt(vb::Cycles t)
{
    state->world.stopTime = fromBoardCycles(t);
    eventsChanged();
}

void stopAfterCycles(uint32_t n) { state->world.stopAfterCycles = n; }

void at(vb::Cycles t, std::function<void()> action) { scheduleAction(fromBoardCycles(t), std::move(action)); }

void setKey(vb::Key key, bool down)
{
    state->world.keysDown[static_cast<int>(key)] = down;
    // The probe is found by adding the key's number to PowerKey, so the key probes must follow one
    // another in the order of vb::Key. The level is inverted: a key held down reads low.
    probe(worldTime(), static_cast<vb::Probe>(static_cast<int>(vb::Probe::PowerKey) + static_cast<int>(key)), !down);
    updateAllPins();
}

void setPowerSwitch(bool on)
{
    state->world.switchOn = on;
    updateAllPins();
}

// An edge outside Standby is dropped and not remembered for the next one.
void wakeUp()
{
    if (state->chip.inStandby) {
        state->world.wakePending = true;
    }
}

void setBatteryMillivolts(uint16_t millivolts) { state->world.batteryMillivolts = millivolts; }

void setCharger(vb::Charger c)
{
    state->world.charger = c;
    updateAllPins();
}

void setPulseWidth(vb::Cycles width)
{
    if (width == 0) {
        throw std::invalid_argument("pulse width must be above 0");
    }
    // Pulses can be prepared ahead of the present time. Those after now are taken back before the
    // width changes, so that they are made again with the new one; the other detector settings do
    // the same.
    detectorTakeBackAfter(timeNow());
    state->world.detector.width = fromBoardCycles(width);
}

void setPulseRate(double rate, uint64_t seed)
{
    detectorTakeBackAfter(timeNow());
    // Seeded before the rate is set, because setting the rate draws the first random pulse from
    // this generator. The same seed and rate at the same time give the same pulses.
    state->world.detector.random.seed(seed);
    changePulseRate(rate);
}

void changePulseRate(double rate)
{
    // Written as a negated comparison so that NaN is refused as well; infinity needs its own test.
    if (!(rate >= 0) || std::isinf(rate)) {
        throw std::invalid_argument("pulse rate must be 0 or more");
    }
    detectorTakeBackAfter(worldTime());
    Detector& d = state->world.detector;
    d.rate = rate;
    d.nextRandom = rate > 0 ? nextRandomPulse(d, worldTime()) : kNever;
    eventsChanged();
}

// Joins the new times with the listed ones not yet used, and sorts them because the list is taken
// in order from nextListed. With 10, 20 and 30 listed and 10 used, adding 25 leaves 20, 25, 30 and
// starts again at index 0.
void addPulses(const std::vector<vb::Cycles>& times)
{
    detectorTakeBackAfter(timeNow());
    Detector& d = state->world.detector;
    std::vector<Time> pending(d.listed.begin() + static_cast<long>(d.nextListed), d.listed.end());
    for (vb::Cycles t : times) {
        pending.push_back(fromBoardCycles(t));
    }
    std::sort(pending.begin(), pending.end());
    d.listed = std::move(pending);
    d.nextListed = 0;
    eventsChanged();
}

// Each count becomes a run of one window: 5, 5, 7 gives three runs and equal neighbours are not
// merged.
void setWindowCounts(const std::vector<uint32_t>& counts)
{
    std::vector<vb::WindowRun> runs;
    for (uint32_t c : counts) {
        runs.push_back({c, 1});
    }
    emu::setWindowRuns(runs);
}

void setWindowRuns(const std::vector<vb::WindowRun>& runs)
{
    // All runs are checked before the detector is touched, so a refused list leaves the earlier
    // setting in force.
    for (const vb::WindowRun& r : runs) {
        if (r.count > vb::maxWindowCount()) {
            throw std::invalid_argument(std::to_string(r.count) + " pulses do not fit one counting window");
        }
    }
    Detector& d = state->world.detector;
    d.windowMode = true;
    d.windowRuns = runs;
    d.nextRun = vb::WindowRunCursor{};
    d.nextWindow = 0;
}

void recordEdges(bool on) { state->edgesOn = on; }
void keepTransfers(bool on) { state->transfersOn = on; }
void keepWire(bool on) { state->wireOn = on; }
void onPinChange(std::function<void(const vb::Edge&)> l) { state->record.pinListener = std::move(l); }
void onProbe(std::function<void(vb::Cycles, vb::Probe, bool)> l) { state->record.probeListener = std::move(l); }

void probe(Time t, vb::Probe p, bool level)
{
    if (state->record.probeListener && outputIsNew()) {
        state->record.probeListener(toBoardCycles(t), p, level);
    }
}
void onTransfer(std::function<void(const vb::Transfer&)> l) { state->record.transferListener = std::move(l); }
void onWireByte(std::function<void(vb::Cycles, uint8_t)> l) { state->record.byteListener = std::move(l); }

void onProgress(vb::Cycles interval, std::function<void(vb::Cycles)> listener, bool live)
{
    state->world.live = live;
    // With an interval of 0 the next report would be due at once, over and over.
    if (interval == 0) {
        throw std::invalid_argument("progress interval must be above 0");
    }
    state->world.progressInterval = fromBoardCycles(interval);
    state->world.nextProgress = timeNow() + state->world.progressInterval;
    state->world.progress = std::move(listener);
    eventsChanged();
}

// Takes effect at the next processDue(), which finds the stop time reached; the caller itself is
// not interrupted.
void requestStop()
{
    state->world.stopTime = timeNow();
    eventsChanged();
}

// A null pointer detaches. Otherwise the run holds before its next instruction, and history is
// kept only if asked for.
void attachDebugger(ChipDebugger* d, bool keepHistory)
{
    debugger = d;
    holdAtStart = d != nullptr;
    debugStepping = false;
    goBackCancel();
    historyKeep(d != nullptr && keepHistory);
}

bool chipInItsPast() { return historyInThePast(); }
std::string chipWhereHeld() { return historyWhereHeld(); }

// After a change by hand, replaying from an older snapshot would no longer lead to the present
// state, so the history is dropped.
void chipChangedByDebugger()
{
    if (historyKept()) {
        historyForget();
    }
}

std::string chipHistoryFigures() { return historyFigures(); }

namespace {

vb::RunEnd runToTheEnd()
{
    Start how = Start::PowerCycle;
    for (;;) {
        // Two nested tries, because the StopRun handler may itself throw: a debugger looking at a
        // fatal fault can go back, which throws Restored. A handler's exception is not caught by
        // the other handlers of the same try, so those stand one level out.
        try {
            try {
                return runFromPowerOn(how);
            } catch (const StopRun&) {
                if (debugger && state->record.fatal) {
                    // Held where it failed, for a look (or to go back from);
                    // whatever else comes next, the run ends.
                    Release r = holdOrGoBack({Hold::Why::Fault});
                    if (r == Release::Kill || r == Release::Detach) {
                        debugger = nullptr;
                    }
                }
                return vb::RunEnd::Stopped;
            }
        } catch (const Reset&) {
            how = Start::PowerCycle;
        } catch (const DebuggerReset&) {
            how = Start::DebuggerReset;
        } catch (const Restored&) {
            how = Start::Restored;
        } catch (const Idle&) {
            return vb::RunEnd::NothingToWake;
        }
    }
}

}  // namespace

// Starts with a power-on and keeps the scenario given before it. A debugger still attached at the
// end is told so; one that detached or killed the run is not, as the pointer is null by then.
vb::RunEnd run()
{
    vb::RunEnd end = runToTheEnd();
    if (debugger) {
        debugger->runEnded();
        debugger = nullptr;
    }
    goBackCancel();
    historyKeep(false);
    coreStepOne(false);
    debugStepping = false;
    return end;
}

vb::Cycles now() { return toBoardCycles(timeNow()); }
const std::vector<vb::Transfer>& transfers() { return state->record.transfers; }
const std::vector<vb::Edge>& edges() { return state->record.edges; }
const std::vector<uint8_t>& wire() { return state->record.wire; }
uint32_t completedCycles() { return state->record.completedCycles; }
uint32_t powerOns() { return state->record.powerOns; }
// The second comparison is false between a reset and the first instruction counted after it, even
// when earlier power-ons ran code.
bool startedSinceReset() { return state->record.powerOns > 0 && state->instructions > state->instructionsAtReset; }
uint32_t standbyEntries() { return state->record.standbyEntries; }
uint64_t pulsesEmitted() { return state->world.detector.emitted; }
uint64_t pulsesCounted() { return state->record.pulsesCounted; }
const std::vector<std::string>& faults() { return state->record.faults; }

void setLoopSkipping(bool delayLoop, bool pollLoops)
{
    state->skipDelay = delayLoop;
    state->skipPolls = pollLoops;
}

void atAddress(uint32_t address, std::function<void()> action) { coreAtAddress(address, std::move(action)); }

// The range searched is the function's symbol address up to its size, so a function whose size is
// unknown gives an empty range.
std::vector<uint32_t> storesTo(const std::string& function, const std::string& variable)
{
    uint32_t start = coreImage().address(function);
    return coreStoresTo(start, start + coreImage().size(function), coreImage().address(variable));
}

void raiseTimerUpdate()
{
    // Bit 0 is the update flag; setting it directly stands for a timer overflow without time
    // passing.
    state->chip.tim4.sr |= 1u;
    eventsChanged();
}

void writeRegister(uint32_t address, uint32_t value) { coreWriteRegister(address, value); }
uint32_t readRegisterDirect(uint32_t address) { return coreReadRegister(address); }
uint32_t coreRegister(int n) { return coreRegisterValue(n); }
void setCoreRegister(int n, uint32_t value) { coreSetRegisterValue(n, value); }
uint32_t symbolAddress(const std::string& name) { return coreImage().address(name); }
uint32_t symbolSize(const std::string& name) { return coreImage().size(name); }
uint32_t readMemory(uint32_t address, unsigned size) { return coreReadMemory(address, size); }
void writeMemory(uint32_t address, unsigned size, uint32_t value) { coreWriteMemory(address, size, value); }

Figures figures()
{
    Figures f;
    f.stackBlockBytes = coreStackBlock();
    f.stackHighWaterBytes = coreStackHighWater();
    f.tick = {state->tick.runs, state->tick.minCycles, state->tick.maxCycles};
    f.pulse = {state->pulse.runs, state->pulse.minCycles, state->pulse.maxCycles};
    f.loopPasses = state->loopPasses;
    f.nestedEntries = state->nestedEntries;
    // The loop pass times are given only from the second pass on; before that they keep their
    // defaults. They are converted from device time units, 32768000 of which make one millisecond.
    if (state->loopPasses > 1) {
        f.loopPassMinMs = double(state->loopPassMin) * 1000.0 / double(kUnitsPerSecond);
        f.loopPassMaxMs = double(state->loopPassMax) * 1000.0 / double(kUnitsPerSecond);
    }
    f.instructions = state->instructions;
    f.delayLoopsSkipped = state->delaySkips;
    f.pollLoopsSkipped = state->pollSkips;
    return f;
}

}  // namespace emu
