// A Value Change Dump of scalar wires, written as the run goes: the header
// and every wire's value at time 0 first, then each change under its time.
// Kept to what both GTKWave and sigrok's VCD input read: scalar wires in one
// scope, at most 64 of them, values 0, 1 and z (a pin nothing drives).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "virtual_board/virtual_board.h"

class OutputFile;

class VcdWriter {
public:
    static constexpr size_t kMaxWires = 64;

    // Writes the header and the initial values (one of '0', '1', 'z' per
    // wire) to `out`, which stays the caller's.
    VcdWriter(OutputFile& out, const std::vector<std::string>& names, const std::vector<char>& initial);
    // Wire `wire` takes `value` at device time `t`. A time before the last
    // one written is taken as that one, so that the file's times never go
    // back. A wire has one value at a time: the changes of one instant are
    // held until time moves on, and only each wire's last value is written,
    // if it differs from the one before the instant (a pulse that ends as
    // the next begins leaves the line low, with nothing written).
    void change(vb::Cycles t, size_t wire, char value);
    // The run ended at `t`: its time closes the file, so that a viewer shows
    // the last values up to the end.
    void finish(vb::Cycles t);
    // The value as of the last change, the instant's own included.
    char value(size_t wire) const { return now_[wire]; }

    // Device time in the file's unit, 1 ns, rounded to the nearest (a cycle
    // is 31.25 ns); as decimal text, since a long run passes 2^64 ns.
    static std::string nanoseconds(vb::Cycles t);

private:
    // Writes the held instant's changes that stand.
    void flush();

    OutputFile& out_;
    std::vector<char> written_;  // each wire's value in the file
    std::vector<char> now_;      // with the held instant's changes
    std::vector<size_t> held_;   // wires changed in the held instant, in order
    vb::Cycles instant_ = 0;     // the held instant's time (not yet stamped)
    vb::Cycles stamped_ = 0;     // the last time stamped in the file
    std::string text_;
};
