// The wires of --vcd: the board's pins by their names, and signals derived
// for reading the trace. --vcd-pins chooses some of them.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

enum class VcdWire : size_t {
    PB0,   // detector pulse, as the detector drives it (low for each pulse)
    PB3,   // beeper
    PA8,   // display rail
    PA15,  // 5 V bus rail
    PA1,   // satellite-receiver rail
    PC13,  // charge-current select (z: analog, the low current)
    PB13,  // charger status, as the charger drives it
    PB14,  // bias of the status line
    PB12,  // battery pin in analog mode: 1 while it can be sensed
    PB5, PB6, PB7, PB8, PB9,  // keys power, menu, up, down, select: low while pressed
    PB10,  // display link transmit, bit by bit
    TickHandler,
    PulseHandler,
    Standby,
    DisplayPowered,  // PA8 drives the display rail high
    Count,
};

constexpr size_t kVcdWireCount = static_cast<size_t>(VcdWire::Count);

// The name of each wire in the file and in --vcd-pins.
const char* vcdWireName(size_t wire);
// "PB0,PB3,...": every name, in the file's order.
std::string vcdWireNames();
// The wires of a --vcd-pins list (names separated by commas), in the file's
// order; throws ParseError for an unknown or repeated name.
std::vector<size_t> parseVcdPins(const std::string& list);
// Every wire.
std::vector<size_t> allVcdWires();
