// An input file of lines, read twice: once whole to check it before the
// run, then again line by line as the run goes, so that its size costs no
// memory. One that cannot be read twice (a pipe) is kept in memory.
#pragma once

#include <istream>
#include <memory>
#include <string>

// Lines of at most kMaxLineLength, so that a binary or endless input is
// refused at once rather than read into memory.
class LineReader {
public:
    // `copy`, if given, receives every byte read.
    LineReader(std::istream& in, const std::string& name, std::string* copy = nullptr);
    // The next line without its newline; false at the end.
    bool next(std::string& line);
    // "name:line", for messages.
    std::string where() const;

private:
    std::istream& in_;
    std::string name_;
    std::string* copy_;
    long number_ = 0;
};

class InputFile {
public:
    // Throws ParseError for a directory or a file that cannot be read,
    // naming `option` ("--events") if given.
    explicit InputFile(const std::string& path, const std::string& option = "");
    LineReader& lines() { return *lines_; }
    // Back to the first line.
    void rewind();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<std::istream> in_;
    std::unique_ptr<LineReader> lines_;
    bool once_ = false;  // cannot be read twice: the first reading is kept
    std::string bytes_;
};

// Without leading and trailing white space.
std::string trimmed(const std::string& line);
