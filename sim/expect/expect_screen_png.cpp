// The reference pictures' files and the difference pictures, read and
// written as PNG with libpng.
#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "sim/expect/expect_screen.h"
#include "sim/scenario/printable.h"
#include "virtual_display/project.h"

namespace {

// libpng's simplified reading from an open FILE, for the one file that was
// checked.
Picture decodePicture(FILE* file, const std::string& name)
{
    png_image image;
    memset(&image, 0, sizeof image);
    // libpng refuses an image whose version is not set; the zeroed rest tells it that nothing is
    // allocated yet.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file)) {
        throw std::runtime_error("cannot read " + name + " as a PNG (" + image.message + ")");
    }
    const vd::Project& project = vd::orvaneProject();
    // The header alone gives the size, so a picture of the wrong size is refused before memory is
    // taken for its pixels. libpng holds memory of its own from here on, hence the frees on the
    // ways out.
    if (int(image.width) != project.width || int(image.height) != project.height) {
        png_image_free(&image);
        throw std::runtime_error(name + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                                 ", not the screen's " + std::to_string(project.width) + "x" +
                                 std::to_string(project.height));
    }
    // Has libpng convert palette, grey and 16-bit files alike to three bytes a pixel, the layout
    // writeDifference() steps through.
    image.format = PNG_FORMAT_RGB;
    Picture p;
    p.width = int(image.width);
    p.height = int(image.height);
    try {
        p.rgb.resize(PNG_IMAGE_SIZE(image));
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    // A row stride of 0 means rows packed without gaps. This call releases libpng's memory even
    // when it fails, so no png_image_free() follows.
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
        throw std::runtime_error("cannot read " + name + " as a PNG (" + image.message + ")");
    }
    return p;
}

}  // namespace

ReferencePicture readReferencePicture(const std::string& path)
{
    std::string name = quoted(path, 200);
    // Without blocking: a FIFO put there since it was looked at opens at
    // once, and is refused below.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot read " + name + " (" + strerror(errno) + ")");
    }
    // Asks about the open descriptor, not the path, so the file judged here is the one decoded
    // even if the path is replaced meanwhile.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        throw std::runtime_error(name + " is not a regular file");
    }
    // From here the FILE owns the descriptor, and fclose() closes both.
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        throw std::runtime_error("cannot read " + name + " (" + strerror(errno) + ")");
    }
    Picture picture;
    try {
        picture = decodePicture(file, name);
    } catch (...) {
        fclose(file);
        throw;
    }
    fclose(file);
    ReferencePicture r = referenceOf(std::move(picture));
    r.device = info.st_dev;
    r.inode = info.st_ino;
    return r;
}

// Paints differing pixels red over a faint grey copy of the reference. The picture is finished in
// a temporary file and then renamed, so a failure leaves an earlier one at that path as it was.
void writeDifference(const Picture& seen, const ReferencePicture& ref)
{
    const Picture& reference = ref.picture;
    const std::string& path = ref.differencePath;
    std::string name = quoted(path, 200);
    Picture diff = reference;
    for (size_t i = 0; i + 2 < diff.rgb.size() && i + 2 < seen.rgb.size(); i += 3) {
        if (seen.rgb[i] != reference.rgb[i] || seen.rgb[i + 1] != reference.rgb[i + 1] ||
            seen.rgb[i + 2] != reference.rgb[i + 2]) {
            diff.rgb[i] = 255;
            diff.rgb[i + 1] = 0;
            diff.rgb[i + 2] = 0;
        } else {
            // Grey and faint, so that the red stands out on any screen.
            unsigned grey = (reference.rgb[i] * 3u + reference.rgb[i + 1] * 6u + reference.rgb[i + 2]) / 10u;
            // Squeezes 0..255 into 192..255: a reference pixel of 100,200,50 has grey 155 and
            // becomes 192 + 38 = 230.
            uint8_t faint = uint8_t(192 + grey / 4);
            diff.rgb[i] = diff.rgb[i + 1] = diff.rgb[i + 2] = faint;
        }
    }
    // The file there now must not be the reference, however it came to be.
    struct stat there;
    // Device and inode are compared because stat() follows links, so another path to the reference
    // is caught too. A path with no file yet passes.
    if (stat(path.c_str(), &there) == 0 && there.st_dev == ref.device && there.st_ino == ref.inode) {
        throw std::runtime_error("not written: " + name + " is the reference picture itself");
    }
    // The temporary file goes in the same folder, since rename() cannot cross file systems:
    // "out/d.png" is written as "out/.d.png.XXXXXX".
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string temporary = folder + "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot write " + name + " (" + strerror(errno) + ")");
    }
    // As a file created the ordinary way would be.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* file = fdopen(fd, "wb");
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(diff.width);
    image.height = png_uint_32(diff.height);
    image.format = PNG_FORMAT_RGB;
    std::string why;
    if (!file) {
        close(fd);
        why = strerror(errno);
    } else {
        if (!png_image_write_to_stdio(&image, file, 0, diff.rgb.data(), 0, nullptr)) why = image.message;
        // Buffered bytes may reach the disk only now, so a full disk can show up here first. An
        // earlier reason is kept.
        if (fclose(file) != 0 && why.empty()) why = strerror(errno);
    }
    if (why.empty() && rename(temporary.c_str(), path.c_str()) != 0) why = strerror(errno);
    if (!why.empty()) {
        unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + name + " (" + why + ")");
    }
}
