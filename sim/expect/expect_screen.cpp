#include "sim/expect/expect_screen.h"

#include <png.h>
#include <string.h>

#include <stdexcept>

#include "sim/scenario/printable.h"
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

Picture readReferencePicture(const std::string& path)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::string name = quoted(path, 200);
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        throw std::runtime_error("cannot read " + name + " as a PNG (" + image.message + ")");
    }
    const vd::Project& project = vd::orvaneProject();
    if (int(image.width) != project.width || int(image.height) != project.height) {
        png_image_free(&image);
        throw std::runtime_error(name + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                                 ", not the screen's " + std::to_string(project.width) + "x" +
                                 std::to_string(project.height));
    }
    image.format = PNG_FORMAT_RGB;
    Picture p;
    p.width = int(image.width);
    p.height = int(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
        throw std::runtime_error("cannot read " + name + " as a PNG (" + image.message + ")");
    }
    return p;
}

uint64_t differingPixels(const Picture& seen, const Picture& reference)
{
    uint64_t n = 0;
    for (size_t i = 0; i + 2 < seen.rgb.size() && i + 2 < reference.rgb.size(); i += 3) {
        n += memcmp(&seen.rgb[i], &reference.rgb[i], 3) != 0;
    }
    return n;
}

std::string differencePath(const std::string& reference)
{
    const std::string png = ".png";
    bool named = reference.size() > png.size() && reference.compare(reference.size() - png.size(), png.size(), png) == 0;
    return (named ? reference.substr(0, reference.size() - png.size()) : reference) + ".diff.png";
}

void writeDifference(const std::string& path, const Picture& seen, const Picture& reference)
{
    Picture diff = reference;
    for (size_t i = 0; i + 2 < diff.rgb.size(); i += 3) {
        if (memcmp(&seen.rgb[i], &reference.rgb[i], 3) != 0) {
            diff.rgb[i] = 255;
            diff.rgb[i + 1] = 0;
            diff.rgb[i + 2] = 0;
        } else {
            // Grey and faint, so that the red stands out on any screen.
            unsigned grey = (reference.rgb[i] * 3u + reference.rgb[i + 1] * 6u + reference.rgb[i + 2]) / 10u;
            uint8_t faint = uint8_t(192 + grey / 4);
            diff.rgb[i] = diff.rgb[i + 1] = diff.rgb[i + 2] = faint;
        }
    }
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(diff.width);
    image.height = png_uint_32(diff.height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, diff.rgb.data(), 0, nullptr)) {
        throw std::runtime_error("cannot write " + quoted(path, 200) + " (" + image.message + ")");
    }
}
