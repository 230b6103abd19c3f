// `expect pin`: each wire of --vcd-pins as a level at a device time, from
// the backend's pin changes, probes and link bytes, as the pin trace draws
// them.
#pragma once

#include <stdint.h>

#include <array>
#include <deque>

#include "sim/scenario/vcd_pins.h"
#include "virtual_board/virtual_board.h"

class PinLevels {
public:
    // `chargerStatusHigh`: the charger's status line at the start.
    explicit PinLevels(bool chargerStatusHigh);
    void pinChanged(const vb::Edge& edge);
    void probed(vb::Cycles t, vb::Probe probe, bool level);
    void linkByte(vb::Cycles start, uint8_t byte);
    // '0', '1' or 'z' (not driven) at `t`, no earlier than the last change
    // reported (the transmit line's bits and the pulse line's rise, reported
    // ahead, are placed at their times).
    char levelAt(size_t wire, vb::Cycles t) const;

private:
    void set(VcdWire wire, char value) { levels_[static_cast<size_t>(wire)] = value; }

    std::array<char, kVcdWireCount> levels_;
    vb::Cycles pulseRiseAt_ = vb::kNever;  // reported ahead
    struct Frame {
        vb::Cycles start;
        uint8_t byte;
    };
    // The link's frames reported ahead of the checks, the latest last.
    std::deque<Frame> frames_;
};
