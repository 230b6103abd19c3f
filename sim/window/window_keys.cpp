/*
 * Turns key events into calls on the device's controls, and decides when device time may run.
 * Device keys go through two bit sets, one for what is down on the computer and one for what the
 * device has been told, so that a press made while time stands still can be delivered later.
 * Whatever may set time going again ends in timeRuns, which delivers those presses. The pause and
 * step state lives in TimeHold, whose mayRun is to be asked repeatedly as time advances, since a
 * step ends only there.
 */
#include "sim/window/window_keys.h"

#include <SDL_keycode.h>

#include "sim/scenario/input_ranges.h"

namespace {

// Held as long as the computer's key is down.
struct HeldKey {
    SDL_Keycode code;
    vb::Key key;
    const char* label;  // as the window's help names it
};
const HeldKey kHeldKeys[] = {
    {SDLK_p, vb::Key::Power, "P"},         {SDLK_m, vb::Key::Menu, "M"},
    {SDLK_UP, vb::Key::Up, "Up"},          {SDLK_DOWN, vb::Key::Down, "Down"},
    {SDLK_RETURN, vb::Key::Select, "Enter"}, {SDLK_KP_ENTER, vb::Key::Select, "Enter"},
};
constexpr size_t kHeldKeyCount = sizeof kHeldKeys / sizeof kHeldKeys[0];

}  // namespace

// A rate off the ladder (an events file's or the command line's) steps to
// the nearest rung in the key's direction; past either end it stays, so
// that + never lowers a rate and - never raises one.
double nextDoseRateUp(double current)
{
    for (double r : kDoseRateLadder) {
        // The small margin keeps a rate that differs from a rung only by rounding from stepping
        // onto that same rung.
        if (r > current * (1 + 1e-9)) {
            return r;
        }
    }
    return current;
}

double nextDoseRateDown(double current)
{
    double best = current;
    for (double r : kDoseRateLadder) {
        if (r < current * (1 - 1e-9)) {
            // Relies on the ladder ascending: the last rung below the rate is the nearest. From 3,
            // with rungs 1, 2 and 5, this ends at 2.
            best = r;
        }
    }
    return best;
}

void TimeHold::toggle()
{
    if (paused_ || stepping_) {
        // Space during a step cancels the step and lets time run on, rather than pausing it.
        paused_ = stepping_ = false;
    } else {
        paused_ = true;
    }
}

void TimeHold::step(uint32_t completedCycles)
{
    if (stepping_) {
        return;  // one step at a time
    }
    paused_ = false;
    stepping_ = true;
    // The current device time is not known here, so the first mayRun after this sets the limit.
    stepLimitSet_ = false;
    stepFrom_ = completedCycles;
}

bool TimeHold::mayRun(uint32_t completedCycles, DeviceTime now)
{
    if (stepping_) {
        if (!stepLimitSet_) {
            stepLimitSet_ = true;
            stepLimit_ = now + kStepLongest;
        }
        if (completedCycles != stepFrom_ || now >= stepLimit_) {
            stepping_ = false;
            paused_ = true;
        }
    }
    return !paused_;
}

void WindowKeys::key(int32_t keycode, bool down)
{
    for (size_t i = 0; i < kHeldKeyCount; i++) {
        if (kHeldKeys[i].code != keycode) {
            continue;
        }
        uint32_t bit = 1u << i;
        if (down) {
            held_ |= bit;
            if (!timeStill()) {
                passed_ |= bit;
                controls_.setKey(kHeldKeys[i].key, true);
            }
        } else {
            held_ &= ~bit;
            if (passed_ & bit) {
                passed_ &= ~bit;
                controls_.setKey(kHeldKeys[i].key, false);
            } else {
                ignored_ = kHeldKeys[i].label;
            }
        }
        return;
    }
    // Device keys have returned above, for press and release alike; what follows acts on the press
    // alone.
    if (!down) {
        return;
    }
    switch (keycode) {
    case SDLK_s: controls_.setPowerSwitch(!controls_.powerSwitch()); break;
    case SDLK_w: controls_.wakeUp(); break;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: stepDoseRate(nextDoseRateUp(controls_.doseRate())); break;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: stepDoseRate(nextDoseRateDown(controls_.doseRate())); break;
    case SDLK_SPACE:
        hold_.toggle();
        // If the toggle has just paused, timeRuns finds time still and does nothing.
        timeRuns();
        break;
    case SDLK_PERIOD:
    case SDLK_KP_PERIOD:
        hold_.step(controls_.state().completedCycles);
        timeRuns();
        break;
    case SDLK_ESCAPE: close(); break;
    default: break;
    }
}

void WindowKeys::stepDoseRate(double rate)
{
    // Past an end of the ladder the rate comes back unchanged, and the controls are not called.
    if (rate != controls_.doseRate()) {
        controls_.setDoseRate(rate);
    }
}

void WindowKeys::setHalted(bool halted)
{
    halted_ = halted;
    // A halt beginning, or a pause still in force when it ends, makes this return at once.
    timeRuns();
}

void WindowKeys::timeRuns()
{
    if (timeStill()) {
        return;
    }
    ignored_ = nullptr;
    for (size_t i = 0; i < kHeldKeyCount; i++) {
        uint32_t bit = 1u << i;
        if ((held_ & bit) && !(passed_ & bit)) {
            passed_ |= bit;
            controls_.setKey(kHeldKeys[i].key, true);
        }
    }
}

void WindowKeys::focusLost()
{
    // With held_ cleared too, timeRuns cannot later press a key whose release went to another
    // window.
    held_ = passed_ = 0;
    for (vb::Key k : {vb::Key::Power, vb::Key::Menu, vb::Key::Up, vb::Key::Down, vb::Key::Select}) {
        controls_.setKey(k, false);
    }
}

void WindowKeys::close()
{
    if (!closed_) {
        closed_ = true;
        controls_.stop();
    }
}
