#include "sim/expect/expect_beeper.h"

void BeeperSounds::changed(vb::Cycles t, bool high)
{
    if (high == high_) return;
    high_ = high;
    vb::Cycles half = t - last_;
    vb::Cycles previous = last_;
    bool follows = heardOne_;
    heardOne_ = true;
    last_ = t;

    // Clicks: the change before a short pulse's end started one; the rest
    // of a run that never became a tone was clicks.
    bool endsPulse = follows && half < kToneHalfMin;
    if (endsPulse) {
        if (!undecided_.empty() && undecided_.back() == previous) undecided_.pop_back();
        runEnded();
        if (!lastEndedPulse_) click_(previous);
    } else if (follows && half <= kToneHalfMax) {
        if (!runIsTone_) undecided_.push_back(t);
    } else {
        runEnded();
        undecided_.push_back(t);
    }
    lastEndedPulse_ = endsPulse;

    // Tones.
    if (!follows || half < kToneHalfMin || half > kToneHalfMax) {
        toneHalves_ = 0;
        return;
    }
    if (toneHalves_ == 0) toneStart_ = previous;
    toneHalves_++;
    if (toneHalves_ == kToneHalves) {
        runIsTone_ = true;
        undecided_.clear();
        beep_(toneStart_);
    } else if (toneHalves_ > kToneHalves) {
        beep_(previous);  // a tone going on
    }
}

void BeeperSounds::quietUntil(vb::Cycles t)
{
    if (heardOne_ && t > last_ + kToneHalfMax) runEnded();
}

void BeeperSounds::runEnded()
{
    for (vb::Cycles t : undecided_) click_(t);
    undecided_.clear();
    runIsTone_ = false;
}
