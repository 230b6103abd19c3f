// The whole option check on an argv: NUL bytes separate the arguments. It
// may refuse with a ParseError or show the help, nothing else; a run is
// never started.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "sim/run/command_line.h"
#include "sim/scenario/parse_error.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // An argument such as --events - or /dev/stdin must not wait for input.
    if (!freopen("/dev/null", "r", stdin)) {
        return 1;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    if (words.size() > 32) {
        return 0;
    }
    std::vector<const char*> argv{"orvane-sim"};
    for (const std::string& w : words) {
        // Devices and kernel files could block or never end: only ordinary
        // files are of interest here.
        if (w.find("/dev") != std::string::npos || w.find("/proc") != std::string::npos ||
            w.find("/sys") != std::string::npos) {
            return 0;
        }
        argv.push_back(w.c_str());
    }
    try {
        Scenario s = checkCommandLine(static_cast<int>(argv.size()), argv.data());
        // A checked scenario ends, or is a live run.
        if (!s.realTime && s.stopAt == vb::kNever && s.cycles == 0) {
            __builtin_trap();
        }
    } catch (const ParseError& e) {
        // One printable line.
        for (const char* c = e.what(); *c; c++) {
            if (*c < 0x20 || *c > 0x7E) {
                __builtin_trap();
            }
        }
    } catch (const HelpRequested&) {
    }
    return 0;
}
