/*
 * Holds the fixed list of trace wires and the lookups around it: names, the choice made by
 * --vcd-pins, starting values, and the wire that a pin change or a probe moves. A wire is its
 * position in VcdWire throughout, so the enum and both name tables must keep the same order. The
 * two change lookups give no wire for PB10 or DisplayPowered, so those have to be moved by other
 * means.
 */
#include "sim/scenario/vcd_pins.h"

#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"

namespace {

// Indexed by VcdWire. A name too few would still compile and leave a null pointer at the end.
const char* const kNames[kVcdWireCount] = {
    "PB0", "PB3", "PA8", "PA15", "PA1", "PC13", "PB13", "PB14", "PB12", "PB5", "PB6", "PB7", "PB8", "PB9",
    "PB10", "tick_handler", "pulse_handler", "standby", "display_powered",
};

// In the trace: each pin with what the board wires to it, so that a viewer
// shows both; the derived signals as they are.
const char* const kTraceNames[kVcdWireCount] = {
    "PB0_detector",        "PB3_beeper",         "PA8_display_rail", "PA15_bus_5v_rail", "PA1_satellite_rail",
    "PC13_charge_current", "PB13_charger_status", "PB14_status_bias", "PB12_battery_sense", "PB5_key_power",
    "PB6_key_menu",        "PB7_key_up",         "PB8_key_down",     "PB9_key_select",   "PB10_display_tx",
    "tick_handler",        "pulse_handler",      "standby",          "display_powered",
};

}  // namespace

// The index is not checked; it must be below kVcdWireCount, as here the wires from parseVcdPins
// and allVcdWires are.
const char* vcdWireName(size_t wire)
{
    return kNames[wire];
}

const char* vcdTraceName(size_t wire)
{
    return kTraceNames[wire];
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

// Marks the chosen wires first and collects them afterwards, so the order typed does not matter:
// "PB5,PB0" gives 0 and 9.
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
        while (wire < kVcdWireCount && name != kNames[wire] && name != kTraceNames[wire]) wire++;
        if (wire == kVcdWireCount) {
            throw ParseError("--vcd-pins: " + quoted(name) + " is not one of " + vcdWireNames());
        }
        // Both names of a wire lead to the same index, so "PB0,PB0_detector" counts as a repeat.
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

char vcdInitialValue(VcdWire wire, bool chargerStatusHigh)
{
    switch (wire) {
    case VcdWire::PB0:
    case VcdWire::PB5:
    case VcdWire::PB6:
    case VcdWire::PB7:
    case VcdWire::PB8:
    case VcdWire::PB9:
    case VcdWire::PB10:
        return '1';
    case VcdWire::PB3:
    case VcdWire::PA8:
    case VcdWire::PA15:
    case VcdWire::PA1:
    case VcdWire::PC13:
    case VcdWire::PB14:
        return 'z';
    case VcdWire::PB13:
        return chargerStatusHigh ? '1' : '0';
    // PB12 and the derived signals start low. For DisplayPowered this agrees with PA8 starting at
    // 'z', which vcdDisplayPowered turns into '0'.
    default:
        return '0';
    }
}

VcdWire vcdWireOfPin(char port, uint8_t pin)
{
    static const struct {
        char port;
        uint8_t pin;
        VcdWire wire;
    } driven[] = {{'A', 8, VcdWire::PA8},  {'A', 15, VcdWire::PA15}, {'A', 1, VcdWire::PA1},
                  {'B', 3, VcdWire::PB3},  {'B', 14, VcdWire::PB14}, {'C', 13, VcdWire::PC13}};
    for (const auto& d : driven) {
        if (port == d.port && pin == d.pin) return d.wire;
    }
    return VcdWire::Count;
}

// The probe's number is the index, so a probe inserted in the middle of vb::Probe needs its wire
// at the same place here; one past the end of the table gives Count.
VcdWire vcdWireOfProbe(vb::Probe probe)
{
    // In the order of vb::Probe.
    static const VcdWire wires[] = {
        VcdWire::PB0, VcdWire::PB5, VcdWire::PB6, VcdWire::PB7, VcdWire::PB8, VcdWire::PB9,
        VcdWire::PB13, VcdWire::PB12, VcdWire::TickHandler, VcdWire::PulseHandler, VcdWire::Standby,
    };
    size_t index = static_cast<size_t>(probe);
    return index < sizeof wires / sizeof wires[0] ? wires[index] : VcdWire::Count;
}
