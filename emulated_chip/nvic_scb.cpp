// The NVIC (enables, pending bits, priorities) and the system control
// block registers the image uses.
#include "emulated_chip/state.h"

namespace emu {

namespace {
// Decides which interrupt is due and serves the NVIC and system control block registers. An
// interrupt counts as pending when its bit is latched in the NVIC or when its peripheral asserts
// it at that moment, so sourceAsserted feeds both pendingInterrupt and the pending registers as
// read. Accepted NVIC writes end by telling the core that events changed.
constexpr int kIrqs = 45;  // IRQ 0..44 on this part
constexpr uint32_t kCpuid = 0x412FC231u;  // Cortex-M3 r2p1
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

uint32_t nvicRead(uint32_t offset)
{
    Nvic& n = state->chip.nvic;
    // Each register bank starts on a multiple of 0x80, so the low seven bits give the word: 0x184
    // gives 1.
    auto word = [](uint32_t off) { return (off & 0x7F) / 4; };
    if (offset < 0x20) {
        return word(offset) < 2 ? n.enabled[word(offset)] : 0;
    }
    // The clear-enable bank reads back the same enables as the set-enable bank.
    if (offset >= 0x80 && offset < 0xA0) {
        return word(offset) < 2 ? n.enabled[word(offset)] : 0;
    }
    if ((offset >= 0x100 && offset < 0x120) || (offset >= 0x180 && offset < 0x1A0)) {
        uint32_t w = word(offset);
        if (w >= 2) {
            return 0;
        }
        uint32_t pending = n.pending[w];
        for (int bit = 0; bit < 32; bit++) {
            // Asserted sources are merged into the value read only; the latch itself is not
            // changed.
            if (sourceAsserted(int(w) * 32 + bit)) {
                pending |= 1u << bit;
            }
        }
        return pending;
    }
    if (offset >= 0x200 && offset < 0x220) {
        return word(offset) < 2 ? state->activeMask[word(offset)] : 0;
    }
    if (offset >= 0x300 && offset < 0x300 + 64) {
        uint32_t first = offset - 0x300;
        uint32_t v = 0;
        for (uint32_t k = 0; k < 4; k++) {
            // The lowest-numbered interrupt of the four goes into the lowest byte.
            v |= uint32_t(n.priority[first + k]) << (8 * k);
        }
        return v;
    }
    noRegister("NVIC", offset, false);
    return 0;
}

void nvicWrite(uint32_t offset, uint32_t value, uint32_t mask)
{
    Nvic& n = state->chip.nvic;
    uint32_t v = value & mask;
    uint32_t w = (offset & 0x7F) / 4;
    // For word 1 the mask is (1 << 13) - 1 = 0x1FFF, which keeps IRQ 32 to 44. The clearing writes
    // need no limit, as bits beyond it are never set.
    auto limit = [](uint32_t word, uint32_t bits) {
        // Only IRQ 0..44 exist.
        return word == 0 ? bits : word == 1 ? bits & ((1u << (kIrqs - 32)) - 1) : 0;
    };
    if (offset < 0x20) {
        if (w < 2) n.enabled[w] |= limit(w, v);
    } else if (offset >= 0x80 && offset < 0xA0) {
        if (w < 2) n.enabled[w] &= ~v;
    } else if (offset >= 0x100 && offset < 0x120) {
        if (w < 2) n.pending[w] |= limit(w, v);
    } else if (offset >= 0x180 && offset < 0x1A0) {
        // Clears the latch only. While the peripheral still asserts the interrupt, it stays
        // pending.
        if (w < 2) n.pending[w] &= ~v;
    } else if (offset >= 0x200 && offset < 0x220) {
        readOnlyWrite("NVIC", "IABR");
        return;
    } else if (offset >= 0x300 && offset < 0x300 + 64) {
        uint32_t first = offset - 0x300;
        for (uint32_t k = 0; k < 4; k++) {
            // Byte lanes outside the write keep their priority, so a single-byte store changes one
            // interrupt.
            if ((mask >> (8 * k)) & 0xFF) {
                // Four priority bits, the upper half of each byte.
                n.priority[first + k] = static_cast<uint8_t>((value >> (8 * k)) & 0xF0);
            }
        }
    } else {
        noRegister("NVIC", offset, true);
        return;
    }
    // Enabling, pending or reprioritising can make an interrupt due at once.
    eventsChanged();
}

uint32_t scbRead(uint32_t offset)
{
    Scb& s = state->chip.scb;
    switch (offset) {
    case 0x00:
        return kCpuid;
    case 0x04:
        return state->activeException & 0x1FF;
    case 0x08:
        return s.vtor;
    case 0x0C:
        // The upper half reads as 0xFA05, not the 0x05FA key that a write needs; below it only the
        // priority grouping bits come back.
        return 0xFA050000u | (s.aircr & 0x700u);
    case 0x10:
        return s.scr;
    case 0x14:
        return s.ccr;
    default:
        noRegister("SCB", offset, false);
        return 0;
    }
}

void scbWrite(uint32_t offset, uint32_t value, uint32_t mask)
{
    Scb& s = state->chip.scb;
    switch (offset) {
    case 0x00:
        readOnlyWrite("SCB", "CPUID");
        break;
    case 0x08:
        s.vtor = merge(s.vtor, value, mask) & 0x3FFFFF80u;
        // Bits 0 to 6 are already masked off, so this catches bits 7 and 8: 0x08000080 is
        // reported, 0x08000200 is not. The value is stored either way.
        if (s.vtor & 0x1FFu) {
            fault("SCB VTOR: the table must be aligned to 0x200 on this part");
        }
        break;
    case 0x0C:
        // The key sits in the upper half, so a narrower write cannot be accepted and leaves the
        // register as it was.
        if (mask != 0xFFFFFFFFu || (value >> 16) != 0x05FA) {
            fault("SCB AIRCR written without its key");
            break;
        }
        s.aircr = value & 0x700u;
        // A reset request is reported as a fault; nothing is reset here, and the request bit is
        // not kept.
        if (value & 4u) {
            fault("SCB AIRCR: system reset requested");
        }
        break;
    case 0x10:
        // Keeps bits 1, 2 and 4: sleep on exit, deep sleep and send event on pending.
        s.scr = merge(s.scr, value, mask) & 0x16u;
        break;
    case 0x14:
        s.ccr = merge(s.ccr, value, mask) & 0x31Bu;
        break;
    default:
        noRegister("SCB", offset, true);
    }
}

}  // namespace emu
