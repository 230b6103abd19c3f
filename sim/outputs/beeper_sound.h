// The beeper pin as sound: each sample at 44.1 kHz is the pin's mean level
// over its own interval, so that a click far shorter than a sample still
// moves one. Half of full scale while the pin is high.
#pragma once

#include <stddef.h>

#include <functional>
#include <vector>

#include "sim/device/device_stream.h"

constexpr int kSampleRate = 44100;

class BeeperSound {
public:
    using Sink = std::function<void(const float* samples, size_t count)>;
    explicit BeeperSound(Sink sink);

    void level(DeviceTime t, bool high);
    // Hands every sample that ends by `t` to the sink.
    void advance(DeviceTime t);
    void flush();
    // For a sound nobody listened to for a while: the samples go on from
    // the one that holds `t`, the pin `high` since that sample's start, as
    // if they had been made all along (none of those before it is made).
    void restartAt(DeviceTime t, bool high);
    // The number of the next sample to be made, from 0 at time 0.
    uint64_t nextSample() const { return sample_; }

private:
    // Time in units of 1 / (core clock x sample rate): sample k spans
    // [k x core clock, (k + 1) x core clock).
    using Scaled = unsigned __int128;
    Sink sink_;
    bool high_ = false;
    Scaled last_ = 0;
    Scaled highInSample_ = 0;
    uint64_t sample_ = 0;
    std::vector<float> buffer_;
};
