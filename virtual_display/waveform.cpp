/*
 * Keeps up to one box width of raw values per channel and works out their rows only when drawing.
 * The design is held by reference and must outlive the object.
 */
#include "virtual_display/waveform.h"

#include <algorithm>

namespace vd {

Waveform::Waveform(const ObjectDesign& design) : design_(design), channels_(design.channels) {}

void Waveform::add(int channel, uint8_t value)
{
    std::vector<uint8_t>& c = channels_[size_t(channel)];
    // A full channel drops its oldest point first, so index i is always column i of the box.
    if (int(c.size()) == design_.box.w) {
        c.erase(c.begin());
    }
    c.push_back(value);
}

void Waveform::clear(int channel)
{
    for (size_t i = 0; i < channels_.size(); i++) {
        if (channel == 255 || int(i) == channel) {
            channels_[i].clear();
        }
    }
}

int Waveform::rowOf(uint8_t value) const
{
    const Box& b = design_.box;
    // With the box at y 195 and height 200, 0 lands on row 394, and 199 and 255 both on 195.
    return b.bottom() - 1 - std::min<int>(value, b.h - 1);
}

void Waveform::draw(Framebuffer& fb) const
{
    const Box& b = design_.box;
    fb.fill(b, design_.bco);
    // A cell size of 0 has to skip the loop, which would otherwise never advance.
    if (design_.gridWidth) {
        for (int x = b.x; x < b.right(); x += design_.gridWidth) {
            fb.fill({x, b.y, 1, b.h}, design_.gridColour, b);
        }
    }
    if (design_.gridHeight) {
        for (int y = b.bottom() - 1; y >= b.y; y -= design_.gridHeight) {
            fb.fill({b.x, y, b.w, 1}, design_.gridColour, b);
        }
    }
    // Each point joined to the one before by the vertical run between them,
    // half of the run in each of the two columns.
    auto run = [&](int x, int from, int to) { fb.fill({x, from, 1, to - from + 1}, design_.pco, b); };
    for (const std::vector<uint8_t>& c : channels_) {
        for (size_t i = 0; i < c.size(); i++) {
            int x = b.x + int(i);
            int row = rowOf(c[i]);
            int from = i == 0 ? row : rowOf(c[i - 1]);
            // From 394 up to 390, mid is 392: the earlier column gets 393 to 394, this one 390 to
            // 392.
            int mid = (from + row) / 2;
            if (from == row) {
                run(x, row, row);
            } else if (from < row) {
                run(x - 1, from, mid);
                run(x, mid + 1, row);
            } else {
                run(x - 1, mid + 1, from);
                run(x, row, mid);
            }
        }
    }
}

}  // namespace vd
