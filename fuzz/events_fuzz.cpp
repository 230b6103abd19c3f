// The events file parser: any bytes are refused with a ParseError or give
// events within the stated ranges.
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
        for (const Event& e : parseEvents(in, "fuzz.events")) {
            bool ok = e.time <= vb::seconds(kMaxDays * 86400) && e.rate >= 0 && e.rate <= kMaxCountRate &&
                      e.millivolts <= kMaxBatteryMillivolts;
            if (e.kind == Event::Kind::Press) {
                ok = ok && !e.keys.empty() && e.duration > 0 && e.duration <= vb::seconds(kMaxDays * 86400);
            }
            if (!ok) {
                __builtin_trap();
            }
        }
    } catch (const ParseError&) {
    }
    return 0;
}
