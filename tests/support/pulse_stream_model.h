// The detector's random stream, written out independently of both backends:
// one 53-bit uniform per pulse, its exponential wait in whole core cycles at
// the rate in force when it is drawn. A change of rate draws the pending
// wait anew from its time; a standby emits nothing after its start, and the
// pulse pending at the wake-up, if it fell into the standby, is drawn anew
// from then.
#pragma once

#include <math.h>

#include <algorithm>
#include <random>
#include <vector>

#include "virtual_board/virtual_board.h"

struct StreamChange {
    enum class Kind { Rate, Standby, Wake } kind;
    vb::Cycles at;
    double rate = 0;  // Kind::Rate
};

// The pulses the stream emits before `end`, from a power-on at 0 at `rate`,
// with `changes` in time order, all before `end`.
inline uint64_t modelledPulsesBefore(uint64_t seed, vb::Cycles end, double rate, const std::vector<StreamChange>& changes)
{
    std::mt19937_64 random(seed);
    auto wait = [&](double r) {
        double u = double(int64_t((random() >> 11) + 1)) / 9007199254740992.0;
        double interval = (-log(u) * double(vb::kCoreHz)) / r;
        return std::max<vb::Cycles>(1, static_cast<vb::Cycles>(interval));
    };
    uint64_t count = 0;
    vb::Cycles next = wait(rate);
    for (const StreamChange& c : changes) {
        switch (c.kind) {
        case StreamChange::Kind::Rate:
            // A pulse at the change's own time is drawn anew.
            for (; next < c.at; next += wait(rate)) count++;
            rate = c.rate;
            next = c.at + wait(rate);
            break;
        case StreamChange::Kind::Standby:
            for (; next <= c.at; next += wait(rate)) count++;
            break;
        case StreamChange::Kind::Wake:
            if (next < c.at) next = c.at + wait(rate);
            break;
        }
    }
    for (; next < end; next += wait(rate)) count++;
    return count;
}
