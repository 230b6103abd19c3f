/*
 * Writes a project out as Markdown: a line about the screen, a table of fonts, then a heading and
 * an object table for each page. Rows are formatted into one fixed buffer and appended to the
 * result, with helpers turning colours, kinds and texts into words. The output depends only on the
 * project passed in and follows the order of its vectors, so the same project gives the same text
 * each time.
 */
#include "virtual_display/project_description.h"

#include <stdio.h>

namespace vd {

namespace {

// The number always comes first, so a colour outside the table still shows: 65535 gives "65535
// WHITE", 33840 just "33840". The loop does not stop at a match, so two entries with one value
// would both be appended.
std::string colourName(uint16_t c)
{
    struct Named {
        uint16_t value;
        const char* name;
    };
    static const Named names[] = {{colour::kBlack, "BLACK"},       {colour::kBlue, "BLUE"},
                                  {colour::kGreen, "GREEN"},       {colour::kRed, "RED"},
                                  {colour::kWhite, "WHITE"},       {colour::kOrange, "orange"},
                                  {colour::kMidGrey, "mid grey"},  {colour::kDarkGreen, "dark green"},
                                  {colour::kSlate, "slate"},       {colour::kGraphPaper, "pale grey"},
                                  {colour::kGraphGrid, "light grey"}};
    std::string text = std::to_string(c);
    for (const Named& n : names) {
        if (n.value == c) {
            text += std::string(" ") + n.name;
        }
    }
    return text;
}

const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Text: return "text";
    case Kind::ProgressBar: return "progress bar";
    case Kind::Waveform: return "waveform";
    case Kind::MenuItem: return "menu item (text)";
    }
    // Reached only for a value outside the enum, since each kind returns above.
    return "";
}

// Indexed directly by xcen and ycen, which must therefore be 0 to 2.
const char* const kAlign[] = {"left", "centre", "right"};
const char* const kVAlign[] = {"top", "centre", "bottom"};

// Text as the editor takes it: \r for a line break.
std::string shown(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '|') {
            // A bare bar would end the table cell, so it is escaped.
            out += "\\|";
        } else {
            out += c;
        }
    }
    return out.empty() ? "(empty)" : "\"" + out + "\"";
}

}  // namespace

std::string describeProject(const Project& p)
{
    std::string out;
    // snprintf cuts at 511 characters, the row's newline included, so longer descriptions need a
    // larger buffer.
    char line[512];
    snprintf(line, sizeof line, "Screen: %d x %d, landscape. Encoding ISO-8859-1. 9600 baud.\n\n", p.width, p.height);
    out += line;
    out += "| Font id | Made from | Height (px) | Used for |\n|---|---|---|---|\n";
    for (const FontDesign& f : p.fonts) {
        snprintf(line, sizeof line, "| %d | %s | %d | %s |\n", f.id, f.file.c_str(), f.height, f.use.c_str());
        out += line;
    }
    for (const PageDesign& page : p.pages) {
        // The leading newline leaves a blank line after the table before, which ends it in
        // Markdown.
        snprintf(line, sizeof line, "\n### Page %d `%s`, background %s\n\n", page.number, page.name.c_str(),
                 colourName(page.background).c_str());
        out += line;
        out += "| Id | Name | Kind | x, y, w, h | Font | pco | bco | Align | Initial | What it is |\n";
        out += "|---|---|---|---|---|---|---|---|---|---|\n";
        for (const ObjectDesign& o : page.objects) {
            // Columns that do not apply to a kind keep the dash: a progress bar has neither font
            // nor alignment.
            std::string font = "-", align = "-", initial = "-";
            std::string pco = colourName(o.pco);
            switch (o.kind) {
            case Kind::Text:
            case Kind::MenuItem:
                font = std::to_string(o.font);
                align = std::string(kAlign[o.xcen]) + ", " + kVAlign[o.ycen];
                initial = shown(o.text) + ", txt_maxl " + std::to_string(o.maxLength);
                break;
            case Kind::ProgressBar:
                initial = "val " + std::to_string(o.value) + ", horizontal (dez 0)";
                break;
            case Kind::Waveform:
                pco = "pco0 " + pco;
                // For the main page's graph this reads "1 channel, grid 52857 light grey every 31
                // x 40 px, empty".
                initial = std::to_string(o.channels) + " channel, grid " + colourName(o.gridColour) + " every " +
                          std::to_string(o.gridWidth) + " x " + std::to_string(o.gridHeight) + " px, empty";
                break;
            }
            // The strings behind c_str() include temporaries from colourName(); they live until
            // the call ends, which is long enough for snprintf to copy them.
            snprintf(line, sizeof line, "| %d | `%s` | %s | %d, %d, %d, %d | %s | %s | %s | %s | %s | %s |\n", o.id,
                     o.name.c_str(), kindName(o.kind), o.box.x, o.box.y, o.box.w, o.box.h, font.c_str(), pco.c_str(),
                     colourName(o.bco).c_str(), align.c_str(), initial.c_str(), o.purpose.c_str());
            out += line;
        }
    }
    return out;
}

}  // namespace vd
