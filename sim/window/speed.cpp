/*
 * Ties device time to wall time through an anchor, one moment known on both clocks, from which
 * each due time is reckoned. A wait sleeps until that due time; a speed change or a restart moves
 * the anchor to the last point waited for. The speed meter keeps its own mark and shares nothing
 * with the pacer.
 */
#include "sim/window/speed.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <thread>

vb::Cycles pacedStep(double speed)
{
    // This is the smaller limit below 1.25x: 8 ms of device time at 1x, 0.08 ms at 0.01x.
    double halfFrame = 0.008 * speed * double(vb::kCoreHz);
    return std::max<vb::Cycles>(1, std::min(vb::milliseconds(10), vb::Cycles(halfFrame)));
}

void SpeedMeter::sample(vb::Cycles t, double wallSeconds)
{
    if (!started_) {
        started_ = true;
    } else if (wallSeconds - markWall_ >= 1) {
        reached_ = double(t - markTime_) / double(vb::kCoreHz) / (wallSeconds - markWall_);
    } else {
        // The mark stays, so samples at 0, 0.4 and 1.2 s give one figure, taken over 1.2 s.
        return;
    }
    markTime_ = t;
    markWall_ = wallSeconds;
}

void Pacer::setSpeed(double speed)
{
    if (speed != speed_) {
        speed_ = speed;
        restart();
    }
}

void Pacer::restart()
{
    anchorTime_ = last_;
    anchorWall_ = Clock::now();
}

void Pacer::wait(vb::Cycles t)
{
    if (!started_ || t < anchorTime_) {
        started_ = true;
        last_ = t;
        restart();
        return;
    }
    // The one place wall-clock time is used: to pace a live run.
    double wallMicroseconds = double((t - anchorTime_) / (vb::kCoreHz / 1000000)) / speed_;
    Clock::time_point due = anchorWall_ + std::chrono::microseconds(int64_t(wallMicroseconds));
    Clock::time_point wall = Clock::now();
    if (wall - due > std::chrono::milliseconds(kMostLagMs)) {
        // Held up from outside (a debugger, a stopped process): from here on.
        anchorTime_ = t;
        // due stays in the past, so the sleep below returns at once.
        anchorWall_ = wall;
    }
    last_ = t;
    std::this_thread::sleep_until(due);
}

std::string formatFigure(double value)
{
    if (!(value > 0) || !isfinite(value)) {
        return "0";
    }
    // For 0.00333 the floor is -3, giving 5 decimals; for 2.5 it is 0, giving "2.50", trimmed
    // below to "2.5".
    int decimals = value >= 100 ? 0 : std::min(12, 2 - int(floor(log10(value))));
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    return s;
}
