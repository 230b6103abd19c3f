// A stand-in for the device's controls that writes down every call, one
// line each, and holds the state a device would report back.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "sim/device/device_stream.h"

// Commands append their text to `calls` in order of arrival while the getters add nothing, so a
// test can compare the whole list exactly; the public fields let it choose what the getters
// answer.
class RecordingControls : public DeviceControls {
public:
    std::vector<std::string> calls;
    bool switchOn = true;
    Detector kind = Detector::Random;
    double rate = 0.12;
    uint32_t cycles = 0;  // completed

    void setKey(vb::Key key, bool down) override
    {
        // The key's numeric value is the index, so this order must follow vb::Key.
        static const char* const names[] = {"power", "menu", "up", "down", "select"};
        calls.push_back(std::string(down ? "press " : "release ") + names[static_cast<int>(key)]);
    }
    void setPowerSwitch(bool on) override
    {
        switchOn = on;
        calls.push_back(on ? "switch on" : "switch off");
    }
    bool powerSwitch() const override { return switchOn; }
    void wakeUp() override { calls.push_back("wake"); }
    bool setDoseRate(double microsievertsPerHour) override
    {
        char text[40];
        // %g drops trailing zeros: 20.0 is logged as "dose rate 20", 0.12 as "dose rate 0.12".
        snprintf(text, sizeof text, "dose rate %g", microsievertsPerHour);
        calls.push_back(text);
        // A refused request is already logged by now, but leaves `rate` unchanged.
        if (kind != Detector::Random) {
            return false;
        }
        rate = microsievertsPerHour;
        return true;
    }
    Detector detector() const override { return kind; }
    // `rate` survives a change of `kind` and shows again once that is back to Random.
    double doseRate() const override { return kind == Detector::Random ? rate : 0; }
    uint64_t pulsesEmitted() const override { return 0; }
    DeviceState state() const override
    {
        DeviceState d;
        d.completedCycles = cycles;
        return d;
    }
    void stop() override { calls.push_back("stop"); }
};
