/*
 * Keeps the present level of each traced wire and answers what a wire shows at a given time. Pin
 * changes and probes overwrite levels as they come, but two wires are worked out when asked. The
 * link's level is computed from the remembered bytes, and a rise of the pulse line reported ahead
 * of time counts only once its time is reached.
 */
#include "sim/expect_pins.h"

#include <algorithm>

#include "sim/vcd_trace.h"

PinLevels::PinLevels(bool chargerStatusHigh)
{
    for (size_t wire = 0; wire < kVcdWireCount; wire++) {
        char initial = '0';
        // Levels before the first report: the wires set to '1' idle high, and those set to 'z'
        // stay undriven until pinChanged() hears of them.
        switch (static_cast<VcdWire>(wire)) {
        case VcdWire::PB0:
        case VcdWire::PB5:
        case VcdWire::PB6:
        case VcdWire::PB7:
        case VcdWire::PB8:
        case VcdWire::PB9:
        case VcdWire::PB10: initial = '1'; break;
        case VcdWire::PB3:
        case VcdWire::PA8:
        case VcdWire::PA15:
        case VcdWire::PA1:
        case VcdWire::PC13:
        case VcdWire::PB14: initial = 'z'; break;
        case VcdWire::PB13: initial = chargerStatusHigh ? '1' : '0'; break;
        default: break;
        }
        levels_[wire] = initial;
    }
}

void PinLevels::pinChanged(const vb::Edge& e)
{
    char value = e.level < 0 ? 'z' : e.level ? '1' : '0';
    static const struct {
        char port;
        uint8_t pin;
        VcdWire wire;
    } driven[] = {{'A', 8, VcdWire::PA8},  {'A', 15, VcdWire::PA15}, {'A', 1, VcdWire::PA1},
                  {'B', 3, VcdWire::PB3},  {'B', 14, VcdWire::PB14}, {'C', 13, VcdWire::PC13}};
    for (const auto& d : driven) {
        if (e.port == d.port && e.pin == d.pin) {
            set(d.wire, value);
        }
    }
    // This wire has two levels only, so an undriven PA8 reads as unpowered.
    if (e.port == 'A' && e.pin == 8) {
        set(VcdWire::DisplayPowered, value == '1' ? '1' : '0');
    }
}

void PinLevels::probed(vb::Cycles t, vb::Probe probe, bool level)
{
    // Indexed by the probe's number, so the order must match vb::Probe. Probes past the end are
    // ignored.
    static const VcdWire wires[] = {
        VcdWire::PB0, VcdWire::PB5, VcdWire::PB6, VcdWire::PB7, VcdWire::PB8, VcdWire::PB9,
        VcdWire::PB13, VcdWire::PB12, VcdWire::TickHandler, VcdWire::PulseHandler, VcdWire::Standby,
    };
    if (probe == vb::Probe::PulseLine) {
        if (level) {
            pulseRiseAt_ = t;  // ahead, or moved later
        } else {
            set(VcdWire::PB0, '0');
            pulseRiseAt_ = vb::kNever;
        }
        return;
    }
    size_t index = static_cast<size_t>(probe);
    if (index < sizeof wires / sizeof wires[0]) {
        set(wires[index], level ? '1' : '0');
    }
}

void PinLevels::linkByte(vb::Cycles start, uint8_t byte)
{
    // More than the bytes of a measurement cycle, between two of whose
    // reports every check falls due.
    if (frames_.size() == 4096) frames_.pop_front();
    frames_.push_back({start, byte});
}

char PinLevels::levelAt(size_t wire, vb::Cycles t) const
{
    if (wire == static_cast<size_t>(VcdWire::PB10)) {
        // Searches from the newest back for the byte that had begun by `t`, since bytes may be
        // reported before they start.
        auto f = std::find_if(frames_.rbegin(), frames_.rend(), [t](const Frame& f) { return f.start <= t; });
        if (f == frames_.rend()) return '1';
        vb::Cycles bit = (t - f->start) / VcdTrace::kBitCycles;
        if (bit == 0) return '0';
        // Bit 0 is the start bit, 1 to 8 are the data with the lowest first, and from 9 on the
        // line is high. For 0x41, bits 1 and 7 read '1' and bits 2 to 6 read '0'.
        return bit <= 8 ? ((f->byte >> (bit - 1)) & 1 ? '1' : '0') : '1';
    }
    if (wire == static_cast<size_t>(VcdWire::PB0) && pulseRiseAt_ <= t) {
        return '1';
    }
    return levels_[wire];
}
