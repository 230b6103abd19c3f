// Inside the emulated chip: the peripherals on the bus (where each block of
// registers is, the clock that gates it, its table) and what reading and
// writing one register of a table does.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "emulated_chip/registers.h"
#include "emulated_chip/state.h"

namespace emu {

enum class ClockGate : uint8_t { None, Ahb, Apb2, Apb1 };

struct Peripheral {
    const char* name;
    uint32_t base, size;
    ClockGate gate;
    uint32_t enableBit;  // in the enable register of its gate
    int unit;            // which of the block's alike peripherals
    const RegisterBlock* block;
};

// ---- the bus (bus.cpp)
// Every peripheral, in address order.
const Peripheral* peripherals();
size_t peripheralCount();
const Peripheral* findPeripheral(uint32_t address);
bool clockedOn(const Peripheral& p);
// The register at a word-aligned offset, and which one of a repeated row;
// nullptr where there is none.
const Register* findRegister(const Peripheral& p, uint32_t offset, Where& at);
// Every register of every peripheral at its reset value, then each model's
// own state.
void resetRegisters();

// ---- one register (registers.cpp)
std::string registerName(const Register& r, Where at);
std::string fieldName(const Field& f, unsigned k);  // the k-th of a field repeated
// Where the model keeps its value, or nullptr.
inline uint32_t* keptWord(const Peripheral& p, const Register& r, Where at)
{
    if (r.kept < 0) {
        return nullptr;
    }
    char* chip = reinterpret_cast<char*>(&state->chip);
    return reinterpret_cast<uint32_t*>(chip + r.kept + at.unit * p.block->unitStride + 4 * at.index);
}
// What it reads now, without an effect.
inline uint32_t peekRegisterValue(const Peripheral& p, const Register& r, Where at)
{
    if (r.peek) {
        return r.peek(at);
    }
    const uint32_t* kept = keptWord(p, r, at);
    return kept ? *kept : 0;
}
// A read or a write by the core (or a debug port), with its effects.
inline uint32_t readRegisterValue(const Peripheral& p, const Register& r, Where at)
{
    return r.read ? r.read(at) : peekRegisterValue(p, r, at);
}
void writeRegisterValue(const Peripheral& p, const Register& r, Where at, uint32_t value, uint32_t mask);
void resetRegisterValue(const Peripheral& p, const Register& r, Where at);

}  // namespace emu
