// The project's glyphs from the table compiled in (font_table.h), in place of
// FreeType: the web build's fonts.
#include <stdexcept>

#include "virtual_display/font_table.h"
#include "virtual_display/fonts.h"

namespace vd {

// Builds the same cache as the FreeType constructor, so drawing and measuring work unchanged on
// it. Both define one constructor, so a program links only one of them; the directory is ignored
// here.
Fonts::Fonts(const std::vector<FontDesign>& designs, const std::string&)
{
    for (const FontDesign& d : designs) {
        const FontEntry* entry = nullptr;
        for (int i = 0; i < kFontTableSize; i++) {
            const FontEntry& e = kFontTable[i];
            // Id, height and file must all agree, so a design changed without its table entry is
            // refused below, not drawn with old glyphs.
            if (e.id == d.id && e.height == d.height && d.file == e.file) {
                entry = &e;
            }
        }
        if (!entry) {
            throw std::runtime_error("font " + std::to_string(d.id) + " (" + d.file + " at " +
                                     std::to_string(d.height) + " px) is not in the glyph table");
        }
        auto font = std::make_unique<RenderedFont>();
        font->height = entry->height;
        font->ascent = entry->ascent;
        for (int c = 0; c < 256; c++) {
            const GlyphEntry& from = entry->glyphs[c];
            Glyph& g = font->glyphs[c];
            g.left = from.left;
            g.top = from.top;
            g.width = from.width;
            g.rows = from.rows;
            g.advance = from.advance;
            // Each glyph's coverage is an offset into its font's shared bytes, with rows already
            // packed to the glyph's width.
            const uint8_t* rows = entry->coverage + from.coverage;
            g.coverage.assign(rows, rows + size_t(from.width) * size_t(from.rows));
        }
        fonts_[d.id] = std::move(font);
    }
}

}  // namespace vd
