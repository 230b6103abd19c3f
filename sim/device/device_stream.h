// What the simulator's front ends (display, screenshots, window, sound) see
// of a running device, whatever runs it: bytes arriving on the display link,
// the beeper and display-rail pins, and device time passing. A backend (the
// virtual board, or an emulated chip running the image) feeds a
// DeviceStream; the front ends listen to it and take input back through
// DeviceControls. Nothing here grows with the length of a run.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "sim/device/device.h"

// Device time in core cycles at 32 MHz since the first power-on.
using DeviceTime = uint64_t;
constexpr uint64_t kTimeUnitsPerSecond = 32000000;

enum class Signal : uint8_t { DisplayRail, Beeper };

class DeviceListener {
public:
    virtual ~DeviceListener() = default;
    // A byte on the display link, at the end of its stop bit (when the
    // display has it).
    virtual void linkByte(DeviceTime, uint8_t) {}
    // A pin's level changed; a pin that is not driven reads low.
    virtual void pinChanged(DeviceTime, Signal, bool) {}
    // Device time reached this point; nothing else happened in between.
    virtual void timePassed(DeviceTime) {}
    // The run is over at this time.
    virtual void runEnded(DeviceTime) {}
};

// Fans every event out to the listeners, in the order they were added.
class DeviceStream {
public:
    void add(DeviceListener* listener) { listeners_.push_back(listener); }
    void remove(DeviceListener* listener)
    {
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    }
    void linkByte(DeviceTime t, uint8_t byte)
    {
        for (DeviceListener* l : listeners_) l->linkByte(t, byte);
    }
    void pinChanged(DeviceTime t, Signal s, bool high)
    {
        for (DeviceListener* l : listeners_) l->pinChanged(t, s, high);
    }
    void timePassed(DeviceTime t)
    {
        for (DeviceListener* l : listeners_) l->timePassed(t);
    }
    void runEnded(DeviceTime t)
    {
        for (DeviceListener* l : listeners_) l->runEnded(t);
    }

private:
    std::vector<DeviceListener*> listeners_;
};

// What a live window shows of the device besides its screen: the firmware's
// state, and the measurement cycles completed (the display has each one's
// graph point), where a step stops.
struct DeviceState {
    FirmwareState firmware;
    uint32_t completedCycles = 0;
};

// The inputs a person at the device can change, as a live window offers them.
// What they read back is the device's state now, whoever last changed it
// (an events file too).
class DeviceControls {
public:
    virtual ~DeviceControls() = default;
    virtual void setKey(vb::Key, bool down) = 0;
    virtual void setPowerSwitch(bool on) = 0;
    virtual bool powerSwitch() const = 0;
    virtual void wakeUp() = 0;
    // False when the detector gives fixed pulses that a rate cannot change.
    virtual bool setDoseRate(double microsievertsPerHour) = 0;
    virtual Detector detector() const = 0;
    // A random detector's rate (0 for fixed pulses).
    virtual double doseRate() const = 0;
    // The rate is above the one where the detector falls silent.
    virtual bool detectorSilent() const { return false; }
    virtual uint64_t pulsesEmitted() const = 0;
    virtual DeviceState state() const { return {}; }
    virtual void stop() = 0;
};
