// --vcd: the board's pins as they change, from a backend's pin changes,
// probes and link bytes, into a VcdWriter. The transmit line is drawn bit by
// bit from each byte's start; those bits lie ahead of the byte's report, so
// they wait here (at most one frame's) until the trace's time reaches them,
// as does the pulse line's rise, reported ahead.
#pragma once

#include <stdint.h>

#include <deque>
#include <memory>
#include <vector>

#include "sim/scenario/vcd_pins.h"
#include "sim/trace/vcd_writer.h"
#include "virtual_board/virtual_board.h"

class OutputFile;

class VcdTrace {
public:
    // A bit at 9600 baud: the divisor the firmware programs, in 32 MHz cycles.
    static constexpr vb::Cycles kBitCycles = (vb::kCoreHz + 9600 / 2) / 9600;

    // Writes the header to `out` (the caller's) with the wires `chosen`.
    // `chargerStatusHigh`: the charger's status line at the start.
    VcdTrace(OutputFile& out, const std::vector<size_t>& chosen, bool chargerStatusHigh);
    void pinChanged(const vb::Edge& edge);
    void probed(vb::Cycles t, vb::Probe probe, bool level);
    // A byte leaves on the display link from `start` on.
    void linkByte(vb::Cycles start, uint8_t byte);
    // The run ended at `t`: the line's bits up to then, and the end's time.
    void finish(vb::Cycles t);

private:
    void change(vb::Cycles t, VcdWire wire, char value);
    // Writes the changes known ahead (the line's bits, the pulse line's
    // rise) up to `t`, in time order.
    void aheadUntil(vb::Cycles t);
    void write(vb::Cycles t, VcdWire wire, char value);

    // The file's index of each wire, or -1 when not chosen.
    std::vector<int> slot_;
    std::unique_ptr<VcdWriter> writer_;
    struct Bit {
        vb::Cycles time;
        char value;
    };
    std::deque<Bit> lineBits_;
    vb::Cycles pulseRiseAt_ = vb::kNever;
};
