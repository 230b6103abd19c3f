// The bus: every access of the core to a peripheral or system register,
// routed to its model, after what fell due quietly since the last one.
#include "emulated_chip/core_internal.h"

#include <stdio.h>

#include <algorithm>

#include "emulated_chip/core.h"
#include "emulated_chip/peripheral_map.h"

namespace emu {

namespace {

using G = ClockGate;

// findPeripheral() takes the first row that holds an address, so the ranges must not overlap. The
// three GPIO ports share one register block and are told apart by the unit, 0 to 2. RCC has no
// gate: the enable bits live in it, so it must answer before they are set.
constexpr Peripheral kPeripherals[] = {
    {"Device ID", kDeviceIdBase, 0x1C, G::None, 0, 0, &kDeviceIdRegisters},
    {"TIM4", 0x40000800, 0x400, G::Apb1, 1u << 2, 0, &kTim4Registers},
    {"USART3", 0x40004800, 0x400, G::Apb1, 1u << 18, 0, &kUsart3Registers},
    {"PWR", 0x40007000, 0x400, G::Apb1, 1u << 28, 0, &kPwrRegisters},
    {"SYSCFG", 0x40010000, 0x400, G::Apb2, 1u << 0, 0, &kSyscfgRegisters},
    {"EXTI", 0x40010400, 0x400, G::None, 0, 0, &kExtiRegisters},
    {"ADC1", 0x40012400, 0x100, G::Apb2, 1u << 9, 0, &kAdcRegisters},
    {"ADC common", 0x40012700, 0x100, G::Apb2, 1u << 9, 0, &kAdcCommonRegisters},
    {"GPIOA", 0x40020000, 0x400, G::Ahb, 1u << 0, 0, &kGpioRegisters},
    {"GPIOB", 0x40020400, 0x400, G::Ahb, 1u << 1, 1, &kGpioRegisters},
    {"GPIOC", 0x40020800, 0x400, G::Ahb, 1u << 2, 2, &kGpioRegisters},
    {"RCC", 0x40023800, 0x400, G::None, 0, 0, &kRccRegisters},
    {"FLASH", 0x40023C00, 0x400, G::Ahb, 1u << 15, 0, &kFlashRegisters},
    {"DWT", kDwtBase, 0x60, G::None, 0, 0, &kDwtRegisters},
    {"SysTick", 0xE000E010, 0x10, G::None, 0, 0, &kSysTickRegisters},
    {"NVIC", 0xE000E100, 0x400, G::None, 0, 0, &kNvicRegisters},
    {"SCB", 0xE000ED00, 0x90, G::None, 0, 0, &kScbRegisters},
    {"DCB", 0xE000EDF0, 0x10, G::None, 0, 0, &kDebugControlRegisters},
    {"DBGMCU", kDbgmcuBase, 0x10, G::None, 0, 0, &kDbgmcuRegisters},
};
constexpr size_t kPeripheralCount = sizeof kPeripherals / sizeof kPeripherals[0];

// findRegister() indexes rowAt by offset / 4 with no check of its own, so no block may be longer
// than that table: 0x400 bytes use the indices 0 to 255.
constexpr bool blocksFitTheirTables()
{
    for (const Peripheral& p : kPeripherals) {
        if (p.size > RegisterBlock::kWords * 4) {
            return false;
        }
    }
    return true;
}
static_assert(blocksFitTheirTables(), "a peripheral's block is longer than its table's index");

// What fell due quietly since the last access, before this one sees it.
void catchUp()
{
    // timeNow() is the start of the instruction making the access, while state->clock may already
    // stand at the end of its block. Serving the quiet sources moves what falls due next, so the
    // block hook has to work out its deadlines again.
    if (timeNow() >= core.quietDeadline) {
        catchUpQuietSources();
        core.deadlineStale = true;
    }
}

// The register at the address, after the model's catch-up; nullptr (and
// the fault) where there is none.
const Register* reach(const Peripheral& p, uint32_t offset, bool write, Where& at)
{
    if (p.block->beforeAccess) {
        p.block->beforeAccess();
    }
    const Register* r = findRegister(p, offset, at);
    if (!r) {
        noRegister(p.name, offset, write);
    }
    return r;
}

}  // namespace

const Peripheral* peripherals()
{
    return kPeripherals;
}

size_t peripheralCount()
{
    return kPeripheralCount;
}

const Peripheral* findPeripheral(uint32_t address)
{
    for (const Peripheral& p : kPeripherals) {
        if (address >= p.base && address < p.base + p.size) {
            return &p;
        }
    }
    return nullptr;
}

// The enable bits are read afresh at each call, so a write to RCC opens or shuts a peripheral from
// the next access on. AHBENR resets to 0x8000, bit 15: FLASH answers from reset, the GPIO ports do
// not.
bool clockedOn(const Peripheral& p)
{
    const Rcc& r = state->chip.rcc;
    switch (p.gate) {
    case ClockGate::Ahb:
        return r.ahbenr & p.enableBit;
    case ClockGate::Apb2:
        return r.apb2enr & p.enableBit;
    case ClockGate::Apb1:
        return r.apb1enr & p.enableBit;
    default:
        return true;
    }
}

const Register* findRegister(const Peripheral& p, uint32_t offset, Where& at)
{
    // The low byte is the index within a repeated register, the high byte its table row plus one,
    // which leaves 0 to mean none: 0x0302 is registers[2], index 2.
    uint16_t entry = p.block->rowAt[offset / 4];  // offset < the block's size
    if (!entry) {
        return nullptr;
    }
    at = {p.unit, entry & 0xFF};
    return &p.block->registers[(entry >> 8) - 1];
}

void resetRegisters()
{
    for (const Peripheral& p : kPeripherals) {
        for (uint8_t row = 0; row < p.block->size; row++) {
            const Register& r = p.block->registers[row];
            for (int i = 0; i < r.count; i++) {
                resetRegisterValue(p, r, {p.unit, i});
            }
        }
    }
    // A second pass, so that a model's reset finds the registers of every peripheral already at
    // their reset values.
    for (const Peripheral& p : kPeripherals) {
        if (p.block->resetModel) {
            p.block->resetModel(p.unit);
        }
    }
}

uint64_t busRead(uint32_t address, unsigned size)
{
    catchUp();
    const Peripheral* p = findPeripheral(address);
    char text[120];
    if (!p) {
        snprintf(text, sizeof text, "read of 0x%08x: no register there", address);
        fault(text);
        return 0;
    }
    uint32_t offset = address - p->base;
    if (!clockedOn(*p)) {
        snprintf(text, sizeof text, "read of %s+0x%03x with its clock off", p->name, offset);
        fault(text);
        return 0;
    }
    Where at;
    const Register* r = reach(*p, offset & ~3u, false, at);
    uint32_t value = r ? readRegisterValue(*p, *r, at) : 0;
    // The model is read as a whole word and the bytes asked for are cut out: a byte at offset 2 of
    // 0x12345678 is shifted by 16 and masked with 0xFF, giving 0x34.
    uint32_t shift = (offset & 3u) * 8;
    uint64_t mask = size >= 4 ? 0xFFFFFFFFull : ((1ull << (8 * size)) - 1);
    uint64_t result = (value >> shift) & mask;
    core.loopReads++;
    core.readSignature = core.readSignature * 1000003u + address * 31u + result;
    // A model raises volatileRead where the read itself moves something on, as a poll of the
    // crystal in RCC's CR does. It is taken over and cleared here, so it speaks for one read.
    if (state->volatileRead) {
        core.loopVolatile = true;
        state->volatileRead = false;
    }
    return result;
}

void busWrite(uint32_t address, unsigned size, uint64_t value)
{
    catchUp();
    const Peripheral* p = findPeripheral(address);
    char text[120];
    // Set ahead of the checks, so a write that ends in a fault marks the loop too.
    core.loopVolatile = true;
    if (!p) {
        snprintf(text, sizeof text, "write of 0x%08x: no register there", address);
        fault(text);
        return;
    }
    uint32_t offset = address - p->base;
    if (!clockedOn(*p)) {
        snprintf(text, sizeof text, "write of %s+0x%03x with its clock off: ignored", p->name, offset);
        fault(text);
        return;
    }
    uint32_t shift = (offset & 3u) * 8;
    // Value and mask both move to the byte's place in the word: 0xAB written at offset 1 becomes
    // 0xAB00 under the mask 0xFF00.
    uint32_t mask = size >= 4 ? 0xFFFFFFFFu : static_cast<uint32_t>(((1ull << (8 * size)) - 1) << shift);
    Where at;
    if (const Register* r = reach(*p, offset & ~3u, true, at)) {
        writeRegisterValue(*p, *r, at, static_cast<uint32_t>(value << shift), mask);
    }
}

bool busDebugAccess(uint32_t address, bool write, uint32_t& value)
{
    const Peripheral* p = findPeripheral(address);
    if (!p || !clockedOn(*p)) {
        return false;  // the chip answers a bus error: nothing recorded as the firmware's fault
    }
    // What the firmware would be told off for is not its doing here: not
    // kept. A register the model does not know, or a write it refuses, is
    // a bus error too.
    size_t faults = state->record.faults.size();
    // Put back below, so a debugger looking at a register does not make the firmware's next read
    // count as volatile.
    bool volatileRead = state->volatileRead;
    catchUp();
    uint32_t offset = (address - p->base) & ~3u;
    Where at;
    if (const Register* r = reach(*p, offset, write, at)) {
        if (write) {
            writeRegisterValue(*p, *r, at, value, 0xFFFFFFFFu);
        } else {
            value = readRegisterValue(*p, *r, at);
        }
    } else if (!write) {
        value = 0;
    }
    state->volatileRead = volatileRead;
    bool refused = false;
    for (size_t i = faults; i < state->record.faults.size(); i++) {
        // Any new fault refuses a write. A read is refused only for a missing register, recognised
        // by the fault's text, so that wording must stay in step with this search; after other
        // faults the value read still stands.
        refused = refused || write || state->record.faults[i].find("no register there") != std::string::npos;
    }
    // Without min(), resize() would add empty entries if the list had become shorter meanwhile.
    state->record.faults.resize(std::min(faults, state->record.faults.size()));
    return !refused;
}

uint64_t registerRegionRead(uc_engine*, uint64_t offset, unsigned size, void* region)
{
    return busRead(static_cast<const RegisterRegion*>(region)->base + static_cast<uint32_t>(offset), size);
}

void registerRegionWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* region)
{
    busWrite(static_cast<const RegisterRegion*>(region)->base + static_cast<uint32_t>(offset), size, value);
}

void coreWriteRegister(uint32_t address, uint32_t value)
{
    // Takes the path of the firmware's own accesses, so clock gates, faults and side effects apply
    // here too.
    busWrite(address, 4, value);
}

uint32_t coreReadRegister(uint32_t address)
{
    return static_cast<uint32_t>(busRead(address, 4));
}

}  // namespace emu
