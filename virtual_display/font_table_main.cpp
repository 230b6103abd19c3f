// orvane-font-table OUT.cpp [FONT_DIR]: writes the project's glyphs, as
// FreeType renders them, as the table of font_table.h, for the builds that
// have no FreeType of their own.
#include <stdio.h>

#include <stdexcept>
#include <string>

#include "virtual_display/fonts.h"
#include "virtual_display/project.h"

namespace {

void writeTable(FILE* out, const std::vector<vd::FontDesign>& designs,
                const std::vector<std::unique_ptr<vd::RenderedFont>>& fonts)
{
    fprintf(out, "// Written by orvane-font-table from the font files: do not edit.\n");
    fprintf(out, "#include \"virtual_display/font_table.h\"\n\nnamespace vd {\nnamespace {\n\n");
    for (size_t f = 0; f < fonts.size(); f++) {
        const vd::RenderedFont& font = *fonts[f];
        fprintf(out, "const uint8_t kCoverage%zu[] = {", f);
        size_t n = 0;
        for (const vd::Glyph& g : font.glyphs) {
            for (uint8_t v : g.coverage) {
                fprintf(out, "%s%u,", n++ % 24 == 0 ? "\n" : "", v);
            }
        }
        fprintf(out, "%s0};\n\nconst GlyphEntry kGlyphs%zu[256] = {\n", n ? "\n" : "", f);
        uint32_t offset = 0;
        for (const vd::Glyph& g : font.glyphs) {
            fprintf(out, "    {%d, %d, %d, %d, %d, %u},\n", g.left, g.top, g.width, g.rows, g.advance, offset);
            offset += uint32_t(g.coverage.size());
        }
        fprintf(out, "};\n\n");
    }
    fprintf(out, "}  // namespace\n\nconst FontEntry kFontTable[] = {\n");
    for (size_t f = 0; f < fonts.size(); f++) {
        fprintf(out, "    {%u, \"%s\", %d, %d, kGlyphs%zu, kCoverage%zu},\n", designs[f].id, designs[f].file.c_str(),
                fonts[f]->height, fonts[f]->ascent, f, f);
    }
    fprintf(out, "};\nconst int kFontTableSize = %zu;\n\n}  // namespace vd\n", fonts.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: orvane-font-table OUT.cpp [FONT_DIR]\n");
        return 2;
    }
    const std::vector<vd::FontDesign>& designs = vd::orvaneProject().fonts;
    try {
        auto fonts = vd::renderFonts(designs, argc == 3 ? argv[2] : vd::fontDirectory());
        FILE* out = fopen(argv[1], "w");
        if (!out) {
            fprintf(stderr, "orvane-font-table: cannot write %s\n", argv[1]);
            return 1;
        }
        writeTable(out, designs, fonts);
        if (fclose(out) != 0) {
            fprintf(stderr, "orvane-font-table: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::runtime_error& e) {
        fprintf(stderr, "orvane-font-table: %s\n", e.what());
        return 1;
    }
    return 0;
}
