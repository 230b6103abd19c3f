// A waveform object's channels and how the display draws them: one point
// per pixel column from the left edge, each joined to the one before, the
// whole trace shifting one column left per point once the last column is used.
#pragma once

#include <stdint.h>

#include <vector>

#include "virtual_display/framebuffer.h"
#include "virtual_display/project.h"

namespace vd {

class Waveform {
public:
    explicit Waveform(const ObjectDesign& design);

    void add(int channel, uint8_t value);
    void clear(int channel);  // 255 clears every channel
    const std::vector<uint8_t>& points(int channel) const { return channels_[size_t(channel)]; }
    int channels() const { return int(channels_.size()); }
    const ObjectDesign& design() const { return design_; }

    // The row a value is drawn on: `value` pixels above the bottom row,
    // pinned to the top row from the height up.
    int rowOf(uint8_t value) const;
    void draw(Framebuffer& fb) const;

private:
    const ObjectDesign& design_;
    std::vector<std::vector<uint8_t>> channels_;
};

}  // namespace vd
