// `expect pin`: each wire of --vcd-pins as a level at a device time, from
// the backend's pin changes, probes and link bytes, as the pin trace draws
// them.
#pragma once

#include <stdint.h>

#include <array>

#include "sim/vcd_pins.h"
#include "virtual_board/virtual_board.h"

class PinLevels {
public:
    // `chargerStatusHigh`: the charger's status line at the start.
    explicit PinLevels(bool chargerStatusHigh);
    void pinChanged(const vb::Edge& edge);
    void probed(vb::Cycles t, vb::Probe probe, bool level);
    void linkByte(vb::Cycles start, uint8_t byte);
    // '0', '1' or 'z' (not driven) at `t`, which may lie a little before the
    // last change reported (a check that runs just after its time).
    char levelAt(size_t wire, vb::Cycles t) const;

private:
    struct Level {
        char now, before;
        vb::Cycles since;
    };
    void set(VcdWire wire, vb::Cycles t, char value);

    std::array<Level, kVcdWireCount> levels_;
    vb::Cycles pulseRiseAt_ = vb::kNever;  // reported ahead
    struct Frame {
        vb::Cycles start;
        uint8_t byte;
    };
    Frame lastFrame_{vb::kNever, 0xFF}, frameBefore_{vb::kNever, 0xFF};
};
