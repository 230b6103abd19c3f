/*
 * Keeps the latest level of each wire and answers what a wire shows at a given time. Levels are
 * stored as changes arrive, but PB10 is worked out from link frames and PB0 also from a pending
 * rise, since both can be reported before they happen.
 */
#include "sim/expect/expect_pins.h"

#include <algorithm>

#include "sim/trace/vcd_trace.h"

PinLevels::PinLevels(bool chargerStatusHigh)
{
    for (size_t wire = 0; wire < kVcdWireCount; wire++) {
        levels_[wire] = vcdInitialValue(static_cast<VcdWire>(wire), chargerStatusHigh);
    }
}

void PinLevels::pinChanged(const vb::Edge& e)
{
    VcdWire wire = vcdWireOfPin(e.port, e.pin);
    if (wire == VcdWire::Count) return;
    char value = vcdLevel(e.level);
    set(wire, value);
    if (wire == VcdWire::PA8) {
        set(VcdWire::DisplayPowered, vcdDisplayPowered(value));
    }
}

void PinLevels::probed(vb::Cycles t, vb::Probe probe, bool level)
{
    if (probe == vb::Probe::PulseLine) {
        if (level) {
            pulseRiseAt_ = t;  // ahead, or moved later
        } else {
            set(VcdWire::PB0, '0');
            // A fall clears the pending rise; otherwise levelAt would go on answering '1' from
            // that rise.
            pulseRiseAt_ = vb::kNever;
        }
        return;
    }
    VcdWire wire = vcdWireOfProbe(probe);
    if (wire != VcdWire::Count) {
        set(wire, level ? '1' : '0');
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
        auto f = std::find_if(frames_.rbegin(), frames_.rend(), [t](const Frame& f) { return f.start <= t; });
        if (f == frames_.rend()) return '1';
        // Bit 0 is the low start bit, 1 to 8 carry the byte lowest bit first, and later ones read
        // high: for 0x41, bit 1 gives '1' and bit 2 gives '0'.
        vb::Cycles bit = (t - f->start) / VcdTrace::kBitCycles;
        if (bit == 0) return '0';
        return bit <= 8 ? ((f->byte >> (bit - 1)) & 1 ? '1' : '0') : '1';
    }
    if (wire == static_cast<size_t>(VcdWire::PB0) && pulseRiseAt_ <= t) {
        return '1';
    }
    return levels_[wire];
}
