// The pulse file parser: refused with a ParseError, or times within range.
#include <stdint.h>

#include <sstream>
#include <string>

#include "sim/scenario/input_ranges.h"
#include "sim/scenario/inputs.h"
#include "sim/scenario/parse_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        for (vb::Cycles t : parsePulses(in, "fuzz.pulses")) {
            if (t > vb::seconds(kMaxDays * 86400)) {
                __builtin_trap();
            }
        }
    } catch (const ParseError&) {
    }
    return 0;
}
