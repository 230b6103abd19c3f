// The expect lines of an events file: what the run must show, and when.
// Each is read whole before the run (a bad one is refused as bad input) and
// checked as the run goes.
#pragma once

#include <memory>
#include <string>

#include "sim/expect/expect_screen.h"
#include "virtual_board/virtual_board.h"

namespace re2 {
class RE2;
}

// A regular expression in RE2's syntax over bytes, compiled once. RE2
// matches in time linear in the text, so no expression can hang a run, and
// compiles within a stated memory: what it cannot take (a backreference, a
// lookaround, a repeat too large) is refused when the line is read.
class Pattern {
public:
    // The compiled form and its matching cache together, at most.
    static constexpr int64_t kMaxMemory = 256 << 10;
    // Throws std::runtime_error with the reason, in a few words.
    explicit Pattern(const std::string& expression);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    // Somewhere in `text`.
    bool foundIn(const std::string& text) const;

private:
    std::unique_ptr<re2::RE2> compiled_;
};

struct Expectation {
    enum class Kind { Text, Command, Beep, Click, Alarm, AlarmDrawn, Page, Standby, Pin, Screen };
    Kind kind = Kind::Text;
    // "no X for D": X must not happen in the window; otherwise it must.
    bool absent = false;
    vb::Cycles time = 0;
    // The window's length; 0 with `instant` for a check at `time` alone.
    vb::Cycles window = 0;
    bool instant = false;
    std::string object;  // Text
    std::string text;    // Text: what it shows; Command: the expression as written
    // Command; Text with `matching`, whose `text` is then the expression.
    std::shared_ptr<const Pattern> pattern;
    int page = 0;        // Page
    size_t wire = 0;     // Pin: a wire of --vcd-pins
    bool high = false;   // Pin
    std::string picture;  // Screen: the reference PNG's path, as the run opens it
    uint64_t tolerance = 0;  // Screen: pixels that may differ
    std::shared_ptr<const ReferencePicture> reference;  // Screen: read when the line is
    // "file:line" and the line's words after the time, for messages (each
    // word cut to its first 80 bytes, written as the log writes text).
    std::string where;
    std::string said;
};

// `line` is an events file's line whose second word is "expect"; `where` is
// its "file:line", `folder` the events file's folder ("" for the current
// one), against which a picture's path is taken; pictures and patterns are
// taken from `references`, shared with the run's other lines. Throws
// ParseError.
class ExpectReferences;
Expectation parseExpectLine(const std::string& line, const std::string& where, const std::string& folder,
                            ExpectReferences& references);
