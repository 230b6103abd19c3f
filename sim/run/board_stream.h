// The virtual board as a backend of the front ends: its link bytes and pins
// fed into a DeviceStream, and its inputs as DeviceControls.
#pragma once

#include "sim/device/device.h"
#include "sim/device/device_stream.h"

class VcdTrace;

// Installs the board's byte and pin listeners (those asked for, and all of
// them for a pin trace); call after the device's reset().
void connectBoard(Device& device, DeviceStream& stream, bool linkBytes, bool pins, VcdTrace* trace = nullptr);

// Reads the device's inputs back from the device, so that a change by an
// events file is what the window's next key starts from.
class BoardControls : public DeviceControls {
public:
    explicit BoardControls(Device& device) : device_(device) {}
    void setKey(vb::Key key, bool down) override;
    void setPowerSwitch(bool on) override;
    bool powerSwitch() const override { return device_.inputs().powerSwitch; }
    void wakeUp() override;
    bool setDoseRate(double microsievertsPerHour) override;
    Detector detector() const override;
    double doseRate() const override;
    bool detectorSilent() const override;
    uint64_t pulsesEmitted() const override { return device_.pulsesEmitted(); }
    DeviceState state() const override;
    void stop() override;

private:
    Device& device_;
};
