/*
 * Turns the times at which the pin changes into audio samples, handed to the sink in batches of up
 * to kBatch. level and restartAt both go through advance, which adds up the high time of the
 * current sample and makes each sample that has ended.
 */
#include "sim/outputs/beeper_sound.h"

namespace {
constexpr size_t kBatch = 4096;
constexpr float kHighLevel = 0.5f;
}  // namespace

BeeperSound::BeeperSound(Sink sink) : sink_(std::move(sink))
{
    buffer_.reserve(kBatch);
}

void BeeperSound::advance(DeviceTime t)
{
    const Scaled span = kTimeUnitsPerSecond;
    Scaled until = Scaled(t) * kSampleRate;
    if (until <= last_) {
        return;
    }
    for (;;) {
        Scaled end = Scaled(sample_ + 1) * span;
        if (end > until) {
            break;
        }
        // High for a quarter of the interval gives 0.25 * 0.5 = 0.125.
        if (high_) {
            highInSample_ += end - last_;
        }
        // Integer sums, one rounding at the end: the same samples everywhere.
        buffer_.push_back(kHighLevel * static_cast<float>(double(uint64_t(highInSample_)) / double(uint64_t(span))));
        if (buffer_.size() == kBatch) {
            flush();
        }
        highInSample_ = 0;
        last_ = end;
        sample_++;
    }
    if (high_) {
        highInSample_ += until - last_;
    }
    last_ = until;
}

void BeeperSound::level(DeviceTime t, bool high)
{
    // The time up to `t` still belongs to the old level, so this comes before the change.
    advance(t);
    high_ = high;
}

void BeeperSound::flush()
{
    if (!buffer_.empty()) {
        sink_(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
}

void BeeperSound::restartAt(DeviceTime t, bool high)
{
    flush();
    const Scaled span = kTimeUnitsPerSecond;
    Scaled at = Scaled(t) * kSampleRate;
    // If `t` is not past the time reached, no sample is skipped and only the level changes.
    if (at > last_) {
        sample_ = uint64_t(at / span);
        last_ = Scaled(sample_) * span;
        highInSample_ = 0;
    }
    high_ = high;
    advance(t);
}
