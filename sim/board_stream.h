// The virtual board as a backend of the front ends: its link bytes and pins
// fed into a DeviceStream, and its inputs as DeviceControls.
#pragma once

#include "sim/device.h"
#include "sim/device_stream.h"

namespace frontend {

// Installs the board's byte and pin listeners (those asked for); call after
// the device's reset().
void connectBoard(Device& device, DeviceStream& stream, bool linkBytes, bool pins);

class BoardControls : public DeviceControls {
public:
    BoardControls(Device& device, bool randomDetector) : device_(device), randomDetector_(randomDetector) {}
    void setKey(Key key, bool down) override;
    void setPowerSwitch(bool on) override;
    bool powerSwitch() const override { return switchOn_; }
    void wakeUp() override;
    bool setDoseRate(double microsievertsPerHour) override;
    void stop() override;

private:
    Device& device_;
    bool randomDetector_;
    bool switchOn_ = true;
};

}  // namespace frontend
