/*
 * Measures, wraps and draws text from glyphs that were rendered beforehand. drawTextBox fills the
 * background if asked, has wrapText split the text into lines, keeps those that fit the height,
 * then places each and passes it to drawLine. Wrapping and horizontal placing both measure through
 * Fonts::width, which sums the same advances drawLine moves its pen by, so a line measured to fit
 * also ends where expected.
 */
#include "virtual_display/fonts.h"

#include <algorithm>
#include <stdexcept>

namespace vd {

int Fonts::width(int id, const std::string& text) const
{
    const RenderedFont& f = font(id);
    int w = 0;
    // As plain char, a byte from 0x80 up could be negative and index before the 256 glyphs.
    for (unsigned char c : text) {
        w += f.glyphs[c].advance;
    }
    return w;
}

void Fonts::drawLine(Framebuffer& fb, int id, int x, int y, const std::string& text, uint16_t colour, Box clip) const
{
    const RenderedFont& f = font(id);
    int pen = x;
    // Glyph tops count upwards from the baseline: with y 10, ascent 15 and top 12, the baseline is
    // 25 and the first row lands on 13.
    int baseline = y + f.ascent;
    for (unsigned char c : text) {
        const Glyph& g = f.glyphs[c];
        for (int r = 0; r < g.rows; r++) {
            for (int col = 0; col < g.width; col++) {
                fb.blend(pen + g.left + col, baseline - g.top + r, colour, g.coverage[size_t(r * g.width + col)],
                         clip);
            }
        }
        pen += g.advance;
    }
}

std::vector<std::string> wrapText(const Fonts& fonts, int font, int width, const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\r', start);
        std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        size_t i = 0;
        while (i < paragraph.size()) {
            // The next word with the spaces before it.
            size_t wordEnd = paragraph.find(' ', paragraph.find_first_not_of(' ', i));
            // Also reached when only spaces remain: they form the last piece.
            if (wordEnd == std::string::npos) {
                wordEnd = paragraph.size();
            }
            std::string piece = paragraph.substr(i, wordEnd - i);
            if (fonts.width(font, line + piece) <= width) {
                line += piece;
                i = wordEnd;
                continue;
            }
            if (!line.empty()) {
                lines.push_back(line);
                line.clear();
                // Spaces at a break are dropped, so the next line starts with its word. If none
                // follows, i becomes npos and the loop ends.
                i = paragraph.find_first_not_of(' ', i);
                continue;
            }
            // A word wider than the box: break it where it overflows.
            size_t n = 1;
            while (n < piece.size() && fonts.width(font, piece.substr(0, n + 1)) <= width) {
                n++;
            }
            lines.push_back(piece.substr(0, n));
            i += n;
        }
        // An empty paragraph still gives a blank line, so two \r in a row leave a gap.
        if (!line.empty() || paragraph.empty()) {
            lines.push_back(line);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    // Empty text gives no lines, not one blank line.
    if (lines.size() == 1 && lines[0].empty()) {
        lines.clear();
    }
    return lines;
}

void drawTextBox(Framebuffer& fb, const Fonts& fonts, Box box, int font, uint16_t pco, uint16_t bco, int xcen,
                 int ycen, bool fill, const std::string& text)
{
    if (fill) {
        fb.fill(box, bco);
    }
    const RenderedFont& f = fonts.font(font);
    std::vector<std::string> lines = wrapText(fonts, font, box.w, text);
    size_t fit = f.height > 0 ? size_t(box.h / f.height) : 0;
    if (lines.size() > fit) {
        // Cut before the block is measured, so centring and bottom placing use only the lines
        // kept.
        lines.resize(fit);
    }
    int blockHeight = int(lines.size()) * f.height;
    int y = box.y;
    if (ycen == 1) {
        y += (box.h - blockHeight) / 2;
    } else if (ycen == 2) {
        y += box.h - blockHeight;
    }
    for (const std::string& line : lines) {
        int w = fonts.width(font, line);
        int x = box.x;
        if (xcen == 1) {
            x += (box.w - w) / 2;
        } else if (xcen == 2) {
            x += box.w - w;
        }
        fonts.drawLine(fb, font, x, y, line, pco, box);
        y += f.height;
    }
}

}  // namespace vd
