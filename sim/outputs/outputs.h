// The files a run writes. They are opened together once every argument and
// input is checked, in two steps: opened and checked without being touched
// (a missing one created), then emptied for the run. If any of them cannot
// be opened, none is touched (none emptied, none left created).
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

// Call first in main(): a closed standard descriptor (0, 1 or 2) gets
// /dev/null, so that no file the run opens takes its number and receives
// what was meant for it. Standard output closed is then refused as an output.
void guardStandardStreams();

struct Output {
    std::string option;  // "--log", for messages
    std::string path;    // "-" for standard output
    bool needsSeek = false;  // a WAV file is written back at its start
    // Written whole if at all, to a new file in its folder renamed to the
    // path (an expect screen's difference): checked, never opened here.
    bool replaced = false;
    // Filled by openOutputs:
    bool present = false;  // `info` is the file's: opened, or a replaced one that exists
    bool stored = false;  // a regular file (its size takes room on a disk)
    FILE* file = nullptr;  // once committed
    int fd = -1;
    bool created = false;
    struct stat info {};
};

struct Input {
    std::string option;  // "--events"
    std::string path;
};

// Opens every output without emptying it, or throws ParseError naming the
// option and leaves the files as they were. Two outputs may not be the same
// file, nor may an output be an input of the run, nor may a file in
// `screenshotsDir` under a screenshot's name be an input or an output. A
// replaced output is checked the same way (and, while it does not exist,
// against the others that do not) and must be a regular file if it exists.
void openOutputs(std::vector<Output>& outputs, const std::vector<Input>& inputs, const std::string& screenshotsDir);
// Empties the opened files for the run and gives each its FILE*. Throws
// ParseError (having abandoned them all) if one cannot be emptied.
void commitOutputs(std::vector<Output>& outputs);
// Closes opened outputs before their commit; removes those it created.
void abandonOutputs(std::vector<Output>& outputs);

// "000060.000s.png": the name of the screen at device second `ms / 1000`,
// the seconds with `digits` digits (at least), so that names sort in time order.
std::string screenshotName(uint64_t milliseconds, int digits);
bool isScreenshotName(const std::string& name);

// An output written as the run goes: every write checked, the first error
// kept, so that a lost byte is never silent.
class OutputFile {
public:
    OutputFile(const std::string& option, const std::string& path, FILE* file) : option_(option), path_(path), f_(file) {}
    void write(const void* data, size_t size)
    {
        if (fwrite(data, 1, size, f_) != size) failed();
    }
    void put(uint8_t byte)
    {
        if (putc(byte, f_) == EOF) failed();
    }
    void write(const std::string& text) { write(text.data(), text.size()); }
    FILE* file() const { return f_; }
    bool ok() const { return error_ == 0; }
    // Flushes, and closes unless it is standard output; "" or the problem.
    std::string close();
    // "--log: cannot write 'out.log' (No space left on device)", or "".
    std::string problem() const;

private:
    void failed();

    std::string option_, path_;
    FILE* f_;
    int error_ = 0;
};
