// The wires of --vcd: the board's pins by their names, and signals derived
// for reading the trace. --vcd-pins chooses some of them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "virtual_board/virtual_board.h"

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

// The name of each wire in --vcd-pins and expect lines: the pin ("PB10"),
// or the derived signal ("standby").
const char* vcdWireName(size_t wire);
// Its name in the trace: the pin with its board name ("PB10_display_tx");
// --vcd-pins takes it too.
const char* vcdTraceName(size_t wire);
// "PB0,PB3,...": every name, in the file's order.
std::string vcdWireNames();
// The wires of a --vcd-pins list (names separated by commas, either name of
// a wire), in the file's order; throws ParseError for an unknown or
// repeated name.
std::vector<size_t> parseVcdPins(const std::string& list);
// Every wire.
std::vector<size_t> allVcdWires();

// A wire's value before its first change: rails and outputs not driven (z),
// the lines the outside holds high (pulse line, keys, an idle link).
// `chargerStatusHigh`: the charger's status line at the start.
char vcdInitialValue(VcdWire wire, bool chargerStatusHigh);
// The wire of a driven pin's change (PA8, PA15, PA1, PB3, PB14, PC13), or
// VcdWire::Count for a pin without one; PA8 also moves DisplayPowered.
VcdWire vcdWireOfPin(char port, uint8_t pin);
// The wire a probe moves, or VcdWire::Count.
VcdWire vcdWireOfProbe(vb::Probe probe);
// Whether the display is powered, from PA8's value: only while the pin
// drives its rail high. PA8 has no pull: floating (z, as in Standby) the
// rail is off, as the display takes it.
inline char vcdDisplayPowered(char pa8)
{
    return pa8 == '1' ? '1' : '0';
}
// A pin change's level as a VCD value: 'z' when not driven.
inline char vcdLevel(int8_t level)
{
    return level < 0 ? 'z' : level ? '1' : '0';
}
