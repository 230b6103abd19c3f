// The project's glyphs rendered by FreeType from the font files, when the
// display is built. The web build has no FreeType: it takes the same glyphs
// from a table this code wrote on the host (fonts_table.cpp).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>

#include "virtual_display/fonts.h"

namespace vd {

namespace {

struct Library {
    FT_Library handle = nullptr;
    Library()
    {
        if (FT_Init_FreeType(&handle) != 0) {
            throw std::runtime_error("cannot start FreeType");
        }
    }
    // Runs when renderFonts returns or throws. The rendered fonts hold their own copies of the
    // coverage, so they outlive the library.
    ~Library() { FT_Done_FreeType(handle); }
};

std::unique_ptr<RenderedFont> render(FT_Library library, const FontDesign& design, const std::string& directory)
{
    std::string path = directory + "/" + design.file;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        throw std::runtime_error("cannot load font " + path + " (package fonts-dejavu-core)");
    }
    // The em size that makes ascent plus descent fill the cell.
    long span = face->ascender - face->descender;
    // With height 24, 1000 units per em, ascender 900 and descender -300, the span is 1200 and the
    // em 20 pixels. The division rounds down, which keeps the span within the cell.
    FT_UInt em = static_cast<FT_UInt>(design.height * face->units_per_EM / span);
    FT_Set_Pixel_Sizes(face, 0, em);
    auto font = std::make_unique<RenderedFont>();
    font->height = design.height;
    // Half an em's units are added to round to the nearest pixel: (18000 + 500) / 1000 gives 18.
    font->ascent = static_cast<int>((face->ascender * long(em) + face->units_per_EM / 2) / face->units_per_EM);
    for (int c = 0; c < 256; c++) {
        Glyph& g = font->glyphs[c];
        g = Glyph{};
        // Control codes keep the zeroed glyph: nothing drawn and no advance. A character that
        // fails to load below ends the same way.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            continue;
        }
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) {
            continue;
        }
        FT_GlyphSlot slot = face->glyph;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(slot->bitmap.width);
        g.rows = static_cast<int>(slot->bitmap.rows);
        // The advance is in 64ths of a pixel, so adding 32 rounds it: 620 becomes 10, 600 becomes
        // 9.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.coverage.resize(size_t(g.width) * size_t(g.rows));
        for (int r = 0; r < g.rows; r++) {
            // Rows lie pitch bytes apart, which may differ from the width. They are packed here
            // because drawLine indexes by r * width + col, and copied because the next load reuses
            // the slot.
            const unsigned char* row = slot->bitmap.buffer + r * slot->bitmap.pitch;
            std::copy(row, row + g.width, g.coverage.begin() + r * g.width);
        }
    }
    FT_Done_Face(face);
    return font;
}

}  // namespace

std::vector<std::unique_ptr<RenderedFont>> renderFonts(const std::vector<FontDesign>& designs,
                                                       const std::string& directory)
{
    Library library;
    std::vector<std::unique_ptr<RenderedFont>> fonts;
    for (const FontDesign& d : designs) {
        fonts.push_back(render(library.handle, d, directory));
    }
    return fonts;
}

Fonts::Fonts(const std::vector<FontDesign>& designs, const std::string& directory)
{
    std::vector<std::unique_ptr<RenderedFont>> rendered = renderFonts(designs, directory);
    for (size_t i = 0; i < designs.size(); i++) {
        // Pairs by index, relying on renderFonts returning one font per design in order. A
        // repeated id keeps the last.
        fonts_[designs[i].id] = std::move(rendered[i]);
    }
}

}  // namespace vd
