/*
 * Encodes a framebuffer as an RGB PNG through libpng and reports write failures as exceptions that
 * name the path. The stream overload does the encoding and closes its file on success and on
 * failure; the path overload opens a file and hands it over. Replacement runs the same encoder on
 * a hidden temporary beside the target, then renames it into place.
 */
#include "sim/outputs/png_file.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "sim/scenario/printable.h"

namespace {

// Where libpng writes, and what went wrong: its errors come back here, not
// as lines of its own on standard error.
struct Sink {
    FILE* file;
    int error = 0;
    std::string message;
};

// libpng requires that its error handler does not return, so this one jumps to the setjmp in
// writePng, which cleans up and throws. Only the first message is kept.
void onError(png_structp png, png_const_charp message)
{
    Sink* sink = static_cast<Sink*>(png_get_error_ptr(png));
    if (sink->message.empty()) {
        sink->message = message;
    }
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, size_t size)
{
    Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
    // A short write saves errno before png_error jumps away, so the exception can give the
    // system's reason; EIO stands in when errno is 0.
    if (fwrite(data, 1, size, sink->file) != size) {
        sink->error = errno ? errno : EIO;
        png_error(png, "write error");
    }
}

void onFlush(png_structp) {}

std::string cannotWrite(const std::string& path, const std::string& why)
{
    return "cannot write " + quoted(path, 200) + " (" + why + ")";
}

}  // namespace

void writePng(FILE* f, const std::string& path, const vd::Framebuffer& screen)
{
    // On the heap: what libpng changes after the setjmp must be there after its longjmp.
    auto sink = std::make_unique<Sink>();
    sink->file = f;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink.get(), onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        fclose(f);
        throw std::runtime_error(cannotWrite(path, "out of memory"));
    }
    // Built before setjmp, so the jump back does not skip its construction and the throw still
    // frees it.
    std::vector<png_byte> row(size_t(screen.width()) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        throw std::runtime_error(cannotWrite(path, sink->error ? strerror(sink->error) : "libpng: " + sink->message));
    }
    png_set_write_fn(png, sink.get(), onWrite, onFlush);
    png_set_IHDR(png, info, png_uint_32(screen.width()), png_uint_32(screen.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Screens are flat colour: the fastest compression already packs them well.
    png_set_compression_level(png, 1);
    // Sub filtering stores each byte as its difference from the same channel one pixel to the
    // left, so a run of one colour becomes zeros.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < screen.height(); y++) {
        for (int x = 0; x < screen.width(); x++) {
            vd::Rgb c = vd::toRgb(screen.at(x, y));
            row[size_t(x) * 3] = c.r;
            row[size_t(x) * 3 + 1] = c.g;
            row[size_t(x) * 3 + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may fail only now. Clearing errno keeps an older value out of the message;
    // fclose runs even after a failed flush, and its errno counts only if the flush left none.
    errno = 0;
    bool ok = fflush(f) == 0;
    int error = errno;
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        throw std::runtime_error(cannotWrite(path, strerror(error ? error : errno ? errno : EIO)));
    }
}

void writePng(const std::string& path, const vd::Framebuffer& screen)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        throw std::runtime_error(cannotWrite(path, strerror(errno)));
    }
    writePng(f, path, screen);
}

void replaceWithPng(const std::string& path, const vd::Framebuffer& screen)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // "out/a.png" gives "out/.a.png.XXXXXX", whose X's mkstemp fills in. Staying in the target's
    // directory spares the rename a move between file systems.
    std::string temporary = dir + "." + path.substr(dir.size()) + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        throw std::runtime_error(cannotWrite(path, strerror(errno)));
    }
    // The permissions a new file gets, not mkstemp's private ones.
    mode_t mask = umask(0);
    umask(mask);
    // With a umask of 022 the file gets 0644. The umask can only be read by setting it, hence the
    // pair of calls above.
    fchmod(fd, 0666 & ~mask);
    FILE* f = fdopen(fd, "wb");
    try {
        if (!f) {
            close(fd);
            throw std::runtime_error(cannotWrite(path, strerror(errno)));
        }
        writePng(f, path, screen);
        if (rename(temporary.c_str(), path.c_str()) != 0) {
            throw std::runtime_error(cannotWrite(path, strerror(errno)));
        }
    } catch (const std::runtime_error&) {
        unlink(temporary.c_str());
        throw;
    }
}
