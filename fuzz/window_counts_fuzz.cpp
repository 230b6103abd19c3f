// The --window-counts list: refused with a ParseError, or runs the detector
// takes (no count beyond one window, no more windows than stated).
#include <stdint.h>

#include <string>

#include "sim/scenario/input_ranges.h"
#include "sim/scenario/inputs.h"
#include "sim/scenario/parse_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        std::vector<vb::WindowRun> runs = parseWindowCounts(std::string(reinterpret_cast<const char*>(data), size));
        uint64_t windows = 0;
        for (const vb::WindowRun& r : runs) {
            windows += r.repeat;
        }
        if (runs.empty() || windows > kMaxWindows) {
            __builtin_trap();
        }
        vb::reset();
        vb::setWindowRuns(runs);  // throws on a count the input cannot take
    } catch (const ParseError&) {
    }
    return 0;
}
