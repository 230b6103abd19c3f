// The live window's keys as the device's controls: which computer key
// drives which input, kept apart from SDL's window so that a table of keys
// can be checked against a stand-in for the controls.
#pragma once

#include <stdint.h>

#include "sim/device/device_stream.h"

// The dose rates + and - step through: a 1-2-5 ladder, 0.01 to 100,000 µSv/h.
double nextDoseRateUp(double current);
double nextDoseRateDown(double current);

// Space pauses device time and resumes it; '.' lets it run to the end of
// the next measurement cycle (the display has the cycle's graph point) and
// pauses there, from a pause or from a running device. In standby no cycle
// ends: a step then stops after kStepLongest of device time.
class TimeHold {
public:
    static constexpr DeviceTime kStepLongest = 2 * kTimeUnitsPerSecond;
    void toggle();
    void step(uint32_t completedCycles);
    // Asked as device time goes on: false while it must stand still here.
    bool mayRun(uint32_t completedCycles, DeviceTime now);
    bool paused() const { return paused_; }
    bool stepping() const { return stepping_; }

private:
    bool paused_ = false, stepping_ = false;
    bool stepLimitSet_ = false;
    uint32_t stepFrom_ = 0;
    DeviceTime stepLimit_ = 0;
};

// A device key (P, M, Up, Down, Enter) reaches the device only while its
// time runs: pressed while time stands still (paused, or held by a
// debugger), the press is passed on when time runs again, if the key is
// still down then; let go before, it never reaches the device, as it would
// have lasted no device time, and the key is named as ignored until time
// runs again. A key let go while time stands still after a press the
// device has is let go at once: its press has lasted device time.
class WindowKeys {
public:
    explicit WindowKeys(DeviceControls& controls) : controls_(controls) {}
    // A computer key (an SDL keycode) went down or up; an auto-repeat is no
    // new press and is not passed here. The switch and the dose rate step
    // from the device's state now, whoever set it last.
    void key(int32_t keycode, bool down);
    // A debugger holds device time, or lets it go.
    void setHalted(bool halted);
    // The device key last pressed and let go while time stood still ("P",
    // "Enter"), or nullptr; forgotten once time runs again.
    const char* ignoredKey() const { return ignored_; }
    // The window lost the keyboard: its key releases go elsewhere now, so
    // every device key is let go.
    void focusLost();
    // Esc or the window closed: the run stops, once.
    void close();
    bool closed() const { return closed_; }
    // A device key (P, M, Up, Down, Enter) is down: while one is, the run
    // goes at 1x so that a hold lasts on the device what it lasts here.
    bool deviceKeyHeld() const { return held_ != 0; }
    TimeHold& hold() { return hold_; }

private:
    void stepDoseRate(double rate);
    bool timeStill() const { return hold_.paused() || halted_; }
    // Time runs again: the keys held meanwhile are pressed now.
    void timeRuns();

    DeviceControls& controls_;
    TimeHold hold_;
    uint32_t held_ = 0;    // one bit per computer key of the held keys' table
    uint32_t passed_ = 0;  // of those, the ones the device has as pressed
    bool halted_ = false;
    const char* ignored_ = nullptr;
    bool closed_ = false;
};
