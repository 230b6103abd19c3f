// An input file of lines, read twice: once whole to check it before the
// run, then again line by line as the run goes, so that its size costs no
// memory. One that cannot be read twice (a pipe) is kept in memory.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <string>

// Lines of an input that another reader takes: in each input opened for
// `option`, a line whose second word is `word` goes to `take` (with the
// file's path and the line's "name:line") on the reading that checks the
// file, and is skipped by every reading. `take` may throw ParseError.
// The expect lines of --events are set aside from the start, with no one
// to take them until the checker does.
using LineTaker = std::function<void(const std::string& path, const std::string& where, const std::string& line)>;
void setAsideLines(const std::string& option, const std::string& word, LineTaker take);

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
    // Lines whose second word is `word` are skipped from now on, and given
    // to `take` if it is set.
    void setAside(const std::string& word, const std::string& path, LineTaker take);

private:
    bool nextOfAny(std::string& line);
    bool isSetAside(const std::string& line) const;

    std::istream& in_;
    std::string name_;
    std::string* copy_;
    long number_ = 0;
    std::string asideWord_, path_;
    LineTaker take_;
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
    void applySetAsides(bool checking);

    std::string path_;
    std::string option_;
    std::unique_ptr<std::istream> in_;
    std::unique_ptr<LineReader> lines_;
    bool once_ = false;  // cannot be read twice: the first reading is kept
    std::string bytes_;
};

// Without leading and trailing white space.
std::string trimmed(const std::string& line);
