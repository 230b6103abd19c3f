// What reading and writing a register of a table does (registers.h): the
// value kept or worked out, the fields' part of a write, and the board
// faults a write can be.
#include <string>

#include "emulated_chip/peripheral_map.h"
#include "emulated_chip/state.h"

namespace emu {

namespace {

// "bit 13", "bits 5, 7-8, 13-15".
std::string bitList(uint32_t bits)
{
    // Each pass takes one run of set bits and goes on after its end. For 0x1A0 it stops at 5, then
    // at 7, which extends to 8, and gives "bits 5, 7-8". `count` is of bits, not runs, so a single
    // run 7-8 still gets the plural.
    std::string runs;
    int count = 0;
    for (int b = 0; b < 32;) {
        if (!((bits >> b) & 1u)) {
            b++;
            continue;
        }
        int end = b;
        // The bound is tested before the shift, as a shift by 32 is undefined.
        while (end + 1 < 32 && ((bits >> (end + 1)) & 1u)) {
            end++;
        }
        runs += (runs.empty() ? "" : ", ") + std::to_string(b) + (end > b ? "-" + std::to_string(end) : "");
        count += end - b + 1;
        b = end + 1;
    }
    return (count == 1 ? "bit " : "bits ") + runs;
}

// The read-only fields among `bits`, by name.
std::string readOnlyFields(const Register& r, uint32_t bits)
{
    std::string names;
    int count = 0;
    for (uint8_t i = 0; i < r.fields.size; i++) {
        const Field& f = r.fields.list[i];
        if (f.access != Access::ReadOnly) {
            continue;
        }
        for (unsigned k = 0; k < f.count; k++) {
            // One copy of a repeated field, as a field of its own with count 1, so that only the
            // copies touched are named: first 0, width 4, k = 2 gives 0xF00.
            uint32_t one = Field{f.name, uint8_t(f.first + k * f.width), f.width, f.access}.bits();
            if (bits & one) {
                names += (names.empty() ? "" : ", ") + fieldName(f, k);
                count++;
            }
        }
    }
    return (count == 1 ? "field " : "fields ") + names;
}

}  // namespace

const char* accessName(Access a)
{
    switch (a) {
    case Access::ReadWrite:
        return "rw";
    case Access::ReadOnly:
        return "r";
    case Access::WriteOnly:
        return "w";
    case Access::ClearByZero:
        return "rc_w0";
    case Access::ClearByOne:
        return "rc_w1";
    case Access::SetByOne:
        return "rs";
    case Access::NotImplemented:
        return "absent";
    }
    return "?";
}

std::string registerName(const Register& r, Where at)
{
    return r.count > 1 ? r.name + std::to_string(r.number + at.index) : r.name;
}

std::string fieldName(const Field& f, unsigned k)
{
    return f.count > 1 ? f.name + std::to_string(f.number + k) : f.name;
}

// The order matters: `old` is taken before the store, since the checks and the `written` hook
// compare with it, and the hooks run after it, so they find the new value in the chip's state. A
// fault on reserved or read-only bits does not return early: the other fields still take their
// part. Set-by-one and write-only bits are not stored here and are left to the hook.
void writeRegisterValue(const Peripheral& p, const Register& r, Where at, uint32_t value, uint32_t mask)
{
    if (r.readOnlyWhole()) {
        readOnlyWrite(p.name, registerName(r, at).c_str());
        return;
    }
    uint32_t* kept = keptWord(p, r, at);
    uint32_t old = kept ? *kept : peekRegisterValue(p, r, at);
    // The clear idiom of a flag register writes ones everywhere else.
    if (!r.hasFlagsClearedByZero()) {
        uint32_t reserved = value & mask & r.reserved;
        if (reserved) {
            fault(std::string(p.name) + " " + registerName(r, at) + ": write to reserved " + bitList(reserved));
        }
        uint32_t changed = (value ^ old) & mask & r.readOnly;
        if (changed) {
            fault(std::string(p.name) + " " + registerName(r, at) + ": write to its read-only " +
                  readOnlyFields(r, changed));
        }
    }
    if (kept) {
        // Only writable bits in the written lanes change: old 0x1234, value 0x56 and mask 0xFF,
        // all bits writable, give 0x1256.
        uint32_t v = (old & ~(mask & r.writable)) | (value & mask & r.writable);
        // With flags 0x60 set, writing 0xFFFFFFBF clears 0x40 and leaves 0x20. The mask keeps a
        // byte write from clearing flags in the lanes it does not touch.
        v &= ~(~value & mask & r.clearByZero);
        v &= ~(value & mask & r.clearByOne);
        *kept = v;
    }
    if (r.written) {
        r.written(Write{at, old, value, mask});
    }
    if (p.block->afterWrite) {
        p.block->afterWrite(at.unit);
    }
}

// Stores directly, with no fault checks and no hooks. A register without a kept word has nothing
// to set here.
void resetRegisterValue(const Peripheral& p, const Register& r, Where at)
{
    if (uint32_t* kept = keptWord(p, r, at)) {
        *kept = r.resetValue(at);
    }
}

}  // namespace emu
