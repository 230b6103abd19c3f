/*
 * Opens the output files of a run in three passes, so that the checks are done before any file
 * loses its contents: open them all, compare them with each other and with the inputs, and only
 * then empty them and make each FILE*. An `Opened` record per output, at the same index, tells
 * undo what to close and remove when a pass fails.
 */
#include "sim/outputs.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/parse_error.h"
#include "sim/printable.h"

namespace {

struct Opened {
    int fd = -1;
    bool created = false;
    struct stat info {};
};

// `opened` is shorter than `outputs` when an open failed midway. The standard streams stay open,
// and files that were there before are not removed.
void undo(std::vector<Opened>& opened, const std::vector<Output>& outputs)
{
    for (size_t i = 0; i < opened.size(); i++) {
        if (opened[i].fd > STDERR_FILENO) {
            close(opened[i].fd);
        }
        if (opened[i].created) {
            unlink(outputs[i].path.c_str());
        }
    }
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void openOutputs(std::vector<Output>& outputs, const std::vector<std::string>& inputs)
{
    std::vector<Opened> opened;
    auto fail = [&](const std::string& message) {
        undo(opened, outputs);
        throw ParseError(message);
    };
    for (const Output& out : outputs) {
        Opened o;
        if (out.path == "-") {
            o.fd = STDOUT_FILENO;
        } else {
            // Opened without emptying it; a missing file is created, and
            // removed again should another output fail.
            o.fd = open(out.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (o.fd < 0 && errno == ENOENT) {
                // O_EXCL makes this fail if the file has appeared since the first try, so
                // `created` marks only files made here and undo removes no other.
                o.fd = open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
                o.created = o.fd >= 0;
            }
            if (o.fd < 0) {
                fail(out.option + ": cannot write " + quoted(out.path, 200) + " (" + strerror(errno) + ")");
            }
        }
        fstat(o.fd, &o.info);
        opened.push_back(o);
    }
    for (size_t i = 0; i < outputs.size(); i++) {
        for (size_t j = 0; j < i; j++) {
            if (outputs[i].path == "-" && outputs[j].path == "-") {
                fail(outputs[j].option + " and " + outputs[i].option +
                     ": both standard output; give one of them a file");
            }
            // Regular files only, so two outputs may both go to /dev/null. A new file named twice
            // is caught too: the first open creates it and the second finds the same inode.
            if (S_ISREG(opened[i].info.st_mode) && sameFile(opened[i].info, opened[j].info)) {
                fail(outputs[j].option + " and " + outputs[i].option + ": the same file");
            }
        }
        for (const std::string& input : inputs) {
            struct stat in;
            if (S_ISREG(opened[i].info.st_mode) && stat(input.c_str(), &in) == 0 && sameFile(in, opened[i].info)) {
                fail(outputs[i].option + ": " + quoted(outputs[i].path, 200) + " is an input of the run");
            }
        }
    }
    for (size_t i = 0; i < outputs.size(); i++) {
        if (outputs[i].path == "-") {
            outputs[i].file = stdout;
            continue;
        }
        // fdopen with "wb" does not truncate, so the old contents have to go here.
        if (S_ISREG(opened[i].info.st_mode) && ftruncate(opened[i].fd, 0) != 0) {
            fail(outputs[i].option + ": cannot empty " + quoted(outputs[i].path, 200) + " (" + strerror(errno) + ")");
        }
        outputs[i].file = fdopen(opened[i].fd, "wb");
    }
}
