#include "sim/scenario/input_file.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "sim/scenario/input_ranges.h"
#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"

LineReader::LineReader(std::istream& in, const std::string& name, std::string* copy)
    : in_(in), name_(printable(name)), copy_(copy)
{
}

namespace {

struct SetAside {
    std::string option, word;
    LineTaker take;
};

std::vector<SetAside>& setAsides()
{
    // An events file's expect lines are checks, not events: every reader of
    // events leaves them aside, and orvane-sim's checker takes them.
    static std::vector<SetAside> all = {{"--events", "expect", nullptr}};
    return all;
}

}  // namespace

void setAsideLines(const std::string& option, const std::string& word, LineTaker take)
{
    for (SetAside& a : setAsides()) {
        if (a.option == option && a.word == word) {
            a.take = std::move(take);
            return;
        }
    }
    setAsides().push_back({option, word, std::move(take)});
}

void LineReader::setAside(const std::string& word, const std::string& path, LineTaker take)
{
    asideWord_ = word;
    path_ = path;
    take_ = std::move(take);
}

bool LineReader::isSetAside(const std::string& line) const
{
    const char* space = " \t\r\v\f";
    size_t first = line.find_first_not_of(space);
    if (first == std::string::npos || line[first] == '#') return false;
    size_t second = line.find_first_not_of(space, line.find_first_of(space, first));
    return second != std::string::npos && line.compare(second, asideWord_.size(), asideWord_) == 0 &&
           (second + asideWord_.size() == line.size() ||
            std::string(space).find(line[second + asideWord_.size()]) != std::string::npos);
}

bool LineReader::next(std::string& line)
{
    while (nextOfAny(line)) {
        if (asideWord_.empty() || !isSetAside(line)) return true;
        if (take_) take_(path_, where(), line);
    }
    return false;
}

bool LineReader::nextOfAny(std::string& line)
{
    line.clear();
    number_++;
    // Straight from the buffer: a sentry per character would cost more than
    // the parsing.
    std::streambuf* buffer = in_.rdbuf();
    for (int c; (c = buffer->sbumpc()) != std::char_traits<char>::eof();) {
        if (copy_) {
            *copy_ += static_cast<char>(c);
        }
        if (c == '\n') {
            return true;
        }
        if (line.size() == kMaxLineLength) {
            throw ParseError(where() + ": longer than " + std::to_string(kMaxLineLength) + " characters");
        }
        line += static_cast<char>(c);
    }
    return !line.empty();
}

std::string LineReader::where() const
{
    return name_ + ":" + std::to_string(number_);
}

void InputFile::applySetAsides(bool checking)
{
    for (const SetAside& a : setAsides()) {
        if (a.option == option_) lines_->setAside(a.word, path_, checking ? a.take : nullptr);
    }
}

InputFile::InputFile(const std::string& path, const std::string& option) : path_(path), option_(option)
{
    std::string prefix = option.empty() ? "" : option + ": ";
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw ParseError(prefix + quoted(path, 200) + " is a directory, not a file");
    }
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (path.empty() || !*file) {
        throw ParseError(prefix + "cannot read " + quoted(path, 200));
    }
    // A pipe or a device gives its bytes once: what the check reads is kept
    // for the run (line by line, so that an endless one is refused at its
    // first bad line).
    once_ = !(stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode));
    in_ = std::move(file);
    lines_ = std::make_unique<LineReader>(*in_, path_, once_ ? &bytes_ : nullptr);
    applySetAsides(true);
}

void InputFile::rewind()
{
    if (once_) {
        in_ = std::make_unique<std::istringstream>(std::move(bytes_));
        bytes_.clear();
        once_ = false;
    } else {
        in_->clear();
        in_->seekg(0);
    }
    lines_ = std::make_unique<LineReader>(*in_, path_);
    applySetAsides(false);
}

std::string trimmed(const std::string& line)
{
    // The white space that splits words (operator>>) is white space here too.
    const char* space = " \t\r\v\f";
    size_t first = line.find_first_not_of(space);
    if (first == std::string::npos) {
        return "";
    }
    size_t last = line.find_last_not_of(space);
    return line.substr(first, last - first + 1);
}
