// The virtual board as a backend of the front ends: its link bytes and pins
// fed into a DeviceStream, and its inputs as DeviceControls.
#pragma once

#include "sim/device_stream.h"

namespace frontend {

// Installs the board's byte and pin listeners (those asked for); call after
// vb::reset().
void connectBoard(DeviceStream& stream, bool linkBytes, bool pins);

class BoardControls : public DeviceControls {
public:
    explicit BoardControls(bool randomDetector) : randomDetector_(randomDetector) {}
    void setKey(Key key, bool down) override;
    void setPowerSwitch(bool on) override;
    bool powerSwitch() const override { return switchOn_; }
    void wakeUp() override;
    bool setDoseRate(double microsievertsPerHour) override;
    void stop() override;

private:
    bool randomDetector_;
    bool switchOn_ = true;
};

}  // namespace frontend
