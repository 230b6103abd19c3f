/*
 * Works out how often a paced run checks the wall clock, measures the speed it reaches, and
 * formats such figures.
 */
#include "sim/speed.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

vb::Cycles pacedStep(double speed)
{
    // Speed 0.5 gives 4 ms of device time; speed 2 would give 16 ms and is cut to 10. The lower
    // bound of 1 keeps the step from becoming zero.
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
        return;
    }
    markTime_ = t;
    markWall_ = wallSeconds;
}

std::string formatFigure(double value)
{
    if (!(value > 0) || !isfinite(value)) {
        return "0";
    }
    // For 0.00333 the logarithm's floor is -3, giving 5 decimals.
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
