/*
 * Prices a decoded instruction from its kind and the one before it, and prices a taken branch's
 * extra cycles separately.
 */
#include "emulated_chip/cost_model.h"

namespace emu::cost {

uint32_t instructionCycles(const Insn& insn, const Insn* previous)
{
    switch (insn.kind) {
    case InsnKind::Load:
        // A load whose base register the previous load wrote cannot overlap it: ldr r1,[r0] then
        // ldr r2,[r1] costs 2 + 2, not 2 + 1.
        if (previous && previous->kind == InsnKind::Load && insn.rn != previous->rt) {
            return kPipelinedLoad;
        }
        return kLoad;
    case InsnKind::Store:
        return kStore;
    case InsnKind::LoadMultiple:
    case InsnKind::StoreMultiple:
        return 1 + insn.registers;
    case InsnKind::Multiply:
        return kMultiply;
    case InsnKind::MultiplyAdd:
        return kMultiplyAdd;
    case InsnKind::LongMultiply:
        return kLongMultiply;
    case InsnKind::LongMultiplyAdd:
        return kLongMultiplyAdd;
    case InsnKind::Divide:
        return kDivide;
    case InsnKind::Branch:
    case InsnKind::CondBranch:
        return kBranchNotTaken;
    case InsnKind::If:
        return kIf;
    default:
        return kAlu;
    }
}

uint32_t takenBranchCycles(uint32_t branchAddress, uint32_t target, uint32_t latency)
{
    uint32_t line = branchAddress & ~7u;
    uint32_t targetLine = target & ~7u;
    // For a branch at 0x08000104, targets from 0x08000100 to 0x0800010F cost 2 cycles; 0x08000110
    // costs 2 plus latency.
    bool prefetched = targetLine == line || targetLine == line + 8;
    return kRefill + (prefetched ? 0 : latency);
}

}  // namespace emu::cost
