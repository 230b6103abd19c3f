// The live window's status line and title: what the device is given and how
// fast the run really goes, composed apart from SDL so that it can be
// checked as text.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/device_stream.h"

namespace frontend {

struct WindowStatus {
    DeviceTime time = 0;
    Detector detector = Detector::Random;
    double doseRate = 0;         // a random detector's, µSv/h
    uint64_t pulsesEmitted = 0;  // so far
    double speedAsked = 1;
    double speedReached = -1;    // negative: not measured yet
    bool switchOn = true;
    bool screenDark = false;
    bool sound = false;
};

// Two lines: the device time and what the detector is given; the speed,
// the power switch, and what is missing (the screen, the sound).
std::vector<std::string> statusLines(const WindowStatus& s);
std::string windowTitle(const WindowStatus& s);

}  // namespace frontend
