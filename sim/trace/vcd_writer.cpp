/*
 * Writes the dump's header and first values, then only the changes that still stand when an
 * instant is over. change gathers values in now_ and wires in held_; once a later time arrives,
 * flush compares them with written_, the values the file already shows. A run has to close with
 * finish, or the last held instant never reaches the file.
 */
#include "sim/trace/vcd_writer.h"

#include <algorithm>
#include <stdexcept>

#include "sim/outputs/outputs.h"

namespace {

// Wire codes: one printable character each, from '!'.
char codeOf(size_t wire)
{
    // Wire 0 is '!' and wire 63 is '`', so the limit of 64 wires keeps every code printable.
    return static_cast<char>('!' + wire);
}

}  // namespace

std::string VcdWriter::nanoseconds(vb::Cycles t)
{
    // 1/32 µs a cycle: t * 125 / 4 ns, half a nanosecond rounding up.
    unsigned __int128 ns = (static_cast<unsigned __int128>(t) * 125 + 2) / 4;
    // A 128-bit number has at most 39 decimal digits, so the buffer cannot overflow.
    char digits[48];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(ns % 10));
        ns /= 10;
    } while (ns != 0);
    // The digits were stored lowest first, so they are read backwards, past the unused tail. Cycle
    // 3 gives (375 + 2) / 4 = 94, for 93.75 ns.
    return std::string(std::rbegin(digits) + (sizeof digits - n), std::rend(digits));
}

VcdWriter::VcdWriter(OutputFile& out, const std::vector<std::string>& names, const std::vector<char>& initial)
    : out_(out), written_(initial), now_(initial)
{
    if (names.empty() || names.size() > kMaxWires || names.size() != initial.size()) {
        throw std::logic_error("a VCD of 1 to 64 wires, each with its initial value");
    }
    std::string header = "$version orvane-sim $end\n$timescale 1 ns $end\n$scope module orvane $end\n";
    for (size_t i = 0; i < names.size(); i++) {
        header += "$var wire 1 ";
        header += codeOf(i);
        header += " " + names[i] + " $end\n";
    }
    header += "$upscope $end\n$enddefinitions $end\n#0\n";
    for (size_t i = 0; i < initial.size(); i++) {
        header += initial[i];
        header += codeOf(i);
        header += '\n';
    }
    out_.write(header);
}

void VcdWriter::flush()
{
    text_.clear();
    for (size_t wire : held_) {
        if (now_[wire] != written_[wire]) {
            written_[wire] = now_[wire];
            text_ += now_[wire];
            text_ += codeOf(wire);
            text_ += '\n';
        }
    }
    held_.clear();
    if (text_.empty()) {
        return;
    }
    // Changes at time 0 get no stamp of their own: they follow the header's #0, which stamped_
    // starts out matching.
    if (instant_ > stamped_) {
        stamped_ = instant_;
        text_.insert(0, "#" + nanoseconds(instant_) + "\n");
    }
    out_.write(text_);
}

void VcdWriter::change(vb::Cycles t, size_t wire, char value)
{
    if (now_[wire] == value) {
        return;  // no change, and no time for the later ones to be held to
    }
    // An equal or earlier time joins the held instant, which keeps the file's times from going
    // back.
    if (t > instant_) {
        flush();
        instant_ = t;
    }
    if (std::find(held_.begin(), held_.end(), wire) == held_.end()) {
        held_.push_back(wire);
    }
    now_[wire] = value;
}

void VcdWriter::finish(vb::Cycles t)
{
    flush();
    if (t > stamped_) {
        stamped_ = t;
        out_.write("#" + nanoseconds(t) + "\n");
    }
}
