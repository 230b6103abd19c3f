// The run's speed against the wall clock: how often a paced run looks at
// it, how fast the run really went, and how a speed is written.
#pragma once

#include <stdint.h>

#include <chrono>
#include <string>

#include "virtual_board/virtual_board.h"

// Device time between two looks at the wall clock in a run paced at `speed`
// device seconds per wall second: 10 ms of device time, less at slow speeds
// so that a look (and the window's keys with it) is never more than half a
// frame, 8 ms, of wall time away.
vb::Cycles pacedStep(double speed);

// The speed a run reached: device seconds per wall second over the last
// whole second of wall time.
class SpeedMeter {
public:
    // Device time `t` was reached at `wallSeconds` (from any fixed start).
    void sample(vb::Cycles t, double wallSeconds);
    // Negative until a second of wall time has passed.
    double reached() const { return reached_; }

private:
    bool started_ = false;
    vb::Cycles markTime_ = 0;
    double markWall_ = 0;
    double reached_ = -1;
};

// Paces a run to the wall clock at `speed` device seconds per wall second.
// After device time stood still (a pause, a debugger holding the chip) or a
// change of speed it goes on from where it is: nothing is caught up.
class Pacer {
public:
    explicit Pacer(double speed) : speed_(speed) {}
    double speed() const { return speed_; }
    // From the last point waited for on.
    void setSpeed(double speed);
    // Device time stood still: the wall clock goes on from now at the last
    // point waited for.
    void restart();
    // Sleeps until the wall time of device time `t`; the first call sets
    // where the wall clock starts.
    void wait(vb::Cycles t);

    // Further behind than this, a run is paced on from where it is: a
    // shorter lag (a slow frame) is made up, to keep the pace asked.
    static constexpr int kMostLagMs = 250;

private:
    using Clock = std::chrono::steady_clock;
    double speed_;
    bool started_ = false;
    vb::Cycles anchorTime_ = 0, last_ = 0;
    Clock::time_point anchorWall_;
};

// A speed or a rate in three significant digits, whole numbers from 100 up:
// "1000", "428", "2.5", "0.01", "0.00333"; "0" for nothing.
std::string formatFigure(double value);
