/*
 * Takes the run's output files from their names to checked writing. guardStandardStreams comes
 * first, then openOutputs, which checks and opens without emptying, then commitOutputs, which
 * empties the files and makes each FILE*; abandonOutputs undoes the opening if the run is given up
 * in between. Files are told apart by device and inode rather than by path, so links and other
 * spellings are seen through. OutputFile then wraps a FILE* and keeps the first write error until
 * it is asked for.
 */
#include "sim/outputs/outputs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <memory>

#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"

namespace {

// Set by guardStandardStreams and read by openOutputs: once /dev/null stands in for the closed
// descriptor, fstat could no longer tell.
bool standardOutputClosed = false;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Files whose bytes can be told apart: one written over another loses them.
bool holdsBytes(const struct stat& s)
{
    // Terminals and /dev/null are left out, so several outputs may share one.
    return S_ISREG(s.st_mode) || S_ISFIFO(s.st_mode);
}

// Two outputs not there yet (replaced ones: the others are created when
// opened) that would be one file: the same name in the same folder.
bool sameFutureFile(const Output& a, const Output& b)
{
    // "a.png" splits into "." and "a.png", "/a.png" into "/" and "a.png". The folders are then
    // compared by inode, so "a.png" and "./a.png" count as the same file.
    auto split = [](const std::string& path) {
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::pair<std::string, std::string>{".", path}
                                          : std::pair<std::string, std::string>{slash == 0 ? "/" : path.substr(0, slash),
                                                                                path.substr(slash + 1)};
    };
    auto [folderA, nameA] = split(a.path);
    auto [folderB, nameB] = split(b.path);
    struct stat sa, sb;
    return nameA == nameB && stat(folderA.c_str(), &sa) == 0 && stat(folderB.c_str(), &sb) == 0 && sameFile(sa, sb);
}

std::string named(const Output& out)
{
    return out.path == "-" ? std::string("standard output") : quoted(out.path, 200);
}

// The first file among `inputs` and the opened `outputs` that `info` is, as
// "the file of --events"; "" if none.
std::string whichFile(const struct stat& info, const std::vector<Output>& outputs, const std::vector<Input>& inputs)
{
    for (const Input& in : inputs) {
        struct stat s;
        // Inputs are known by path only, so each is looked up again; one that cannot be found
        // matches nothing.
        if (stat(in.path.c_str(), &s) == 0 && holdsBytes(s) && sameFile(s, info)) {
            return "the file of " + in.option + ", an input of the run";
        }
    }
    for (const Output& out : outputs) {
        // `info` means something only when `present` is set.
        if (out.present && holdsBytes(out.info) && sameFile(out.info, info)) {
            return "the file of " + out.option;
        }
    }
    return "";
}

// A screenshot replaces the file of its name: that name must not be one of
// the run's own files, however it is spelt (a link, another path).
void checkScreenshotFolder(const std::string& dir, const std::vector<Output>& outputs,
                           const std::vector<Input>& inputs)
{
    // The pointer closes the folder on the throws below as well.
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(dir.c_str()), closedir);
    if (!folder) {
        throw ParseError("--screenshots: cannot read " + quoted(dir, 200) + " (" + strerror(errno) + ")");
    }
    while (const dirent* entry = readdir(folder.get())) {
        std::string name = entry->d_name;
        struct stat s;
        // stat follows links, so a link with a screenshot's name that leads to the run's log is
        // found. Entries that cannot be looked up are passed over.
        if (!isScreenshotName(name) || stat((dir + "/" + name).c_str(), &s) != 0) {
            continue;
        }
        std::string which = whichFile(s, outputs, inputs);
        if (!which.empty()) {
            throw ParseError("--screenshots: " + quoted(dir + "/" + name, 200) + " is " + which +
                             "; a screenshot would replace it");
        }
    }
}

}  // namespace

void guardStandardStreams()
{
    // Goes upwards because open returns the lowest free number: with 0 already filled, a closed 1
    // is the next one handed out.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free descriptor: this one.
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (fd == STDOUT_FILENO) {
                standardOutputClosed = true;
            }
        }
    }
}

void abandonOutputs(std::vector<Output>& outputs)
{
    for (Output& out : outputs) {
        // Standard output was only borrowed and stays open.
        if (out.fd > STDERR_FILENO) {
            close(out.fd);
        }
        if (out.created) {
            unlink(out.path.c_str());
        }
        // With the fields reset, a second call finds nothing to close or remove.
        out.fd = -1;
        out.created = false;
    }
}

void openOutputs(std::vector<Output>& outputs, const std::vector<Input>& inputs, const std::string& screenshotsDir)
{
    // Messages are built in full before this runs, so strerror sees the errno of the failed call
    // and not one left by close or unlink.
    auto fail = [&](const std::string& message) {
        abandonOutputs(outputs);
        throw ParseError(message);
    };
    // What can be told from a name alone, before anything is opened (opening
    // a pipe would wait for its reader).
    for (const Output& out : outputs) {
        struct stat s;
        if (out.path == "-" && standardOutputClosed) {
            fail(out.option + ": standard output is closed; give a file");
        }
        bool exists = out.path == "-" ? fstat(STDOUT_FILENO, &s) == 0 : stat(out.path.c_str(), &s) == 0;
        // A missing file passes, as it will be created as a regular one.
        if (out.needsSeek && exists && !S_ISREG(s.st_mode)) {
            fail(out.option + ": " + named(out) + " is not a regular file (the file's start is written again at the end)");
        }
        if (exists && S_ISDIR(s.st_mode)) {
            fail(out.option + ": " + named(out) + " is a directory");
        }
        if (out.replaced && exists && !S_ISREG(s.st_mode)) {
            fail(out.option + ": " + named(out) + " is not a regular file");
        }
    }
    for (Output& out : outputs) {
        if (out.replaced) {
            continue;  // looked at once the others are opened, and created
        } else if (out.path == "-") {
            out.fd = STDOUT_FILENO;
        } else {
            // Opened without emptying it; a missing file is created, and
            // removed again should another output fail.
            out.fd = open(out.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (out.fd < 0 && errno == ENOENT) {
                // O_EXCL makes this fail if the file has appeared since the first try, so
                // `created` marks only files made here and abandonOutputs removes no other.
                out.fd = open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
                out.created = out.fd >= 0;
            }
            if (out.fd < 0) {
                fail(out.option + ": cannot write " + quoted(out.path, 200) + " (" + strerror(errno) + ")");
            }
        }
        fstat(out.fd, &out.info);
        out.present = true;
        out.stored = S_ISREG(out.info.st_mode);
    }
    for (Output& out : outputs) {
        if (out.replaced) {
            // Looked up only after the loop above has created the missing files, so a replaced
            // output that names one of them is found present and compared by inode.
            out.present = stat(out.path.c_str(), &out.info) == 0;
        }
    }
    for (size_t i = 0; i < outputs.size(); i++) {
        for (size_t j = 0; j < i; j++) {
            if (outputs[i].path == "-" && outputs[j].path == "-") {
                fail(outputs[j].option + " and " + outputs[i].option +
                     ": both standard output; give one of them a file");
            }
            // Both there: compare inodes. Both missing, which only replaced outputs can be by now:
            // compare folder and name. One there and one not: they are different files.
            bool same = outputs[i].present && outputs[j].present
                            ? holdsBytes(outputs[i].info) && sameFile(outputs[i].info, outputs[j].info)
                            : !outputs[i].present && !outputs[j].present && sameFutureFile(outputs[i], outputs[j]);
            if (same) {
                fail(outputs[j].option + " and " + outputs[i].option + ": the same file");
            }
        }
        // The empty list limits the search to the inputs; the outputs were compared with each
        // other just above.
        std::string which = holdsBytes(outputs[i].info) ? whichFile(outputs[i].info, {}, inputs) : "";
        if (!which.empty()) {
            fail(outputs[i].option + ": " + named(outputs[i]) + " is " + which);
        }
    }
    if (!screenshotsDir.empty()) {
        // checkScreenshotFolder throws on its own and knows nothing of the open files, so its
        // error is caught to abandon them before it goes on.
        try {
            checkScreenshotFolder(screenshotsDir, outputs, inputs);
        } catch (const ParseError& e) {
            fail(e.what());
        }
    }
}

void commitOutputs(std::vector<Output>& outputs)
{
    for (Output& out : outputs) {
        // All files are emptied before the first FILE* is made, so a failure here still finds
        // plain descriptors to close. Pipes and replaced outputs have `stored` false and are
        // skipped, and standard output keeps what is already in it, as when a shell appends to a
        // file.
        if (out.path != "-" && out.stored && ftruncate(out.fd, 0) != 0) {
            std::string message = out.option + ": cannot empty " + quoted(out.path, 200) + " (" + strerror(errno) + ")";
            abandonOutputs(outputs);
            throw ParseError(message);
        }
    }
    for (Output& out : outputs) {
        if (out.replaced) continue;
        // fdopen does not truncate with "wb"; the loop above has done that. The FILE* takes over
        // the descriptor, and closing it closes both.
        out.file = out.path == "-" ? stdout : fdopen(out.fd, "wb");
        out.created = false;  // the run's own now
    }
}

std::string screenshotName(uint64_t milliseconds, int digits)
{
    char name[64];
    // `digits` is a least width, so longer times are not cut: 1234567 ms with 6 digits gives
    // "001234.567s.png". isScreenshotName has to accept whatever this makes.
    snprintf(name, sizeof name, "%0*llu.%03llus.png", digits, (unsigned long long)(milliseconds / 1000),
             (unsigned long long)(milliseconds % 1000));
    return name;
}

bool isScreenshotName(const std::string& name)
{
    // Digits, a point, three digits, "s.png".
    const std::string tail = "s.png";
    size_t point = name.find('.');
    // The length must fit exactly: in "000060.000s.png" the point is at 6, and 6 + 4 + 5 makes 15
    // characters. The number of digits before the point is free, but at least one.
    if (point == 0 || point == std::string::npos || name.size() != point + 4 + tail.size() ||
        name.compare(point + 4, tail.size(), tail) != 0) {
        return false;
    }
    for (size_t i = 0; i < point + 4; i++) {
        if (i != point && (name[i] < '0' || name[i] > '9')) {
            return false;
        }
    }
    return true;
}

void OutputFile::failed()
{
    if (error_ == 0) {
        // 0 stands for no error, so a failure that left errno at 0 is kept as EIO.
        error_ = errno ? errno : EIO;
    }
}

std::string OutputFile::problem() const
{
    if (error_ == 0) {
        return "";
    }
    std::string where = path_ == "-" ? "standard output" : quoted(path_, 200);
    return option_ + ": cannot write " + where + " (" + strerror(error_) + ")";
}

std::string OutputFile::close()
{
    // A second call only repeats the result of the first.
    if (!f_) {
        return problem();
    }
    // Cleared so that failed() does not pick up an errno from some earlier call.
    errno = 0;
    // Writes are buffered, so a full disk may show only now. Standard output is not closed below
    // and needs this flush for its error to be seen.
    if (fflush(f_) != 0) {
        failed();
    }
    if (f_ != stdout && fclose(f_) != 0) {
        failed();
    }
    f_ = nullptr;
    return problem();
}
