// The project's glyphs as a table compiled into the program, for a build
// without FreeType (the web page's): written on the host at build time by
// orvane-font-table from the glyphs FreeType renders, so the two builds draw
// the same pixels.
#pragma once

#include <stdint.h>

namespace vd {

struct GlyphEntry {
    int16_t left, top, width, rows, advance;
    uint32_t coverage;  // offset of its rows x width bytes in the font's coverage
};

struct FontEntry {
    uint8_t id;
    const char* file;
    int height, ascent;
    const GlyphEntry* glyphs;  // 256, ISO-8859-1
    const uint8_t* coverage;
};

extern const FontEntry kFontTable[];
extern const int kFontTableSize;

}  // namespace vd
