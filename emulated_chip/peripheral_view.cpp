// The peripherals by name, from their register tables (peripheral_view.h).
#include "emulated_chip/peripheral_view.h"

#include <ctype.h>
#include <stdio.h>

#include <algorithm>
#include <stdexcept>

#include "emulated_chip/peripheral_map.h"
#include "emulated_chip/state.h"

namespace emu {

namespace {

// Case is ignored and '_' in either name counts as a space, so "adc_common" matches "ADC common".
// The length test comes first because the loop indexes `b` by the length of `a`.
bool sameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        // tolower is undefined for a negative value other than EOF, hence the cast through
        // unsigned char.
        char x = a[i] == '_' ? ' ' : static_cast<char>(tolower(static_cast<unsigned char>(a[i])));
        char y = b[i] == '_' ? ' ' : static_cast<char>(tolower(static_cast<unsigned char>(b[i])));
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names) {
        out += (out.empty() ? "" : ", ") + n;
    }
    return out;
}

// The result refers to the entry in the table itself, not to a copy. The test of `state` must come
// before anything is read: keptWord works from the address of state->chip, and both public lookups
// pass through here first.
const Peripheral& named(const std::string& name)
{
    if (!state) {
        throw std::logic_error("no emulated chip yet");
    }
    for (size_t n = 0; n < peripheralCount(); n++) {
        if (sameName(name, peripherals()[n].name)) {
            return peripherals()[n];
        }
    }
    throw std::invalid_argument("no peripheral '" + name + "' (there are " + joined(peripheralNames()) + ")");
}

// Values come from peekRegisterValue and not from the register's `read` hook, which is what keeps
// a view free of side effects. Fields are cut out of that one value, so they agree with the
// register shown above them.
RegisterView viewOf(const Peripheral& p, const Register& r, Where at)
{
    RegisterView v;
    v.name = registerName(r, at);
    // Repeated registers lie 4 bytes apart: index 2 of a row at offset 0x10 is at base + 0x18.
    v.address = p.base + r.offset + 4 * static_cast<uint32_t>(at.index);
    v.resetValue = r.resetValue(at);
    v.value = peekRegisterValue(p, r, at);
    for (uint8_t i = 0; i < r.fields.size; i++) {
        const Field& f = r.fields.list[i];
        for (unsigned k = 0; k < f.count; k++) {
            unsigned first = f.first + k * f.width;
            // Shifting a 32-bit 1 by 32 is undefined, so a full-width field gets its mask
            // directly. For a repeated field with first 4 and width 2, k = 3 starts at bit 10 and
            // is read as (value >> 10) & 3.
            uint32_t mask = f.width >= 32 ? 0xFFFFFFFFu : (1u << f.width) - 1;
            v.fields.push_back({fieldName(f, k), first, f.width, accessName(f.access), (v.value >> first) & mask});
        }
    }
    // A table may list its fields in another order, and the copies of a repeated field are added
    // together, so the order by lowest bit is made here.
    std::sort(v.fields.begin(), v.fields.end(),
              [](const FieldView& a, const FieldView& b) { return a.firstBit < b.firstBit; });
    return v;
}

}  // namespace

std::vector<std::string> peripheralNames()
{
    std::vector<std::string> names;
    for (size_t n = 0; n < peripheralCount(); n++) {
        names.push_back(peripherals()[n].name);
    }
    return names;
}

PeripheralView viewPeripheral(const std::string& peripheral)
{
    const Peripheral& p = named(peripheral);
    PeripheralView v{p.name, p.base, clockedOn(p), {}};
    for (uint8_t row = 0; row < p.block->size; row++) {
        const Register& r = p.block->registers[row];
        for (int i = 0; i < r.count; i++) {
            v.registers.push_back(viewOf(p, r, {p.unit, i}));
        }
    }
    return v;
}

// The match is on the full name with its number: a row repeated from number 1 is found with the
// digit, not by the bare name. Names are gathered as the search passes them, so when it fails the
// message lists every register of the peripheral.
uint32_t peekRegister(const std::string& peripheral, const std::string& reg)
{
    const Peripheral& p = named(peripheral);
    std::vector<std::string> names;
    for (uint8_t row = 0; row < p.block->size; row++) {
        const Register& r = p.block->registers[row];
        for (int i = 0; i < r.count; i++) {
            Where at{p.unit, i};
            if (sameName(reg, registerName(r, at))) {
                return peekRegisterValue(p, r, at);
            }
            names.push_back(registerName(r, at));
        }
    }
    throw std::invalid_argument("no register '" + reg + "' in " + p.name + " (there are " + joined(names) + ")");
}

std::string formatPeripheral(const PeripheralView& view)
{
    // snprintf cuts a line that would not fit and still ends it with a zero; the column widths
    // below only pad, so a longer name pushes its line to the right.
    char line[160];
    snprintf(line, sizeof line, "%s at 0x%08x, clock %s\n", view.name.c_str(), view.base,
             view.clockOn ? "on" : "off");
    std::string out = line;
    for (const RegisterView& r : view.registers) {
        snprintf(line, sizeof line, "  %-8s 0x%08x = 0x%08x (reset 0x%08x)\n", r.name.c_str(), r.address, r.value,
                 r.resetValue);
        out += line;
        for (const FieldView& f : r.fields) {
            char bits[16];
            if (f.width == 1) {
                snprintf(bits, sizeof bits, "[%u]", f.firstBit);
            } else {
                // Highest bit first, as in a reference manual: 4 bits from bit 8 print as [11:8].
                snprintf(bits, sizeof bits, "[%u:%u]", f.firstBit + f.width - 1, f.firstBit);
            }
            snprintf(line, sizeof line, "      %-14s %-7s %-6s 0x%x\n", f.name.c_str(), bits, f.access.c_str(),
                     f.value);
            out += line;
        }
    }
    return out;
}

}  // namespace emu
