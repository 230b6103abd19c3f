// The live window's status line and title: what the device is given and how
// fast the run really goes, composed apart from SDL so that it can be
// checked as text.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/device/device_stream.h"

struct WindowStatus {
    DeviceTime time = 0;
    Detector detector = Detector::Random;
    double doseRate = 0;         // a random detector's, µSv/h
    bool detectorSilent = false;  // above the field where it gives no pulses
    uint64_t pulsesEmitted = 0;  // so far
    double speedAsked = 1;
    double speedReached = -1;    // negative: not measured yet
    bool switchOn = true;
    bool sound = false;
    // What holds device time: Space (or '.' at its cycle's end), a debugger.
    bool paused = false;
    bool stepping = false;  // '.': running to the end of the next cycle
    bool halted = false;
    bool keyHeld = false;   // a device key is down: the run goes at 1x
    // A device key pressed and let go while time stood still, which the
    // device never had ("P"), or nullptr.
    const char* ignoredKey = nullptr;
    // The firmware's own state, read from its memory once it has begun
    // (before its first instruction its memory holds nothing of it yet).
    bool started = true;
    bool muted = false;
    bool screenOff = false;
    bool standby = false;
};

// Two lines: the device time and its states (paused, halted, not started,
// standby, screen off, muted); what the detector is given, the speed, the power
// switch, and whether there is sound.
std::vector<std::string> statusLines(const WindowStatus& s);
// "paused  muted", or "running": the states of the first line.
std::string statesText(const WindowStatus& s);
std::string windowTitle(const WindowStatus& s);
