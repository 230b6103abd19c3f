/*
 * Writes a framebuffer as an 8-bit RGB PNG with libpng, one row at a time, to a path or an already
 * open stream. The path overload hands its stream to the other, which closes it both on success
 * and before the errors it throws. The messages name the path but give no system reason.
 */
#include "sim/png_file.h"

#include <png.h>
#include <stdio.h>

#include <stdexcept>
#include <vector>

namespace frontend {

void writePng(const std::string& path, const vd::Framebuffer& screen)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        throw std::runtime_error("cannot write '" + path + "'");
    }
    writePng(f, path, screen);
}

void writePng(FILE* f, const std::string& path, const vd::Framebuffer& screen)
{
    // With no handlers given, libpng's own error handler prints to standard error and then jumps
    // to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        fclose(f);
        throw std::runtime_error("cannot write '" + path + "': out of memory");
    }
    std::vector<png_byte> row(size_t(screen.width()) * 3);
    // Later libpng failures resume here with a nonzero value, so the structs and the file are
    // released in one place.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        throw std::runtime_error("cannot write '" + path + "'");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(screen.width()), png_uint_32(screen.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Screens are flat colour: the fastest compression already packs them well.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < screen.height(); y++) {
        for (int x = 0; x < screen.width(); x++) {
            vd::Rgb c = vd::toRgb(screen.at(x, y));
            // Three bytes a pixel: x = 2 fills bytes 6, 7 and 8.
            row[size_t(x) * 3] = c.r;
            row[size_t(x) * 3 + 1] = c.g;
            row[size_t(x) * 3 + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    bool ok = fflush(f) == 0;
    // fclose stands first in the condition so that it runs even when the flush failed.
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        throw std::runtime_error("cannot write '" + path + "'");
    }
}

}  // namespace frontend
