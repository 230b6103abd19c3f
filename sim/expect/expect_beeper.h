// `expect beep` and `expect click`: the beeper pin (PB3) heard as sounds.
// A beep is a tone: the pin changing level every kToneHalfMin to
// kToneHalfMax, kToneHalves times in a row. A click is a pulse shorter than
// kToneHalfMin, of either level (the pin rests at either between sounds),
// or a change of level that is no part of a tone; the end of a click's
// pulse is no click of its own. What a change was is known only from the
// changes after it (or the quiet after it): at most kKnownWithin later.
#pragma once

#include <functional>
#include <vector>

#include "virtual_board/virtual_board.h"

class BeeperSounds {
public:
    // Called with the sound's time (a beep's first change; a click's).
    using Heard = std::function<void(vb::Cycles)>;
    BeeperSounds(Heard beep, Heard click) : beep_(std::move(beep)), click_(std::move(click)) {}

    // The pin's level at `t`, in time order; the same level again is no change.
    void changed(vb::Cycles t, bool high);
    // Nothing changed before `t`: a run of changes that has ended in the
    // quiet is told apart (clicks, or a tone heard already).
    void quietUntil(vb::Cycles t);

    static constexpr vb::Cycles kToneHalfMin = vb::microseconds(100);
    static constexpr vb::Cycles kToneHalfMax = vb::milliseconds(2);
    static constexpr int kToneHalves = 8;
    // A change is a tone's once kToneHalves halves follow it, or a click once
    // more than kToneHalfMax passes without a change.
    static constexpr vb::Cycles kKnownWithin = (kToneHalves + 1) * kToneHalfMax;

private:
    void runEnded();

    Heard beep_, click_;
    bool high_ = false;
    bool heardOne_ = false;
    vb::Cycles last_ = 0;        // the last change
    bool lastEndedPulse_ = false;
    int toneHalves_ = 0;         // in a row so far
    vb::Cycles toneStart_ = 0;
    // The changes of the run going on (in-range halves in a row), not yet
    // known as a tone's or as clicks; none once it is a tone.
    std::vector<vb::Cycles> undecided_;
    bool runIsTone_ = false;
};
