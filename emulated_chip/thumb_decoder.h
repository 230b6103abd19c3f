// Classifies Thumb-2 instructions (ARMv7-M) as much as the cost model, the
// loop recognisers and the boundaries for precise stops need: length, kind,
// registers moved, whether it may change the flow or store to memory.
#pragma once

#include <stdint.h>

namespace emu {

enum class InsnKind : uint8_t {
    Alu,            // data processing, moves, compares, hints
    Load,           // one load (LDR, LDRB, LDRH, LDRSB, LDRSH)
    Store,          // one store
    LoadMultiple,   // LDM, POP, LDRD
    StoreMultiple,  // STM, PUSH, STRD
    Multiply,       // MUL
    MultiplyAdd,    // MLA, MLS
    LongMultiply,   // UMULL, SMULL
    LongMultiplyAdd,// UMLAL, SMLAL
    Divide,         // SDIV, UDIV
    Branch,         // B, BL, BX, BLX, TBB, TBH, writes to PC
    CondBranch,     // B<cond>, CBZ, CBNZ
    If,             // IT
    WaitForInterrupt,
    Undefined,
};

struct Insn {
    uint8_t length = 2;     // bytes
    InsnKind kind = InsnKind::Alu;
    uint8_t registers = 0;  // for the multiple kinds: registers moved
    bool loadsPc = false;   // a load or pop that writes PC (a branch)
    bool literal = false;   // a PC-relative load (from flash)
    int8_t rt = -1;         // loaded register (single loads)
    int8_t rn = -1;         // base register (single loads)
    uint8_t itCount = 0;    // IT: instructions it covers
};

// `hw1` is the first halfword, `hw2` the one after it (ignored when the
// instruction is 16 bits long).
Insn decodeThumb(uint16_t hw1, uint16_t hw2);

// Writes PC, whether or not a condition lets it.
inline bool changesFlow(const Insn& i)
{
    return i.kind == InsnKind::Branch || i.kind == InsnKind::CondBranch || i.loadsPc;
}

inline bool writesMemory(const Insn& i)
{
    return i.kind == InsnKind::Store || i.kind == InsnKind::StoreMultiple;
}

}  // namespace emu
