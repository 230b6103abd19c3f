// The translated blocks as the cost model sees them: each instruction's
// address and the cycles before it, where an interrupt may come, and
// whether the block is Delay's countdown or may be part of a pure poll.
#include "emulated_chip/core_internal.h"

#include "emulated_chip/cost_model.h"

namespace emu {

namespace {

// Delay's countdown, at the instruction level (any register, any offset):
//   head: ldr rX, [sp, #n]   cbnz rX, body
//   body: ldr rX, [sp, #n]   subs rX, #1   str rX, [sp, #n]   b head
bool matchDelayLoop(BlockInfo& b)
{
    uint16_t h0 = codeHalfword(b.address), h1 = codeHalfword(b.address + 2);
    if ((h0 & 0xF800) != 0x9800 || b.count != 2) {
        return false;
    }
    int reg = (h0 >> 8) & 7;
    uint32_t offset = (h0 & 0xFF) * 4;
    if ((h1 & 0xFD00) != 0xB900 || (h1 & 7) != reg) {
        return false;
    }
    uint32_t body = b.address + 2 + 4 + (((h1 >> 3) & 0x1F) << 1) + (((h1 >> 9) & 1) << 6);
    uint16_t g0 = codeHalfword(body), g1 = codeHalfword(body + 2), g2 = codeHalfword(body + 4),
             g3 = codeHalfword(body + 6);
    if (g0 != h0 || g1 != (0x3800 | (reg << 8) | 1) || g2 != (0x9000 | (reg << 8) | (offset / 4))) {
        return false;
    }
    if ((g3 & 0xF800) != 0xE000) {
        return false;
    }
    int32_t imm = (g3 & 0x7FF) << 1;
    if (imm & 0x800) {
        imm -= 0x1000;
    }
    if (body + 6 + 4 + imm != b.address) {
        return false;
    }
    // The loop's cost from its own instructions: a precise stop may have
    // split either block into smaller ones since.
    Insn ldr = decodeThumb(h0, 0), cbnz = decodeThumb(h1, 0);
    Insn subs = decodeThumb(g1, 0), str = decodeThumb(g2, 0), branch = decodeThumb(g3, 0);
    b.delayCycles = cost::instructionCycles(ldr, nullptr) + cost::instructionCycles(cbnz, &ldr) +
                    cost::instructionCycles(ldr, nullptr) + cost::instructionCycles(subs, &ldr) +
                    cost::instructionCycles(str, &subs) + cost::instructionCycles(branch, &str);
    b.delayCbnz = b.address + 2;
    b.delayBranch = body + 6;
    b.delayHead = true;
    b.delayBody = body;
    b.delayReg = reg;
    b.delayOffset = offset;
    return true;
}

}  // namespace

const BlockInfo& blockAt(uint32_t address, uint32_t size)
{
    auto it = core.blocks.find(address);
    if (it != core.blocks.end() && it->second.end == address + size) {
        return it->second;
    }
    BlockInfo b;
    b.address = address;
    b.end = address + size;
    Insn last;
    bool first = true;
    unsigned itRemaining = 0;
    for (uint32_t a = address; a < b.end;) {
        Insn i = decodeThumb(codeHalfword(a), codeHalfword(a + 2));
        b.insnAddress.push_back(a);
        b.prefixCycles.push_back(b.cycles);
        b.prefixLiterals.push_back(b.literals);
        b.boundary.push_back(itRemaining == 0);
        b.cycles += cost::instructionCycles(i, first ? nullptr : &last);
        if (first) {
            b.first = i;
        }
        b.literals += i.literal ? 1 : 0;
        if (writesMemory(i)) {
            b.pure = false;
        }
        if (i.kind == InsnKind::WaitForInterrupt && b.wfi < 0) {
            b.wfi = static_cast<int32_t>(b.count);
            b.pure = false;
        }
        if (itRemaining > 0) {
            itRemaining--;
        }
        if (i.kind == InsnKind::If) {
            itRemaining = i.itCount;
        }
        b.count++;
        last = i;
        first = false;
        b.lastAddress = a;
        a += i.length;
    }
    b.last = last;
    matchDelayLoop(b);
    auto& slot = core.blocks[address];
    slot = std::move(b);
    return slot;
}

Time blockUnits(const BlockInfo& b, uint32_t index)
{
    uint32_t cycles = index >= b.count ? b.cycles + b.literals * costLatency()
                                       : b.prefixCycles[index] + b.prefixLiterals[index] * costLatency();
    return Time(cycles) * costCycleUnits();
}

}  // namespace emu
