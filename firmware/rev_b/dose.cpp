// Dose rate and alarms of measurement revision B: windows of exactly one
// second, the input's dead time undone, an overload shown as such.
#include "measure/dose.h"

#include <float.h>
#include <math.h>

#include "display/commands.h"
#include "display/link.h"
#include "power/beeper.h"
#include "rev_b/calibration.h"
#include "rev_b/commands.h"
#include "rev_b/dead_time.h"
#include "rev_b/estimate.h"
#include "rev_b/windows.h"
#include "shared.h"

static_assert(FLT_EVAL_METHOD == 0, "float and double must be evaluated in their own precision");

uint16_t cps = 0;
uint16_t sigma = 0;
float emaCPS = 0;
float oldEmaCPS = 0;
float emaCPSMin = 0;
float oldEmaCPSMin = 0;
float doseRate = 0;
float doseRateMin = 0;
float integDose = 0;

float emaBusy = 0;
float emaBusyMin = 0;
float detectorCPS = 0;
double doseSum = 0;
bool isOverload = false;
bool isOverloadMin = false;
uint8_t takenSeconds = 0;

// This window's rate taken, the slow average before it, and its length.
static double takenRate = 0;
static double meanBefore = 0;
static double windowSeconds = 0;
static bool isAveraging = false;  // the averages hold at least one window
static bool isMeanBefore = false; // this window has an average before it

constexpr double rangeTopCPS = rangeTopMicrosievertPerHour * countsPerMicrosievertPerHour;
// Far above the range: what "held low for good" stands for.
constexpr double saturatedCPS = 1.0 / pulseWidthSeconds * 1000.0;
// A busy fraction this far from its fast average means the field changed
// across the input's peak: the averages start again from this window.
constexpr double busyJump = 0.25;

// From averages: the branch whose busy fraction is nearer the one found.
static double averagedRate(double taken, double busy)
{
    double below, above;
    detectorRates(taken, saturatedCPS, &below, &above);
    return busy - busyAt(taken, below) <= busyAt(taken, above) - busy ? below : above;
}

// From one window, for the overload decision: the upper branch as soon as
// the line was low clearly more often than the lower one explains (five
// standard deviations of the window's samples and a tenth more). A window
// the field rose in for more than about a tenth then counts as the field it
// rose to; where the upper branch lies above the range (below about
// 50 uSv/h) a window takes it falsely less than once in 1,000 years, and a
// wrong choice near the peak still gives a rate well inside the range.
static double windowRate(double taken, const tWindow& w)
{
    double below, above;
    detectorRates(taken, saturatedCPS, &below, &above);
    double busy = (double)w.lowTicks / w.ticks;
    double expected = busyAt(taken, below);
    double spread = sqrt(expected * (1.0 - expected) / w.ticks);
    return busy > expected + 5.0 * spread + 0.1 ? above : below;
}

void estimateDoseRate(void)
{
    tWindow w = takeWindow();
    takenSeconds = w.seconds;
    // Seconds of the crystal: a tick lasts tickTimerCycles of the timer clock,
    // a second secondTimerCycles of it.
    windowSeconds = (double)w.ticks * tickTimerCycles / secondTimerCycles;
    takenRate = w.pulses / windowSeconds;
    double busy = (double)w.lowTicks / w.ticks;
    cps = takenRate >= 65535.0 ? 65535 : (uint16_t)takenRate;
    sigma = (uint16_t)sqrt((double)cps);
    meanBefore = oldEmaCPSMin;
    isMeanBefore = isAveraging;

    bool isJump = busy - emaBusy > busyJump || emaBusy - busy > busyJump;
    if (!isAveraging || isJump) {
        emaCPS = (float)takenRate;
        emaCPSMin = (float)takenRate;
        emaBusy = (float)busy;
        emaBusyMin = (float)busy;
    } else {
        emaCPS = (float)(0.3 * takenRate + 0.7 * oldEmaCPS);
        emaCPSMin = (float)(0.03 * takenRate + 0.97 * oldEmaCPSMin);
        emaBusy = (float)(0.3 * busy + 0.7 * emaBusy);
        emaBusyMin = (float)(0.03 * busy + 0.97 * emaBusyMin);
    }
    oldEmaCPS = emaCPS;
    oldEmaCPSMin = emaCPSMin;

    double fast = averagedRate(emaCPS, emaBusy);
    double slow = averagedRate(emaCPSMin, emaBusyMin);
    // One window held low at every tick, or one far above the range, is an
    // overload now, whatever the averages still remember.
    isOverload = w.lowTicks == w.ticks || windowRate(takenRate, w) > rangeTopCPS || fast > rangeTopCPS;
    isOverloadMin = isOverload || slow > rangeTopCPS;
    detectorCPS = isOverload ? (float)rangeTopCPS : (float)fast;
    doseRate = isOverload ? (float)rangeTopMicrosievertPerHour : (float)(fast / countsPerMicrosievertPerHour);
    doseRateMin =
        isOverloadMin ? (float)rangeTopMicrosievertPerHour : (float)(slow / countsPerMicrosievertPerHour);
    isAveraging = true;
}

void accumulateDose(void)
{
    // In double, so that a day's dose is not worn away by rounding each
    // second's share; an overload adds the range's top, a lower bound.
    // Nothing is added on the reset oscillator, where the rate is not
    // trusted: the field shows XTAL instead.
    if (isClockFault) {
        return;
    }
    doseSum = doseSum + doseRate * windowSeconds / 3600.0;
    integDose = (float)doseSum;
}

static void drawAlarm(char* buffer, bool fired, bool isLevel)
{
    if (isLevel && isOverload) {
        sendWhole(buffer, cmdAlarmOverload, sizeof(cmdAlarmOverload) - 1);
    } else if (fired) {
        sendWhole(buffer, cmdAlarmLabel, 47);
    } else {
        sendWhole(buffer, cmdAlarmBlank, 42);
    }
}

void checkAlarms(char* buffer)
{
    // A window's count far above what the slow average led to expect; not
    // in the first window, which has nothing before it.
    bool rateJump = isMeanBefore && takenRate >= meanBefore + jumpSigmas * sqrt(meanBefore) + jumpOffset;
    if (rateJump) {
        beep(20);
    }
    drawAlarm(buffer, rateJump, false);

    bool firstLevel = isOverload || doseRate > 0.3;
    if (firstLevel) {
        beep(100);
    }
    drawAlarm(buffer, firstLevel, true);

    bool secondLevel = isOverload || doseRate > 1.2;
    if (secondLevel) {
        beep(100);
    }
    drawAlarm(buffer, secondLevel, true);
}
