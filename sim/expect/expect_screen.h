// `expect screen`: the virtual display's screen against a reference PNG,
// pixel by pixel, and the difference as a PNG when they differ.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "virtual_display/framebuffer.h"

// 8 bits per colour, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// A reference picture as the run holds it, one for each file.
struct ReferencePicture {
    Picture picture;
    // Each pixel as the screen's RGB565 word that shows it, so that a check
    // compares words; the pixels no word shows (their indices) differ
    // whatever the screen holds.
    std::vector<uint16_t> screenWords;
    std::vector<uint32_t> unshowable;
    dev_t device = 0;  // the file read
    ino_t inode = 0;
    std::string path;            // as first named
    std::string firstNamedAt;    // "file:line"
    std::string differencePath;  // where a failure's difference goes
};

// The screen as a PNG of it shows it (each RGB565 field widened to 8 bits).
Picture pictureOf(const vd::Framebuffer& screen);
// `picture` as a reference, with its screen words.
ReferencePicture referenceOf(Picture picture);
// Throws std::runtime_error, one line naming the file, when it is not a
// regular file or cannot be read as a PNG of the display's size. Never
// waits on the file (it is opened without blocking and checked once open).
ReferencePicture readReferencePicture(const std::string& path);
// Pixels where any colour differs.
uint64_t differingPixels(const Picture& seen, const Picture& reference);
uint64_t differingPixels(const vd::Framebuffer& screen, const ReferencePicture& reference);
// "menu.png" -> "menu.diff.png" (".diff.png" added to a name without ".png").
std::string differencePath(const std::string& reference);
// The reference greyed and faint, each differing pixel red, written to a
// new file in the folder of `reference.differencePath` and renamed to it:
// a link there is replaced, never written through, and a file that is the
// reference itself is never replaced. Throws std::runtime_error naming the
// file when it cannot be written.
void writeDifference(const Picture& seen, const ReferencePicture& reference);
