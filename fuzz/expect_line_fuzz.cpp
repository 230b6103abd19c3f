// An events file's expect line: any words after "TIME expect" are refused
// with a ParseError or give a check inside the run's longest time. Lines
// that name a screen are left out: they read a picture from the disk.
#include <stdint.h>

#include <string>

#include "sim/expect/expect_line.h"
#include "sim/expect/expect_references.h"
#include "sim/scenario/input_ranges.h"
#include "sim/scenario/parse_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The first line is the time, the rest the words after "expect"; an
    // events file's line holds no newline.
    size_t newline = bytes.find('\n');
    std::string time = bytes.substr(0, newline);
    std::string rest = newline == std::string::npos ? "" : bytes.substr(newline + 1);
    for (char& c : rest) {
        if (c == '\n') c = ' ';
    }
    // As the events reader hands them over: one word before "expect", not
    // a comment.
    if (time.empty() || time[0] == '#' || time.find_first_of(" \t\r\v\f") != std::string::npos) {
        return 0;
    }
    std::string line = time + " expect " + rest;
    if (line.find("screen") != std::string::npos) {
        return 0;
    }
    try {
        ExpectReferences references;
        Expectation e = parseExpectLine(line, "fuzz.events:1", "", references);
        vb::Cycles longest = vb::seconds(kMaxDays * 86400);
        if (e.time > longest || e.window > longest || e.where != "fuzz.events:1") {
            __builtin_trap();
        }
        if (e.kind == Expectation::Kind::Command && !e.pattern) {
            __builtin_trap();
        }
    } catch (const ParseError&) {
    }
    return 0;
}
