// Each peripheral's registers declared once, as data: name, offset, reset
// value, the fields with their access, where the model keeps the value, and
// what a read or a write does beyond that. The bus (bus.cpp) reads and
// writes through these tables, the chip's reset takes its values from them,
// and a debugger's view of a peripheral is made of them (peripheral_view.h).
//
// What a write does, from the fields alone:
//  - read-write bits take the value written;
//  - a flag that clears by writing 0 (or 1) is cleared where 0 (or 1) is written;
//  - read-only, write-only and absent bits keep what they hold;
//  - bits of no field are reserved: setting one is a board fault naming it;
//  - a change of a read-only field (from what the register holds) is a board
//    fault naming it: written back as read, it is no change;
//  - a register with nothing a write can change is read-only as a whole:
//    any write is a board fault, and does nothing.
// A register with flags that clear by writing 0 is written whole by the
// idiom that clears one flag (SR = ~FLAG): there the ones written to its
// reserved and read-only bits are not faults, as the chip ignores them.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace emu {

enum class Access : uint8_t {
    ReadWrite,
    ReadOnly,        // the hardware's own: status, calibration
    WriteOnly,       // acts when written, reads as 0
    ClearByZero,     // a flag the hardware sets: writing 0 clears it, 1 leaves it
    ClearByOne,      // a flag the hardware sets: writing 1 clears it, 0 leaves it
    SetByOne,        // writing 1 sets it, 0 leaves it (the NVIC's set registers)
    NotImplemented,  // nothing there on this part: reads as 0, writes are ignored
};

const char* accessName(Access a);

// `count` fields of `width` bits side by side from bit `first`, named
// name<number>, name<number + 1>, ... (one field when count is 1).
struct Field {
    const char* name;
    uint8_t first;
    uint8_t width;
    Access access;
    uint8_t count = 1;
    uint8_t number = 0;

    constexpr uint32_t bits() const
    {
        uint32_t span = uint32_t(width) * count;
        return (span >= 32 ? 0xFFFFFFFFu : (1u << span) - 1) << first;
    }
};

struct Fields {
    const Field* list;
    uint8_t size;
    template <size_t N>
    constexpr Fields(const Field (&fields)[N]) : list(fields), size(N)
    {
    }
};

// Which register an access is for: the unit of a peripheral with several
// alike (GPIOA, GPIOB, GPIOC: 0, 1, 2) and, for a register repeated at
// 4-byte steps, which one (ADC SMPR2: 1, NVIC ISER1: 1).
struct Where {
    int unit;
    int index;
};

// A write as the register sees it: `old` is what it held, `value` the word
// on the bus, of which only the byte lanes in `mask` are written.
struct Write {
    Where at;
    uint32_t old, value, mask;
    uint32_t written() const { return value & mask; }
};

using PeekFn = uint32_t (*)(Where);
using WriteFn = void (*)(const Write&);

struct Register {
    const char* name;
    uint16_t offset;
    uint32_t reset;
    Fields fields;
    int16_t kept = -1;          // the value's offset in the chip's state (Chip); -1: the model works it out (peek)
    PeekFn peek = nullptr;      // what it reads now, with no effect; nullptr: the value kept
    PeekFn read = nullptr;      // the core's read, with its effects; nullptr: peek
    WriteFn written = nullptr;  // what a write does beyond the fields (after they took it)
    uint8_t count = 1;          // repeated at 4-byte steps, named name<number>, name<number + 1>, ...
    uint8_t number = 0;
    const uint32_t* unitResets = nullptr;  // a reset value for each unit, where they differ
    // From the fields.
    uint32_t writable = 0, readOnly = 0, clearByZero = 0, clearByOne = 0, reserved = 0xFFFFFFFFu;

    constexpr Register(const char* name_, uint16_t offset_, uint32_t reset_, Fields fields_)
        : name(name_), offset(offset_), reset(reset_), fields(fields_)
    {
        for (uint8_t i = 0; i < fields.size; i++) {
            const Field& f = fields.list[i];
            uint32_t b = f.bits();
            reserved &= ~b;
            switch (f.access) {
            case Access::ReadWrite:
                writable |= b;
                break;
            case Access::ReadOnly:
                readOnly |= b;
                break;
            case Access::ClearByZero:
                clearByZero |= b;
                break;
            case Access::ClearByOne:
                clearByOne |= b;
                break;
            default:
                break;
            }
        }
    }
    constexpr Register keptAt(size_t offsetInState) const
    {
        Register r = *this;
        r.kept = static_cast<int16_t>(offsetInState);
        return r;
    }
    constexpr Register peeks(PeekFn f) const
    {
        Register r = *this;
        r.peek = f;
        return r;
    }
    constexpr Register reads(PeekFn f) const
    {
        Register r = *this;
        r.read = f;
        return r;
    }
    constexpr Register onWrite(WriteFn f) const
    {
        Register r = *this;
        r.written = f;
        return r;
    }
    constexpr Register resetByUnit(const uint32_t* values) const
    {
        Register r = *this;
        r.unitResets = values;
        return r;
    }
    constexpr Register repeated(uint8_t times, uint8_t firstNumber) const
    {
        Register r = *this;
        r.count = times;
        r.number = firstNumber;
        return r;
    }

    // Read-only fields and nothing a write could change: a write is a fault.
    constexpr bool readOnlyWhole() const
    {
        for (uint8_t i = 0; i < fields.size; i++) {
            Access a = fields.list[i].access;
            if (a != Access::ReadOnly && a != Access::NotImplemented) {
                return false;
            }
        }
        return readOnly != 0;
    }
    constexpr bool hasFlagsClearedByZero() const { return clearByZero != 0; }
    constexpr uint32_t resetValue(Where at) const { return unitResets ? unitResets[at.unit] : reset; }
};

// A peripheral's registers and the hooks of its model around them. A block
// is at most 0x400 bytes long.
struct RegisterBlock {
    static constexpr unsigned kWords = 0x400 / 4;
    const Register* registers;
    uint8_t size;
    uint16_t unitStride = 0;  // from one unit's kept values to the next one's, in bytes
    void (*beforeAccess)() = nullptr;        // brings the model up to the access's time
    void (*afterWrite)(int unit) = nullptr;  // after every write the block takes
    void (*resetModel)(int unit) = nullptr;  // its own state beside the registers, at reset
    // Each word of the block: 0 where there is no register, else its row + 1
    // (high byte) and which one of a repeated row (low byte).
    uint16_t rowAt[kWords] = {};

    template <size_t N>
    constexpr RegisterBlock(const Register (&r)[N]) : registers(r), size(N)
    {
        for (uint8_t row = 0; row < N; row++) {
            for (uint8_t i = 0; i < r[row].count; i++) {
                uint16_t& at = rowAt[r[row].offset / 4 + i];
                if (at != 0) {
                    throw "two registers at one offset";
                }
                at = static_cast<uint16_t>(((row + 1) << 8) | i);
            }
        }
    }
    constexpr RegisterBlock perUnit(size_t stride) const
    {
        RegisterBlock b = *this;
        b.unitStride = static_cast<uint16_t>(stride);
        return b;
    }
    constexpr RegisterBlock catchingUp(void (*f)()) const
    {
        RegisterBlock b = *this;
        b.beforeAccess = f;
        return b;
    }
    constexpr RegisterBlock afterEachWrite(void (*f)(int)) const
    {
        RegisterBlock b = *this;
        b.afterWrite = f;
        return b;
    }
    constexpr RegisterBlock resettingModel(void (*f)(int)) const
    {
        RegisterBlock b = *this;
        b.resetModel = f;
        return b;
    }
};

// The models' tables (each in its model's file).
extern const RegisterBlock kGpioRegisters, kSyscfgRegisters, kExtiRegisters;
extern const RegisterBlock kTim4Registers, kUsart3Registers, kAdcRegisters, kAdcCommonRegisters;
extern const RegisterBlock kRccRegisters, kFlashRegisters, kPwrRegisters;
extern const RegisterBlock kNvicRegisters, kScbRegisters, kSysTickRegisters;
extern const RegisterBlock kDwtRegisters, kDebugControlRegisters, kDbgmcuRegisters, kDeviceIdRegisters;

}  // namespace emu
