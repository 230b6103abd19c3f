// Feeds the virtual display from the device stream: link bytes as they
// arrive, the display rail as its power. Screens that are due at fixed
// device times (screenshots every interval) are taken exactly then, before
// any later byte changes them.
#pragma once

#include <functional>

#include "sim/device/device_stream.h"
#include "virtual_display/display.h"

class DisplayFeed : public DeviceListener {
public:
    DisplayFeed() = default;

    vd::Display& display() { return display_; }
    // Calls `take` with the screen at every multiple of `interval`.
    void every(DeviceTime interval, std::function<void(DeviceTime, vd::Display&)> take);
    // Calls `take` with the screen when the run ends.
    void atEnd(std::function<void(DeviceTime, vd::Display&)> take) { atEnd_ = std::move(take); }

    void linkByte(DeviceTime t, uint8_t byte) override;
    void pinChanged(DeviceTime t, Signal s, bool high) override;
    void timePassed(DeviceTime t) override;
    void runEnded(DeviceTime t) override;

private:
    void catchUp(DeviceTime t);

    vd::Display display_;
    DeviceTime interval_ = 0, next_ = 0;
    std::function<void(DeviceTime, vd::Display&)> take_, atEnd_;
};
