#include "sim/outputs/display_feed.h"

void DisplayFeed::every(DeviceTime interval, std::function<void(DeviceTime, vd::Display&)> take)
{
    interval_ = interval;
    next_ = interval;
    take_ = std::move(take);
}

// Everything due before `t` sees the screen as it was then.
void DisplayFeed::catchUp(DeviceTime t)
{
    while (interval_ && next_ < t) {
        display_.advanceTo(next_);
        take_(next_, display_);
        next_ += interval_;
    }
    display_.advanceTo(t);
}

void DisplayFeed::linkByte(DeviceTime t, uint8_t byte)
{
    catchUp(t);
    display_.receive(t, byte);
}

void DisplayFeed::pinChanged(DeviceTime t, Signal s, bool high)
{
    if (s == Signal::DisplayRail) {
        catchUp(t);
        display_.setPower(t, high);
    }
}

void DisplayFeed::timePassed(DeviceTime t)
{
    catchUp(t);
}

void DisplayFeed::runEnded(DeviceTime t)
{
    catchUp(t);
    // A screen due exactly at the end is taken too.
    if (interval_ && next_ == t) {
        take_(next_, display_);
        next_ += interval_;
    }
    display_.finish(t);
    if (atEnd_) {
        atEnd_(t, display_);
    }
}
