// `expect screen`: the virtual display's screen against a reference PNG,
// pixel by pixel, and the difference as a PNG when they differ.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "virtual_display/framebuffer.h"

// 8 bits per colour, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The screen as a PNG of it shows it (each RGB565 field widened to 8 bits).
Picture pictureOf(const vd::Framebuffer& screen);
// Throws std::runtime_error, one line naming the file, when it cannot be read
// as a PNG of the display's size.
Picture readReferencePicture(const std::string& path);
// Pixels where any colour differs.
uint64_t differingPixels(const Picture& seen, const Picture& reference);
// "menu.png" -> "menu.diff.png" (".diff.png" added to a name without ".png").
std::string differencePath(const std::string& reference);
// The reference greyed and faint, each differing pixel red; throws
// std::runtime_error naming the file when it cannot be written.
void writeDifference(const std::string& path, const Picture& seen, const Picture& reference);
