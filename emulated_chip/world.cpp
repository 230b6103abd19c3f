// The board around the chip: what drives the input pins, the detector's
// pulse streams and the scenario's scheduled actions. The pulse streams
// follow the virtual board's detector: the same seed gives the same pulse
// times, and exact window counts are placed the same way.
#include <math.h>

#include <algorithm>

#include "emulated_chip/state.h"
#include "virtual_board/standby_clock.h"

namespace emu {

namespace {

constexpr Time kPulseGap = 24 * kUnitsPerBoardCycle;

// Up to this rate (a field of 10,000 uSv/h) each random pulse is an event of
// its own: the core stops there, as for any edge, and those stops decide
// which pulses come before a standby. Above it the line is low almost for
// good and stopping at every pulse would cost seconds per device second: a
// pulse that starts while the line is low makes no edge, so such pulses are
// taken ahead, up to the next thing that could act on the board, and the
// core runs on through them.
constexpr double kTakenAheadAbove = 1256000;  // pulses per second
// The furthest ahead, when nothing else falls due sooner.
constexpr Time kLongestAhead = kUnitsPerSecond / 100;

Detector& detector() { return state->world.detector; }

}  // namespace

Time nextRandomPulse(Detector& d, Time after)
{
    // 53 random bits into (0, 1], exponential by inversion, in whole
    // cycles of the board's time scale as on the virtual board.
    double u = (double((d.random() >> 11) + 1)) / 9007199254740992.0;
    double interval = -log(u) * double(vb::kCoreHz) / d.rate;
    // Beyond the board's end of time (a very small rate): none. Converting
    // a double at or beyond 2^64 to an integer is undefined.
    if (!(interval < double(vb::kNever))) {
        return kNever;
    }
    return after + std::max<vb::Cycles>(1, static_cast<vb::Cycles>(interval)) * kUnitsPerBoardCycle;
}

namespace {

// A pulse due at `start` (processed at or a few cycles after it).
void startPulse(Time start, Time width)
{
    Detector& d = detector();
    d.emitted++;
    if (d.lineLow) {
        d.riseAt = std::max(d.riseAt, start + width);
        probe(d.riseAt, vb::Probe::PulseLine, true);
        return;
    }
    d.lineLow = true;
    d.riseAt = start + width;
    probe(start, vb::Probe::PulseLine, false);
    probe(d.riseAt, vb::Probe::PulseLine, true);
    eventsChanged();
    updatePins(1);
}

void windowPulseDue()
{
    Detector& d = detector();
    Time due = d.nextWindowPulse;
    if (d.lineLow || (state->chip.exti.pr & 1u)) {
        d.nextWindowPulse = due + kPulseGap;
        return;
    }
    startPulse(d.nextWindowPulse, d.window.width);
    d.windowEmitted++;
    if (--d.windowRemaining == 0) {
        d.nextWindowPulse = kNever;
        return;
    }
    d.nextWindowPulse = vb::nextPlannedPulse(d.window, d.windowEmitted, due, kPulseGap);
}

bool earlier(const ScheduledAction& a, const ScheduledAction& b)
{
    return a.time != b.time ? a.time > b.time : a.order > b.order;
}

}  // namespace

int8_t outsideLevel(int port, int pin)
{
    const World& w = state->world;
    if (port != 1) {
        return -1;
    }
    if (pin == 0) {
        return w.detector.lineLow ? 0 : -1;
    }
    if (pin == 1) {
        return w.switchOn ? 1 : 0;
    }
    if (pin >= 5 && pin <= 9) {
        return w.keysDown[pin - 5] ? 0 : -1;
    }
    if (pin == 13) {
        // The status line, read against its bias pin PB14.
        switch (w.charger) {
        case vb::Charger::NotCharging:
            return 0;
        case vb::Charger::Finished:
            return 1;
        case vb::Charger::Charging:
            return state->chip.ports[1].driven[14] == 0 ? 0 : 1;
        }
    }
    return -1;
}

void resetDetector(Detector& d)
{
    d = Detector{};
    d.width = 25 * kUnitsPerSecond / 1000000;
    d.nextRandom = kNever;
    d.riseAt = kNever;
    d.nextWindowPulse = kNever;
}

Time detectorNextEdge()
{
    const Detector& d = detector();
    Time next = std::min(d.nextRandom, d.nextWindowPulse);
    if (d.nextListed < d.listed.size()) {
        next = std::min(next, d.listed[d.nextListed]);
    }
    return next;
}

Time detectorNextQuiet()
{
    const Detector& d = detector();
    Time next = d.riseAt;
    if (d.windowMode && d.windowRemaining > 0) {
        next = std::min(next, d.window.end);
    }
    return next;
}

void detectorTakeAhead(Time horizon)
{
    Detector& d = detector();
    if (!(d.rate > kTakenAheadAbove) || !d.lineLow) {
        return;
    }
    Time t = timeNow();
    horizon = std::min({horizon, t + kLongestAhead, d.nextWindowPulse,
                        d.nextListed < d.listed.size() ? d.listed[d.nextListed] : kNever});
    if (!(d.nextRandom < d.riseAt && d.nextRandom < horizon)) {
        return;
    }
    if (!d.aheadKept || d.aheadLast <= t) {
        // Whatever was taken before is past by now.
        d.aheadKept = true;
        d.aheadRandom = d.random;
        d.aheadNextRandom = d.nextRandom;
        d.aheadRiseAt = d.riseAt;
        d.aheadEmitted = d.emitted;
    }
    do {
        Time at = d.nextRandom;
        d.nextRandom = nextRandomPulse(d, at);
        d.emitted++;
        d.riseAt = std::max(d.riseAt, at + d.width);
        d.aheadLast = at;
    } while (d.nextRandom < d.riseAt && d.nextRandom < horizon);
    probe(d.riseAt, vb::Probe::PulseLine, true);
}

void detectorTakeBackAfter(Time t)
{
    Detector& d = detector();
    if (!d.aheadKept) {
        return;
    }
    d.aheadKept = false;
    if (d.aheadLast <= t) {
        return;
    }
    // From the first pulse taken ahead, again, up to `t`: until the last
    // one taken, nothing but these pulses moved the detector, each while
    // the line was low.
    d.random = d.aheadRandom;
    d.nextRandom = d.aheadNextRandom;
    d.riseAt = d.aheadRiseAt;
    d.emitted = d.aheadEmitted;
    while (d.nextRandom <= t) {
        Time at = d.nextRandom;
        d.nextRandom = nextRandomPulse(d, at);
        d.emitted++;
        d.riseAt = std::max(d.riseAt, at + d.width);
    }
    probe(d.riseAt, vb::Probe::PulseLine, true);
    eventsChanged();
}

void detectorProcess()
{
    Detector& d = detector();
    Time t = timeNow();
    if (d.riseAt <= t) {
        d.riseAt = kNever;
        d.lineLow = false;
        updatePins(1);
    }
    if (d.nextRandom <= t) {
        Time due = d.nextRandom;
        d.nextRandom = nextRandomPulse(d, due);
        startPulse(due, d.width);
    }
    while (d.nextListed < d.listed.size() && d.listed[d.nextListed] <= t) {
        startPulse(d.listed[d.nextListed], d.width);
        d.nextListed++;
    }
    if (d.nextWindowPulse <= t) {
        windowPulseDue();
    }
    if (d.windowMode && d.windowRemaining > 0 && t >= d.window.end) {
        fault("counting window " + std::to_string(d.windowNumber) + ": " + std::to_string(d.windowRemaining) +
              " pulses did not fit");
        d.windowRemaining = 0;
        d.nextWindowPulse = kNever;
    }
}

void detectorBeforeTick()
{
    Detector& d = detector();
    if (!d.windowMode) {
        return;
    }
    bool opens;
    if (d.hasClosedWindows) {
        // Measurement revision B's tick closes a window and opens the next
        // at once: a new count of closed windows means one opened at the
        // tick before this one.
        uint8_t closed = static_cast<uint8_t>(firmwareWord("windowsClosed", 1));
        opens = d.firstTickSeen && closed != d.windowsClosedSeen;
        d.windowsClosedSeen = closed;
        d.firstTickSeen = true;
    } else {
        // (0, 0) at a tick means the firmware opened a window since the last
        // one; the first tick after a power-on is not taken as one.
        bool fresh = firmwareWord("second", 2) == 0 && firmwareWord("subsecond", 1) == 0;
        opens = fresh && d.firstTickSeen && !d.lastTickFoundFreshWindow;
        d.firstTickSeen = true;
        d.lastTickFoundFreshWindow = fresh;
    }
    if (!opens) {
        return;
    }
    if (d.windowRemaining > 0) {
        fault("counting window " + std::to_string(d.windowNumber) + " closed early");
    }
    uint32_t count = vb::nextWindowCount(d.windowRuns, d.nextRun);
    d.nextWindow++;
    d.windowNumber = static_cast<uint32_t>(d.nextWindow);
    d.windowRemaining = count;
    d.windowEmitted = 0;
    if (count == 0) {
        d.nextWindowPulse = kNever;
        return;
    }
    d.window = vb::planWindow(timeNow(), tickPeriodUnits(), count, d.width);
    d.nextWindowPulse = d.window.start;
    eventsChanged();
}

void detectorPowerOn()
{
    Detector& d = detector();
    Time t = timeNow();
    vb::detectorAtPowerOn(d, t, kNever, [&d, t] { return nextRandomPulse(d, t); });
    d.firstTickSeen = false;
    d.lastTickFoundFreshWindow = false;
    d.windowsClosedSeen = 0;
    d.hasClosedWindows = firmwareHas("windowsClosed");
}

Time actionsNextEvent()
{
    const World& w = state->world;
    return w.actions.empty() ? kNever : w.actions.front().time;
}

void runDueActions()
{
    World& w = state->world;
    while (!w.actions.empty() && w.actions.front().time <= timeNow()) {
        std::pop_heap(w.actions.begin(), w.actions.end(), earlier);
        ScheduledAction due = std::move(w.actions.back());
        w.actions.pop_back();
        w.actingAt = due.time;
        due.action();
        w.actingAt = kNever;
    }
}

Time worldTime()
{
    Time t = state->world.actingAt;
    return t == kNever ? timeNow() : std::min(t, timeNow());
}

void scheduleAction(Time time, std::function<void()> action)
{
    World& w = state->world;
    w.actions.push_back({time, w.actionOrder++, std::move(action)});
    std::push_heap(w.actions.begin(), w.actions.end(), earlier);
    eventsChanged();
}

}  // namespace emu
