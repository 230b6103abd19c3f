// The detector's pulse line on PB0: each pulse pulls it low for the pulse
// width; overlapping pulses merge into one longer low.
//
// Pulses come from a Poisson source, from a list of times, or per counting
// window. The window source is a test instrument: it watches the firmware's
// window counters from the tick (second and subsecond, both cleared when a
// window opens; with measurement revision B, the count of windows its tick
// has closed), and places exactly the requested number of pulses between
// the first and the 98th tick of each window, where they are surely counted
// into it, whatever the loop's latency. It never emits a pulse while the
// previous one is still low or still pending, so that none merges.
#include <math.h>

#include <cmath>

#include <algorithm>
#include <stdexcept>

#include "shared.h"
#include "virtual_board/board_state.h"
#include "virtual_board/costs.h"
#include "virtual_board/standby_clock.h"

// Defined only by measurement revision B, whose tick closes the windows.
extern volatile uint8_t windowsClosed __attribute__((weak));

namespace vb::detail {

// The least time one pulse of a window count needs: the pulse handler with
// its 20-iteration click, plus a gap.
constexpr Cycles kPulseHandlerCycles =
    kInterruptEntryCycles + 3 * kBoardOpCycles + 20 * kDelayIterationCycles + kInterruptExitCycles;
constexpr Cycles kPulseGap = 24;
constexpr Cycles kTickPeriod = 320000;  // 10 ms, as the firmware programs TIM4

void resetDetector(Detector& d)
{
    d = Detector{};
    d.width = microseconds(25);
    d.nextRandom = kNever;
    d.riseAt = kNever;
    d.nextWindowPulse = kNever;
    d.nextScaledWait = 64;
}

__attribute__((noinline)) static void divideWaits(Detector& d, unsigned from)
{
    for (unsigned i = from; i < 64; i++) {
        d.waits[i] = d.scaledWaits[i] / d.rate;
    }
    d.waitsRate = d.rate;
}

// Draws the next block of waits: the random numbers first, then their
// logarithms, which then overlap one another.
__attribute__((noinline)) static void drawWaits(Detector& d)
{
    // 53 random bits into (0, 1], exponential by inversion. At most 2^53,
    // the bits convert exactly through a signed integer.
    double u[64];
    for (double& x : u) {
        x = double(int64_t((d.random() >> 11) + 1)) / 9007199254740992.0;
    }
    for (int i = 0; i < 64; i++) {
        d.scaledWaits[i] = -log(u[i]) * double(kCoreHz);
    }
    d.nextScaledWait = 0;
    divideWaits(d, 0);
}

__attribute__((noinline)) static Cycles farRandomPulse(Cycles after, double interval)
{
    // Converting a double at or beyond 2^64 to an integer is undefined.
    if (!(interval < double(kNever - after))) {
        return kNever;
    }
    return after + std::max<Cycles>(1, static_cast<Cycles>(interval));
}

// The time of the next random pulse after the one at `after`; kNever when it
// would come after the end of time (a very small rate).
static inline Cycles nextRandomPulse(Detector& d, Cycles after = now)
{
    if (d.nextScaledWait == 64) {
        drawWaits(d);
    }
    unsigned i = d.nextScaledWait++;
    if (d.rate != d.waitsRate) {
        divideWaits(d, i);
    }
    double interval = d.waits[i];
    constexpr Cycles kFar = Cycles(1) << 62;
    if (interval < double(kFar) && after < kFar) {
        // Far from the end of time: the plain conversion, same result.
        return after + std::max<Cycles>(1, static_cast<Cycles>(static_cast<int64_t>(interval)));
    }
    return farRandomPulse(after, interval);
}

Cycles detectorNextEvent()
{
    const Detector& d = world.detector;
    Cycles next = std::min(d.nextRandom, d.nextWindowPulse);
    // The end of a pulse is an event only when it can raise the interrupt;
    // otherwise whatever looks at the line next brings it up to date, and
    // it only ends a wait (detectorNextWaitEnd).
    if (chip.rtsr & EXTI_Line0) {
        next = std::min(next, d.riseAt);
    }
    if (d.nextListed < d.listed.size()) {
        next = std::min(next, d.listed[d.nextListed]);
    }
    return next;
}

void pulseLineRises()
{
    Detector& d = world.detector;
    d.riseAt = kNever;
    d.lineLow = false;
    pulseLineChanged();
}

Cycles detectorNextWaitEnd()
{
    return world.detector.riseAt > now ? world.detector.riseAt : kNever;
}

static void startPulse(Cycles width)
{
    Detector& d = world.detector;
    catchUpPulseLine();
    d.emitted++;
    if (d.lineLow) {
        Cycles before = d.riseAt;
        d.riseAt = std::max(d.riseAt, now + width);
        probe(d.riseAt, Probe::PulseLine, true);
        if (!(chip.rtsr & EXTI_Line0)) {
            waitEndMoved(before, d.riseAt);
        }
        return;
    }
    d.lineLow = true;
    d.riseAt = now + width;
    probe(now, Probe::PulseLine, false);
    probe(d.riseAt, Probe::PulseLine, true);
    if (chip.rtsr & EXTI_Line0) {
        eventMoved(kNever, d.riseAt);
    } else {
        waitEndMoved(kNever, d.riseAt);
    }
    pulseLineChanged();
}

static void windowPulseDue()
{
    Detector& d = world.detector;
    if (d.lineLow || (chip.pr & EXTI_Line0)) {
        // The previous pulse is not through yet: come back a little later.
        d.nextWindowPulse = now + kPulseGap;
        return;
    }
    startPulse(d.window.width);
    d.windowEmitted++;
    if (--d.windowRemaining == 0) {
        d.nextWindowPulse = kNever;
        return;
    }
    d.nextWindowPulse = nextPlannedPulse(d.window, d.windowEmitted, now, kPulseGap);
}

__attribute__((noinline, cold)) static void windowOverrun()
{
    Detector& d = world.detector;
    fault("counting window " + std::to_string(d.windowNumber) + ": " + std::to_string(d.windowRemaining) +
          " pulses did not fit");
    d.windowRemaining = 0;
    d.nextWindowPulse = kNever;
}

__attribute__((noinline, cold)) static void windowClosedEarly()
{
    fault("counting window " + std::to_string(world.detector.windowNumber) + " closed early");
}

// A random pulse that starts while the line is still low changes nothing
// but the time the line rises: no edge, no interrupt, no pin change. Before
// `until`, when nothing but the detector can act, such pulses are taken here
// at once, one random wait each as if one by one, rather than each through
// the clock as an event. At a saturating rate the line stays low for good
// and almost every pulse is one of these.
static void mergeRandomPulses(Detector& d, Cycles until)
{
    until = std::min({until, d.nextWindowPulse, d.nextListed < d.listed.size() ? d.listed[d.nextListed] : kNever});
    if (!d.lineLow || !(d.nextRandom < d.riseAt && d.nextRandom < until)) {
        return;
    }
    Cycles before = d.riseAt;
    do {
        Cycles at = d.nextRandom;
        d.nextRandom = nextRandomPulse(d, at);
        d.emitted++;
        d.riseAt = std::max(d.riseAt, at + d.width);
    } while (d.nextRandom < d.riseAt && d.nextRandom < until);
    probe(d.riseAt, Probe::PulseLine, true);
    if (chip.rtsr & EXTI_Line0) {
        eventMoved(before, d.riseAt);
    } else {
        waitEndMoved(before, d.riseAt);
    }
}

void detectorProcess(Cycles quietUntil)
{
    Detector& d = world.detector;
    catchUpPulseLine();
    if (d.nextRandom <= now) {
        d.nextRandom = nextRandomPulse(d);
        startPulse(d.width);
        mergeRandomPulses(d, quietUntil);
    }
    while (d.nextListed < d.listed.size() && d.listed[d.nextListed] <= now) {
        d.nextListed++;
        startPulse(d.width);
    }
    if (d.nextWindowPulse <= now) {
        windowPulseDue();
    }
    if (d.windowMode && d.windowRemaining > 0 && now >= d.window.end) {
        windowOverrun();
    }
}

void detectorBeforeTick()
{
    Detector& d = world.detector;
    if (!d.windowMode) {
        return;
    }
    bool opens;
    if (&windowsClosed != nullptr) {
        // Measurement revision B's tick closes a window and opens the next
        // at once: a new count of closed windows means one opened at the
        // tick before this one.
        uint8_t closed = windowsClosed;
        opens = chip.firstTickSeen && closed != chip.windowsClosedSeen;
        chip.windowsClosedSeen = closed;
        chip.firstTickSeen = true;
    } else {
        // (0, 0) at a tick means the firmware opened a window since the last
        // one. At power-on the counters are (0, 0) too, before any window:
        // the first tick after each power-on is not taken as one.
        bool fresh = second == 0 && subsecond == 0;
        opens = fresh && chip.firstTickSeen && !chip.lastTickFoundFreshWindow;
        chip.firstTickSeen = true;
        chip.lastTickFoundFreshWindow = fresh;
    }
    if (!opens) {
        return;
    }
    if (d.windowRemaining > 0) {
        windowClosedEarly();
    }
    uint32_t count = nextWindowCount(d.windowRuns, d.nextRun);
    d.windowNumber++;
    d.windowRemaining = count;
    d.windowEmitted = 0;
    if (count == 0) {
        d.nextWindowPulse = kNever;
        return;
    }
    d.window = planWindow(now, timerPeriod(), count, d.width);
    d.nextWindowPulse = d.window.start;
    eventsChanged();
}

void detectorPowerOn()
{
    detectorAtPowerOn(world.detector, now, kNever, [] { return nextRandomPulse(world.detector); });
}

}  // namespace vb::detail

using namespace vb::detail;

void vb::setPulseWidth(Cycles width)
{
    if (width == 0) {
        throw std::invalid_argument("pulse width must be above 0");
    }
    world.detector.width = width;
}

void vb::setPulseRate(double rate, uint64_t seed)
{
    world.detector.random.seed(seed);
    world.detector.nextScaledWait = 64;
    changePulseRate(rate);
}

void vb::changePulseRate(double rate)
{
    if (!(rate >= 0) || std::isinf(rate)) {
        throw std::invalid_argument("pulse rate must be 0 or more");
    }
    Detector& d = world.detector;
    d.rate = rate;
    d.nextRandom = rate > 0 ? nextRandomPulse(d) : kNever;
    eventsChanged();
}

void vb::addPulses(const std::vector<Cycles>& times)
{
    Detector& d = world.detector;
    std::vector<Cycles> pending(d.listed.begin() + static_cast<long>(d.nextListed), d.listed.end());
    pending.insert(pending.end(), times.begin(), times.end());
    std::sort(pending.begin(), pending.end());
    d.listed = std::move(pending);
    d.nextListed = 0;
    eventsChanged();
}

uint32_t vb::maxWindowCount()
{
    return static_cast<uint32_t>(kWindowTicks * kTickPeriod / (kPulseHandlerCycles + 2 * kPulseGap));
}

void vb::setWindowCounts(const std::vector<uint32_t>& counts)
{
    std::vector<WindowRun> runs;
    for (uint32_t count : counts) {
        if (!runs.empty() && runs.back().count == count) {
            runs.back().repeat++;
        } else {
            runs.push_back({count, 1});
        }
    }
    setWindowRuns(runs);
}

void vb::setWindowRuns(const std::vector<WindowRun>& runs)
{
    uint64_t window = 1;
    for (const WindowRun& run : runs) {
        if (run.count > maxWindowCount()) {
            throw std::invalid_argument("window " + std::to_string(window) + ": " + std::to_string(run.count) +
                                        " pulses do not fit one counting window (at most " +
                                        std::to_string(maxWindowCount()) + ")");
        }
        window += run.repeat;
    }
    Detector& d = world.detector;
    d.windowMode = true;
    d.windowRuns.clear();
    for (const WindowRun& run : runs) {
        if (run.repeat > 0) {
            d.windowRuns.push_back(run);
        }
    }
    d.nextRun = WindowRunCursor{};
}

uint32_t vb::nextWindowCount(const std::vector<WindowRun>& runs, WindowRunCursor& at)
{
    while (at.run < runs.size() && at.used >= runs[at.run].repeat) {
        at.run++;
        at.used = 0;
    }
    if (at.run == runs.size()) {
        return 0;
    }
    at.used++;
    return runs[at.run].count;
}

uint64_t vb::pulsesEmitted()
{
    return world.detector.emitted;
}
