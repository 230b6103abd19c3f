// The project's fonts, rendered once per character by FreeType from the
// DejaVu files at each font id's cell height, then drawn from that cache:
// the display's fonts are bitmaps made at one height too.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "virtual_display/framebuffer.h"
#include "virtual_display/project.h"

namespace vd {

struct Glyph {
    int left, top, width, rows, advance;
    std::vector<uint8_t> coverage;  // rows x width, 0 to 255
};

struct RenderedFont {
    int height;   // cell height
    int ascent;   // baseline below the cell's top
    std::array<Glyph, 256> glyphs;  // ISO-8859-1, the project's encoding
};

// Renders each design with FreeType from its file in `directory`, in the
// designs' order. Throws std::runtime_error naming a file it cannot load.
std::vector<std::unique_ptr<RenderedFont>> renderFonts(const std::vector<FontDesign>& designs,
                                                       const std::string& directory);

class Fonts {
public:
    // Throws std::runtime_error naming the file when a font cannot be loaded
    // (or, built from the glyph table, the design the table does not hold).
    explicit Fonts(const std::vector<FontDesign>& designs, const std::string& directory = fontDirectory());

    bool has(int id) const { return fonts_.count(id) != 0; }
    const RenderedFont& font(int id) const { return *fonts_.at(id); }
    int width(int id, const std::string& text) const;
    // Draws one line with the top of its cell at y.
    void drawLine(Framebuffer& fb, int id, int x, int y, const std::string& text, uint16_t colour, Box clip) const;

private:
    std::map<int, std::unique_ptr<RenderedFont>> fonts_;
};

// Text into a box, as a text object or xstr draws it: the background filled
// when `fill`, the text wrapped at the box width (at spaces where it can, and
// at \r), the lines that do not fit the box's height dropped, the rest placed
// by xcen (0 left, 1 centre, 2 right) and ycen (0 top, 1 centre, 2 bottom)
// and clipped to the box.
void drawTextBox(Framebuffer& fb, const Fonts& fonts, Box box, int font, uint16_t pco, uint16_t bco, int xcen,
                 int ycen, bool fill, const std::string& text);

// The lines drawTextBox would draw.
std::vector<std::string> wrapText(const Fonts& fonts, int font, int width, const std::string& text);

}  // namespace vd
