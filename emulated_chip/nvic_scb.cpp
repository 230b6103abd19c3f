// The NVIC: enables, pending bits, priorities, and its choice of what to
// take (the system control block is in system_control.cpp).
#include <stddef.h>

#include "emulated_chip/state.h"

namespace emu {

namespace {
constexpr int kIrqs = 45;  // IRQ 0..44 on this part
constexpr int kTim4Irq = 30, kExti0Irq = 6;
}  // namespace

// Works from the peripheral's flag and its enable, with nothing stored, so the request lasts until
// the handler clears the flag. Interrupts other than these two rely on the latched bit alone.
bool sourceAsserted(int irq)
{
    const Chip& c = state->chip;
    if (irq == kTim4Irq) {
        return (c.tim4.sr & 1u) && (c.tim4.dier & 1u);
    }
    if (irq == kExti0Irq) {
        return (c.exti.pr & c.exti.imr & 1u) != 0;
    }
    return false;
}

// Just the upper four bits count, so 0x4F and 0x40 rank the same.
uint8_t interruptPriority(int irq)
{
    return state->chip.nvic.priority[irq] & 0xF0;
}

// Does not weigh the result against an exception already running; it just picks the best
// candidate.
int pendingInterrupt()
{
    const Nvic& n = state->chip.nvic;
    int best = -1;
    for (int word = 0; word < 2; word++) {
        uint32_t candidates = n.enabled[word];
        while (candidates) {
            int bit = __builtin_ctz(candidates);
            // Drops the lowest set bit, so candidates come in rising number order.
            candidates &= candidates - 1;
            int irq = word * 32 + bit;
            bool pending = (n.pending[word] >> bit) & 1u;
            if (!pending && !sourceAsserted(irq)) {
                continue;
            }
            // Lower value first; among equals the lower number.
            if (best < 0 || interruptPriority(irq) < interruptPriority(best)) {
                // The strict comparison above settles ties: with IRQ 6 and 30 both at 0x40, 6 is
                // found first and 30 does not replace it.
                best = irq;
            }
        }
    }
    return best;
}

namespace {

// ---- the NVIC's registers

Nvic& nvic() { return state->chip.nvic; }

// Only IRQ 0..44 exist.
uint32_t existing(int word, uint32_t bits)
{
    return word == 0 ? bits : word == 1 ? bits & ((1u << (kIrqs - 32)) - 1) : 0;
}

uint32_t pendingWord(Where at)
{
    uint32_t pending = nvic().pending[at.index];
    for (int bit = 0; bit < 32; bit++) {
        if (sourceAsserted(at.index * 32 + bit)) {
            pending |= 1u << bit;
        }
    }
    return pending;
}

uint32_t priorities(Where at)
{
    uint32_t v = 0;
    for (int k = 0; k < 4; k++) {
        v |= uint32_t(nvic().priority[4 * at.index + k]) << (8 * k);
    }
    return v;
}

void prioritiesWritten(const Write& w)
{
    for (int k = 0; k < 4; k++) {
        if ((w.mask >> (8 * k)) & 0xFF) {
            // Four priority bits, the upper half of each byte.
            nvic().priority[4 * w.at.index + k] = static_cast<uint8_t>((w.value >> (8 * k)) & 0xF0);
        }
    }
}

constexpr auto RO = Access::ReadOnly, NI = Access::NotImplemented;

// Each bit is one IRQ (IRQ 32 * n + bit in word n); IRQ 45 and up read 0.
constexpr Field kIser[] = {{"SETENA", 0, 32, Access::SetByOne}};
constexpr Field kIcer[] = {{"CLRENA", 0, 32, Access::ClearByOne}};
constexpr Field kIspr[] = {{"SETPEND", 0, 32, Access::SetByOne}};
constexpr Field kIcpr[] = {{"CLRPEND", 0, 32, Access::ClearByOne}};
constexpr Field kIabr[] = {{"ACTIVE", 0, 32, RO}};
constexpr Field kAbsent[] = {{"-", 0, 32, NI}};
// PRIn of IPRm: IRQ 4 * m + n's priority, its lower four bits not there.
constexpr Field kIpr[] = {{"PRI0", 4, 4, Access::ReadWrite},  {"PRI1", 12, 4, Access::ReadWrite},
                          {"PRI2", 20, 4, Access::ReadWrite}, {"PRI3", 28, 4, Access::ReadWrite},
                          {"-", 0, 4, NI},   {"-", 8, 4, NI},   {"-", 16, 4, NI},   {"-", 24, 4, NI}};

constexpr Register kNvicTable[] = {
    Register("ISER", 0x000, 0, kIser)
        .repeated(2, 0)
        .peeks([](Where at) { return nvic().enabled[at.index]; })
        .onWrite([](const Write& w) { nvic().enabled[w.at.index] |= existing(w.at.index, w.written()); }),
    Register("ISER", 0x008, 0, kAbsent).repeated(6, 2),
    Register("ICER", 0x080, 0, kIcer)
        .repeated(2, 0)
        .peeks([](Where at) { return nvic().enabled[at.index]; })
        .onWrite([](const Write& w) { nvic().enabled[w.at.index] &= ~w.written(); }),
    Register("ICER", 0x088, 0, kAbsent).repeated(6, 2),
    Register("ISPR", 0x100, 0, kIspr)
        .repeated(2, 0)
        .peeks(pendingWord)
        .onWrite([](const Write& w) { nvic().pending[w.at.index] |= existing(w.at.index, w.written()); }),
    Register("ISPR", 0x108, 0, kAbsent).repeated(6, 2),
    Register("ICPR", 0x180, 0, kIcpr)
        .repeated(2, 0)
        .peeks(pendingWord)
        .onWrite([](const Write& w) { nvic().pending[w.at.index] &= ~w.written(); }),
    Register("ICPR", 0x188, 0, kAbsent).repeated(6, 2),
    Register("IABR", 0x200, 0, kIabr).repeated(8, 0).peeks([](Where at) {
        return at.index < 2 ? state->activeMask[at.index] : 0u;
    }),
    Register("IPR", 0x300, 0, kIpr).repeated(16, 0).peeks(priorities).onWrite(prioritiesWritten),
};

}  // namespace

// Every write the NVIC takes may change what is pending.
constexpr RegisterBlock kNvicRegisters = RegisterBlock(kNvicTable).afterEachWrite([](int) { eventsChanged(); });

}  // namespace emu
