// The reference pictures an expect line names, as files: each read once,
// however many lines name it and however they spell its path.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <new>
#include <stdexcept>

#include "sim/expect/expect_references.h"
#include "sim/scenario/printable.h"

namespace {

const char* kindOf(const struct stat& s)
{
    if (S_ISDIR(s.st_mode)) return "a directory";
    if (S_ISFIFO(s.st_mode)) return "a FIFO";
    if (S_ISCHR(s.st_mode)) return "a character device";
    if (S_ISBLK(s.st_mode)) return "a block device";
    if (S_ISSOCK(s.st_mode)) return "a socket";
    return "not a file";
}

bool hasControlBytes(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<const ReferencePicture> ExpectReferences::picture(const std::string& path, const std::string& where)
{
    std::string name = quoted(path, 200);
    // A NUL would end the name the system sees, so that the difference
    // picture's name could be the reference's own.
    if (hasControlBytes(path)) {
        throw std::runtime_error("the picture's name " + name + " holds control bytes");
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        throw std::runtime_error("cannot read " + name + " (" + strerror(errno) + ")");
    }
    // Read only from a regular file: a FIFO would block the run before it
    // starts, a device give anything.
    if (!S_ISREG(info.st_mode)) {
        throw std::runtime_error(name + " is " + kindOf(info) + ", not a regular file");
    }
    auto known = byFile_.find({info.st_dev, info.st_ino});
    if (known != byFile_.end()) {
        return known->second;
    }
    if (pictures_.size() == kMaxPictures) {
        throw std::runtime_error(name + " is one picture file more than a run takes: at most " +
                                 std::to_string(kMaxPictures) + ", each up to 3.5 MB held");
    }
    std::shared_ptr<ReferencePicture> p;
    try {
        p = std::make_shared<ReferencePicture>(readReferencePicture(path));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("not enough memory to decode " + name);
    }
    p->path = path;
    p->firstNamedAt = where;
    p->differencePath = differencePath(path);
    byFile_[{p->device, p->inode}] = p;
    pictures_.push_back(p);
    return p;
}

