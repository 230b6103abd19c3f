/*
 * Turns screen contents into 8-bit colour pictures and counts how far a screen is from a
 * reference. referenceOf does the conversion to RGB565 words once, so the check on a framebuffer
 * compares one word per pixel, with a second pass for colours no word can show exactly.
 */
#include "sim/expect/expect_screen.h"

#include "virtual_display/project.h"

Picture pictureOf(const vd::Framebuffer& screen)
{
    Picture p;
    p.width = screen.width();
    p.height = screen.height();
    p.rgb.reserve(size_t(p.width) * size_t(p.height) * 3);
    for (int y = 0; y < p.height; y++) {
        for (int x = 0; x < p.width; x++) {
            vd::Rgb c = vd::toRgb(screen.at(x, y));
            p.rgb.insert(p.rgb.end(), {c.r, c.g, c.b});
        }
    }
    return p;
}

ReferencePicture referenceOf(Picture picture)
{
    ReferencePicture r;
    r.picture = std::move(picture);
    size_t pixels = r.picture.rgb.size() / 3;
    r.screenWords.resize(pixels);
    for (size_t i = 0; i < pixels; i++) {
        const uint8_t* c = &r.picture.rgb[i * 3];
        // Keeps the top 5, 6 and 5 bits: (255, 128, 0) becomes 31, 32 and 0, packed as 0xFC00.
        uint16_t word = uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
        vd::Rgb shown = vd::toRgb(word);
        r.screenWords[i] = word;
        if (shown.r != c[0] || shown.g != c[1] || shown.b != c[2]) r.unshowable.push_back(uint32_t(i));
    }
    return r;
}

uint64_t differingPixels(const Picture& seen, const Picture& reference)
{
    uint64_t n = 0;
    for (size_t i = 0; i + 2 < seen.rgb.size() && i + 2 < reference.rgb.size(); i += 3) {
        n += seen.rgb[i] != reference.rgb[i] || seen.rgb[i + 1] != reference.rgb[i + 1] ||
             seen.rgb[i + 2] != reference.rgb[i + 2];
    }
    return n;
}

uint64_t differingPixels(const vd::Framebuffer& screen, const ReferencePicture& reference)
{
    const std::vector<uint16_t>& words = screen.pixels();
    if (reference.screenWords.size() != words.size()) {
        return words.size();
    }
    uint64_t n = 0;
    for (size_t i = 0; i < words.size(); i++) {
        n += words[i] != reference.screenWords[i];
    }
    // The first pass has counted an unshowable pixel whose word differs; this adds those whose
    // rounded word matches, so each counts exactly once.
    for (uint32_t i : reference.unshowable) {
        n += words[i] == reference.screenWords[i];
    }
    return n;
}

std::string differencePath(const std::string& reference)
{
    const std::string png = ".png";
    // The name must be longer than the suffix, so a path that is just ".png" becomes
    // ".png.diff.png".
    bool named = reference.size() > png.size() && reference.compare(reference.size() - png.size(), png.size(), png) == 0;
    return (named ? reference.substr(0, reference.size() - png.size()) : reference) + ".diff.png";
}
