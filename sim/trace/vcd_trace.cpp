/*
 * Turns pin edges, probe reports and link bytes into value changes for a VcdWriter built over the
 * chosen wires. The pulse line's rise and the bits of a link frame are known before their time,
 * and wait in pulseRiseAt_ and lineBits_ until a later report or finish reaches them. Each report
 * first lets out what was due by its own time, so the writer gets changes in time order as long as
 * the reports come in that order.
 */
#include "sim/trace/vcd_trace.h"

VcdTrace::VcdTrace(OutputFile& out, const std::vector<size_t>& chosen, bool chargerStatusHigh)
    : slot_(kVcdWireCount, -1)
{
    std::vector<std::string> names;
    std::vector<char> initial;
    for (size_t wire : chosen) {
        // A wire's slot is its place in the chosen list: for {2, 14}, slot_[2] is 0, slot_[14] is
        // 1 and the others stay -1, which write drops.
        slot_[wire] = static_cast<int>(names.size());
        names.push_back(vcdTraceName(wire));
        initial.push_back(vcdInitialValue(static_cast<VcdWire>(wire), chargerStatusHigh));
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
    VcdWire wire = vcdWireOfPin(e.port, e.pin);
    if (wire == VcdWire::Count) return;
    char value = vcdLevel(e.level);
    change(e.time, wire, value);
    if (wire == VcdWire::PA8) {
        // Follows PA8 at the same time, so both wires change under one time in the file.
        change(e.time, VcdWire::DisplayPowered, vcdDisplayPowered(value));
    }
}

void VcdTrace::probed(vb::Cycles t, vb::Probe probe, bool level)
{
    if (probe == vb::Probe::PulseLine && level) {
        pulseRiseAt_ = t;  // ahead, or moved later
        return;
    }
    VcdWire wire = vcdWireOfProbe(probe);
    if (wire != VcdWire::Count) {
        change(t, wire, level ? '1' : '0');
    }
}

void VcdTrace::linkByte(vb::Cycles start, uint8_t byte)
{
    if (slot_[size_t(VcdWire::PB10)] < 0) {
        return;
    }
    // Everything due up to the start goes out first, so what is still queued lies later and
    // belongs to the frame being cut short.
    aheadUntil(start);
    // A frame that starts before the last one's stop bit is over cuts it short.
    while (!lineBits_.empty() && lineBits_.back().time >= start) lineBits_.pop_back();
    lineBits_.push_back({start, '0'});
    for (int bit = 0; bit < 8; bit++) {
        lineBits_.push_back({start + (1 + bit) * kBitCycles, (byte >> bit) & 1 ? '1' : '0'});
    }
    lineBits_.push_back({start + 9 * kBitCycles, '1'});
    aheadUntil(start);
}

void VcdTrace::finish(vb::Cycles t)
{
    aheadUntil(t);
    writer_->finish(t);
}
