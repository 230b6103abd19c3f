// The bus: every access of the core to a peripheral or system register,
// routed to its model, after what fell due quietly since the last one.
#include "emulated_chip/core_internal.h"

#include <stdio.h>

#include <algorithm>

#include "emulated_chip/core.h"

namespace emu {

namespace {

// One row of the address map. A block covers base up to, but not including, base + size. When
// enableRegister is 0, enableBit is not looked at.
struct Block {
    uint32_t base, size;
    const char* name;
    int enableRegister;  // 0 none, 1 AHBENR, 2 APB2ENR, 3 APB1ENR
    uint32_t enableBit;
    // Models take offsets already rounded down to a word. A read returns the whole word; a write
    // gets its value shifted into place and a mask of the bits being written.
    uint32_t (*read)(uint32_t);
    void (*write)(uint32_t, uint32_t, uint32_t);
};

// The port number is a template argument so that each port yields a plain function that fits
// Block's pointers, which have no room for a port.
template <int Port>
uint32_t portRead(uint32_t offset) { return gpioRead(Port, offset); }
template <int Port>
void portWrite(uint32_t offset, uint32_t value, uint32_t mask) { gpioWrite(Port, offset, value, mask); }

// The ranges do not overlap, so the order of rows does not matter. The FLASH row's bit 15 is set
// in AHBENR by resetClockControl, so the flash interface answers straight after reset.
const Block kBlocks[] = {
    {0x40000800, 0x400, "TIM4", 3, 1u << 2, timRead, timWrite},
    {0x40004800, 0x400, "USART3", 3, 1u << 18, usartRead, usartWrite},
    {0x40007000, 0x400, "PWR", 3, 1u << 28, pwrRead, pwrWrite},
    {0x40010000, 0x400, "SYSCFG", 2, 1u << 0, syscfgRead, syscfgWrite},
    {0x40010400, 0x400, "EXTI", 0, 0, extiRead, extiWrite},
    {0x40012400, 0x100, "ADC1", 2, 1u << 9, adcRead, adcWrite},
    {0x40012700, 0x100, "ADC common", 2, 1u << 9, adcCommonRead, adcCommonWrite},
    {0x40020000, 0x400, "GPIOA", 1, 1u << 0, portRead<0>, portWrite<0>},
    {0x40020400, 0x400, "GPIOB", 1, 1u << 1, portRead<1>, portWrite<1>},
    {0x40020800, 0x400, "GPIOC", 1, 1u << 2, portRead<2>, portWrite<2>},
    {0x40023800, 0x400, "RCC", 0, 0, rccRead, rccWrite},
    {0x40023C00, 0x400, "FLASH", 1, 1u << 15, flashRead, flashWrite},
    {0xE000E100, 0x400, "NVIC", 0, 0, nvicRead, nvicWrite},
    {0xE000ED00, 0x90, "SCB", 0, 0, scbRead, scbWrite},
};

// For 0x40020414 this finds GPIOB, and the caller gets offset 0x14. An address in a gap between
// blocks gives nullptr.
const Block* findBlock(uint32_t address)
{
    for (const Block& b : kBlocks) {
        if (address >= b.base && address < b.base + b.size) {
            return &b;
        }
    }
    return nullptr;
}

bool clockedOn(const Block& b)
{
    const Rcc& r = state->chip.rcc;
    switch (b.enableRegister) {
    case 1:
        return r.ahbenr & b.enableBit;
    case 2:
        return r.apb2enr & b.enableBit;
    case 3:
        return r.apb1enr & b.enableBit;
    default:
        // Blocks without an enable bit always answer. RCC has to be one of them, since the other
        // clocks are switched on through it.
        return true;
    }
}

// What fell due quietly since the last access, before this one sees it.
void catchUp()
{
    if (timeNow() >= core.quietDeadline) {
        detectorProcess();
        usartProcess();
        adcProcess();
        // The models have just moved on, so the deadlines worked out before no longer hold.
        core.deadlineStale = true;
    }
}

}  // namespace

uint64_t busRead(uint32_t address, unsigned size)
{
    // Comes first, so that the register read below shows the state as of now.
    catchUp();
    const Block* b = findBlock(address);
    char text[120];
    if (!b) {
        snprintf(text, sizeof text, "read of 0x%08x: no register there", address);
        fault(text);
        return 0;
    }
    uint32_t offset = address - b->base;
    if (!clockedOn(*b)) {
        snprintf(text, sizeof text, "read of %s+0x%03x with its clock off", b->name, offset);
        fault(text);
        return 0;
    }
    // The model sees whole words; the bytes asked for are cut out here. A one-byte read at offset
    // 0x15 reads the word at 0x14, shifts it right by 8 and keeps 0xFF.
    uint32_t value = b->read(offset & ~3u);
    uint32_t shift = (offset & 3u) * 8;
    uint64_t mask = size >= 4 ? 0xFFFFFFFFull : ((1ull << (8 * size)) - 1);
    uint64_t result = (value >> shift) & mask;
    core.loopReads++;
    // The signature depends on the addresses, the values and their order, so a loop pass that
    // reads something different ends with a different signature. Reads that faulted above are not
    // counted.
    core.readSignature = core.readSignature * 1000003u + address * 31u + result;
    // The model raises this flag when the read itself changed something, as rccRead does while it
    // counts crystal polls. It is cleared here so that it speaks for one read.
    if (state->volatileRead) {
        core.loopVolatile = true;
        state->volatileRead = false;
    }
    return result;
}

void busWrite(uint32_t address, unsigned size, uint64_t value)
{
    catchUp();
    const Block* b = findBlock(address);
    char text[120];
    // Set before the address is looked up, so a loop whose write faults is marked too.
    core.loopVolatile = true;
    if (!b) {
        snprintf(text, sizeof text, "write of 0x%08x: no register there", address);
        fault(text);
        return;
    }
    uint32_t offset = address - b->base;
    if (!clockedOn(*b)) {
        snprintf(text, sizeof text, "write of %s+0x%03x with its clock off: ignored", b->name, offset);
        fault(text);
        return;
    }
    uint32_t shift = (offset & 3u) * 8;
    // A halfword written at offset 2 has shift 16 and mask 0xFFFF0000, so 0x1234 reaches the model
    // as 0x12340000.
    uint32_t mask = size >= 4 ? 0xFFFFFFFFu : static_cast<uint32_t>(((1ull << (8 * size)) - 1) << shift);
    b->write(offset & ~3u, static_cast<uint32_t>(value << shift), mask);
}

bool busDebugAccess(uint32_t address, bool write, uint32_t& value)
{
    const Block* b = findBlock(address);
    if (!b || !clockedOn(*b)) {
        return false;  // the chip answers a bus error: nothing recorded as the firmware's fault
    }
    // What the firmware would be told off for is not its doing here: not
    // kept. A register the model does not know, or a write it refuses, is
    // a bus error too.
    size_t faults = state->record.faults.size();
    // Put back after the access, so that a debugger's read does not mark the firmware's loop as
    // volatile. The loop counters and signature of busRead are left alone for the same reason.
    bool volatileRead = state->volatileRead;
    catchUp();
    uint32_t offset = (address - b->base) & ~3u;
    if (write) {
        b->write(offset, value, 0xFFFFFFFFu);
    } else {
        value = b->read(offset);
    }
    state->volatileRead = volatileRead;
    bool refused = false;
    for (size_t i = faults; i < state->record.faults.size(); i++) {
        // A write is refused on any new fault, a read just on this wording. Changing the text of
        // that fault message changes what the debugger is told.
        refused = refused || write || state->record.faults[i].find("no register there") != std::string::npos;
    }
    state->record.faults.resize(std::min(faults, state->record.faults.size()));
    return !refused;
}

uint64_t peripheralRead(uc_engine*, uint64_t offset, unsigned size, void*)
{
    // Unicorn passes the offset within the mapped region, while the block table holds full
    // addresses.
    return busRead(kPeripheralBase + static_cast<uint32_t>(offset), size);
}

void peripheralWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void*)
{
    busWrite(kPeripheralBase + static_cast<uint32_t>(offset), size, value);
}

uint64_t systemRead(uc_engine*, uint64_t offset, unsigned size, void*)
{
    // Offset 0x100 here becomes 0xE000E100, the start of the NVIC block.
    return busRead(kSystemBase + static_cast<uint32_t>(offset), size);
}

void systemWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void*)
{
    busWrite(kSystemBase + static_cast<uint32_t>(offset), size, value);
}

void coreWriteRegister(uint32_t address, uint32_t value)
{
    // Takes the firmware's own path, so clock gating, faults and the loop marking apply to these
    // accesses as well.
    busWrite(address, 4, value);
}

uint32_t coreReadRegister(uint32_t address)
{
    return static_cast<uint32_t>(busRead(address, 4));
}

}  // namespace emu
