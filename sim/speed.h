// The run's speed against the wall clock: how often a paced run looks at
// it, how fast the run really went, and how a speed is written.
#pragma once

#include <stdint.h>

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

// A speed or a rate in three significant digits, whole numbers from 100 up:
// "1000", "428", "2.5", "0.01", "0.00333"; "0" for nothing.
std::string formatFigure(double value);
