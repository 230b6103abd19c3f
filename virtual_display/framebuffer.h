// The display's screen memory: one RGB565 word per pixel, as the display
// keeps it, with the clipped fills and blends every drawing is made of.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace vd {

struct Box {
    int x, y, w, h;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

class Framebuffer {
public:
    Framebuffer(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    uint16_t at(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
    const std::vector<uint16_t>& pixels() const { return pixels_; }

    // Everything below is clipped to the screen and to `clip`.
    void fill(Box box, uint16_t colour, Box clip);
    void fill(Box box, uint16_t colour) { fill(box, colour, whole()); }
    // Mixes `colour` over the pixel with coverage 0 (none) to 255 (all).
    void blend(int x, int y, uint16_t colour, uint8_t coverage, Box clip);
    void set(int x, int y, uint16_t colour, Box clip);
    Box whole() const { return {0, 0, width_, height_}; }

private:
    int width_, height_;
    std::vector<uint16_t> pixels_;
};

// Each RGB565 field widened to 8 bits, the way a screen shows it.
struct Rgb {
    uint8_t r, g, b;
};
Rgb toRgb(uint16_t colour);

}  // namespace vd
