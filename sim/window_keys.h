// The live window's keys as the device's controls: which computer key
// drives which input, kept apart from SDL's window so that a table of keys
// can be checked against a stand-in for the controls.
#pragma once

#include <stdint.h>

#include "sim/device_stream.h"

namespace frontend {

// The dose rates + and - step through: a 1-2-5 ladder, 0.01 to 100 µSv/h.
double nextDoseRateUp(double current);
double nextDoseRateDown(double current);

class WindowKeys {
public:
    explicit WindowKeys(DeviceControls& controls) : controls_(controls) {}
    // A computer key (an SDL keycode) went down or up; an auto-repeat is no
    // new press and is not passed here. The switch and the dose rate step
    // from the device's state now, whoever set it last.
    void key(int32_t keycode, bool down);
    // The window lost the keyboard: its key releases go elsewhere now, so
    // every device key is let go.
    void focusLost();
    // Esc or the window closed: the run stops, once.
    void close();
    bool closed() const { return closed_; }

private:
    void stepDoseRate(double rate);

    DeviceControls& controls_;
    bool closed_ = false;
};

}  // namespace frontend
