/*
 * Every drawing is cut to the caller's clip and to the screen before it touches the pixel vector,
 * which holds the rows one after another from the top. Rectangles are clipped once as a whole,
 * single pixels by a test each, so callers may pass coordinates that lie partly or wholly off the
 * screen.
 */
#include "virtual_display/framebuffer.h"

#include <algorithm>

namespace vd {

Framebuffer::Framebuffer(int width, int height)
    : width_(width), height_(height), pixels_(size_t(width) * size_t(height), 0)
{
}

static Box intersect(Box a, Box b)
{
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.right(), b.right()), y1 = std::min(a.bottom(), b.bottom());
    // Boxes that do not meet give a width or height of 0 rather than a negative one, so fill()
    // then writes nothing.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void Framebuffer::fill(Box box, uint16_t colour, Box clip)
{
    Box b = intersect(intersect(box, clip), whole());
    for (int y = b.y; y < b.bottom(); y++) {
        uint16_t* row = &pixels_[size_t(y) * size_t(width_)];
        std::fill(row + b.x, row + b.right(), colour);
    }
}

void Framebuffer::set(int x, int y, uint16_t colour, Box clip)
{
    if (clip.contains(x, y) && whole().contains(x, y)) {
        pixels_[size_t(y) * size_t(width_) + size_t(x)] = colour;
    }
}

// Integer mixing of each field, so that the same drawing gives the same bits
// on every host.
static unsigned mix(unsigned over, unsigned under, unsigned coverage)
{
    // The 127 rounds to the nearest step: 31 over 0 at coverage 128 is (3968 + 127) / 255 = 16.
    return (over * coverage + under * (255 - coverage) + 127) / 255;
}

void Framebuffer::blend(int x, int y, uint16_t colour, uint8_t coverage, Box clip)
{
    if (coverage == 0 || !clip.contains(x, y) || !whole().contains(x, y)) {
        return;
    }
    uint16_t& p = pixels_[size_t(y) * size_t(width_) + size_t(x)];
    if (coverage == 255) {
        p = colour;
        return;
    }
    unsigned r = mix(colour >> 11, p >> 11, coverage);
    unsigned g = mix((colour >> 5) & 63u, (p >> 5) & 63u, coverage);
    unsigned b = mix(colour & 31u, p & 31u, coverage);
    p = static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

Rgb toRgb(uint16_t colour)
{
    unsigned r = colour >> 11, g = (colour >> 5) & 63u, b = colour & 31u;
    // The top bits are repeated below, so full scale stays full: 31 gives 248 | 7 = 255, and 0
    // stays 0.
    return {static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
            static_cast<uint8_t>((b << 3) | (b >> 2))};
}

}  // namespace vd
