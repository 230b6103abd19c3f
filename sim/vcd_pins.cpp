/*
 * Names the trace's wires and turns a comma-separated list of names into wire indexes. The parser
 * marks each name in a flag per wire and reads the flags out in index order, so "PB3,PB0" gives
 * {0, 1} whatever order was typed.
 */
#include "sim/vcd_pins.h"

#include "sim/parse_error.h"
#include "sim/printable.h"

namespace {

// Indexed by VcdWire, so the order has to match the enum's. A name too few would still compile and
// leave a null pointer at the end.
const char* const kNames[kVcdWireCount] = {
    "PB0", "PB3", "PA8", "PA15", "PA1", "PC13", "PB13", "PB14", "PB12", "PB5", "PB6", "PB7", "PB8", "PB9",
    "PB10", "tick_handler", "pulse_handler", "standby", "display_powered",
};

}  // namespace

const char* vcdWireName(size_t wire)
{
    return kNames[wire];
}

std::string vcdWireNames()
{
    std::string all;
    for (size_t i = 0; i < kVcdWireCount; i++) {
        all += (i ? "," : "") + std::string(kNames[i]);
    }
    return all;
}

std::vector<size_t> allVcdWires()
{
    std::vector<size_t> all;
    for (size_t i = 0; i < kVcdWireCount; i++) all.push_back(i);
    return all;
}

std::vector<size_t> parseVcdPins(const std::string& list)
{
    std::vector<bool> chosen(kVcdWireCount, false);
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        // An empty list or a trailing comma yields an empty name, which matches no wire and is
        // refused below.
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t wire = 0;
        while (wire < kVcdWireCount && name != kNames[wire]) wire++;
        if (wire == kVcdWireCount) {
            throw ParseError("--vcd-pins: " + quoted(name) + " is not one of " + vcdWireNames());
        }
        if (chosen[wire]) {
            throw ParseError("--vcd-pins: " + quoted(name) + " is given twice");
        }
        chosen[wire] = true;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<size_t> wires;
    for (size_t i = 0; i < kVcdWireCount; i++) {
        if (chosen[i]) wires.push_back(i);
    }
    return wires;
}
