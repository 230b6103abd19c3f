/*
 * Draws the board's signals into a VcdWriter from three sources: pin edges, probe reports and
 * bytes on the display link. Most reports are written at their own time through change, while a
 * pulse's rise and a frame's bits are stored until the trace gets that far. aheadUntil merges
 * these two stores by time, and runs before any newer change is written, so callers have to report
 * in time order. finish lets out what is due by the end and closes the writer.
 */
#include "sim/vcd_trace.h"

namespace {

// What the trace shows before the first change: rails and outputs not driven
// (z), the lines the outside holds high (pulse line, keys, an idle link).
char initialValue(VcdWire wire, bool chargerStatusHigh)
{
    // The default covers PB12 and the derived signals, which start low.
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
    default:
        return '0';
    }
}

char levelOf(int8_t level)
{
    // A negative level means that nothing drives the pin.
    return level < 0 ? 'z' : level ? '1' : '0';
}

}  // namespace

VcdTrace::VcdTrace(OutputFile& out, const std::vector<size_t>& chosen, bool chargerStatusHigh)
    : slot_(kVcdWireCount, -1)
{
    std::vector<std::string> names;
    std::vector<char> initial;
    for (size_t wire : chosen) {
        slot_[wire] = static_cast<int>(names.size());
        names.push_back(vcdWireName(wire));
        initial.push_back(initialValue(static_cast<VcdWire>(wire), chargerStatusHigh));
    }
    writer_ = std::make_unique<VcdWriter>(out, names, initial);
}

void VcdTrace::write(vb::Cycles t, VcdWire wire, char value)
{
    int slot = slot_[static_cast<size_t>(wire)];
    if (slot >= 0) {
        writer_->change(t, static_cast<size_t>(slot), value);
    }
}

void VcdTrace::aheadUntil(vb::Cycles t)
{
    for (;;) {
        vb::Cycles bitAt = lineBits_.empty() ? vb::kNever : lineBits_.front().time;
        // The earlier of the two stores goes first, and the rise wins a tie. With a rise at 50, a
        // bit at 40 and t = 45, the bit is written and the rise stays. kNever stands for an empty
        // store.
        if (pulseRiseAt_ <= t && pulseRiseAt_ <= bitAt) {
            write(pulseRiseAt_, VcdWire::PB0, '1');
            pulseRiseAt_ = vb::kNever;
        } else if (bitAt <= t) {
            write(bitAt, VcdWire::PB10, lineBits_.front().value);
            lineBits_.pop_front();
        } else {
            return;
        }
    }
}

void VcdTrace::change(vb::Cycles t, VcdWire wire, char value)
{
    aheadUntil(t);
    write(t, wire, value);
}

void VcdTrace::pinChanged(const vb::Edge& e)
{
    char value = levelOf(e.level);
    // Pins outside this chain are ignored here; PB0, the keys, PB12 and PB13 come in through
    // probed instead.
    if (e.port == 'A' && e.pin == 8) {
        change(e.time, VcdWire::PA8, value);
        change(e.time, VcdWire::DisplayPowered, value == '1' ? '1' : '0');
    } else if (e.port == 'A' && e.pin == 15) {
        change(e.time, VcdWire::PA15, value);
    } else if (e.port == 'A' && e.pin == 1) {
        change(e.time, VcdWire::PA1, value);
    } else if (e.port == 'B' && e.pin == 3) {
        change(e.time, VcdWire::PB3, value);
    } else if (e.port == 'B' && e.pin == 14) {
        change(e.time, VcdWire::PB14, value);
    } else if (e.port == 'C' && e.pin == 13) {
        change(e.time, VcdWire::PC13, value);
    }
}

void VcdTrace::probed(vb::Cycles t, vb::Probe probe, bool level)
{
    // The probe's number picks the entry, so this order has to follow vb::Probe's.
    static const VcdWire wires[] = {
        VcdWire::PB0, VcdWire::PB5, VcdWire::PB6, VcdWire::PB7, VcdWire::PB8, VcdWire::PB9,
        VcdWire::PB13, VcdWire::PB12, VcdWire::TickHandler, VcdWire::PulseHandler, VcdWire::Standby,
    };
    size_t index = static_cast<size_t>(probe);
    // Only the rise is stored, and a second one reported before the first is due replaces it. The
    // fall goes through change like any other probe.
    if (probe == vb::Probe::PulseLine && level) {
        pulseRiseAt_ = t;  // ahead, or moved later
        return;
    }
    if (index < sizeof wires / sizeof wires[0]) {
        change(t, wires[index], level ? '1' : '0');
    }
}

void VcdTrace::linkByte(vb::Cycles start, uint8_t byte)
{
    // Without PB10 in the trace no bits are queued, so lineBits_ stays empty.
    if (slot_[size_t(VcdWire::PB10)] < 0) {
        return;
    }
    aheadUntil(start);
    // A frame that starts before the last one's stop bit is over cuts it short.
    while (!lineBits_.empty() && lineBits_.back().time >= start) lineBits_.pop_back();
    lineBits_.push_back({start, '0'});
    for (int bit = 0; bit < 8; bit++) {
        // Data bits go out lowest first, each one bit time after the last: byte 0x41 gives
        // 1,0,0,0,0,0,1,0 between the low start bit and the high stop bit.
        lineBits_.push_back({start + (1 + bit) * kBitCycles, (byte >> bit) & 1 ? '1' : '0'});
    }
    lineBits_.push_back({start + 9 * kBitCycles, '1'});
    // The start bit is due at once; the other nine entries wait.
    aheadUntil(start);
}

void VcdTrace::finish(vb::Cycles t)
{
    // Bits later than the end stay queued and are not written.
    aheadUntil(t);
    writer_->finish(t);
}
