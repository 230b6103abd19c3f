/*
 * Sorts an instruction into a cost and flow class by matching bit masks against its halfwords;
 * nothing is executed and no state is kept. decodeThumb picks the 16-bit or 32-bit decoder from
 * the top five bits, and that decoder fills one Insn, returned by value. Both decoders test
 * patterns from top to bottom and the first match wins, so the order of tests matters. blockAt
 * walks code by adding the returned length, so a wrong length would put the rest of a block out of
 * step.
 */
#include "emulated_chip/thumb_decoder.h"

namespace emu {

static uint8_t popcount16(uint32_t v)
{
    return static_cast<uint8_t>(__builtin_popcount(v & 0xFFFFu));
}

static Insn decode16(uint16_t hw)
{
    // Kind starts as Alu, so encodings that match no test below, such as low-register moves and
    // shifts, keep that class.
    Insn i;
    i.length = 2;
    if ((hw & 0xF800) == 0x4800) {  // LDR literal
        i.kind = InsnKind::Load;
        // blockAt counts literal loads apart, and blockUnits adds costLatency for each on top of
        // the fixed cycles.
        i.literal = true;
        i.rt = static_cast<int8_t>((hw >> 8) & 7);
        i.rn = 15;
    } else if ((hw & 0xF000) == 0x5000) {  // load/store, register offset
        uint32_t op = (hw >> 9) & 7;
        // 0 to 2 are STR, STRH and STRB; 3 is LDRSB, and the rest load too.
        i.kind = op <= 2 ? InsnKind::Store : InsnKind::Load;
        i.rt = static_cast<int8_t>(hw & 7);
        i.rn = static_cast<int8_t>((hw >> 3) & 7);
    } else if ((hw & 0xE000) == 0x6000 || (hw & 0xF000) == 0x8000) {  // STR/LDR(B/H) immediate
        i.kind = (hw & 0x0800) ? InsnKind::Load : InsnKind::Store;
        i.rt = static_cast<int8_t>(hw & 7);
        i.rn = static_cast<int8_t>((hw >> 3) & 7);
    } else if ((hw & 0xF000) == 0x9000) {  // SP-relative
        i.kind = (hw & 0x0800) ? InsnKind::Load : InsnKind::Store;
        i.rt = static_cast<int8_t>((hw >> 8) & 7);
        i.rn = 13;
    } else if ((hw & 0xF000) == 0xC000) {  // LDM/STM
        i.kind = (hw & 0x0800) ? InsnKind::LoadMultiple : InsnKind::StoreMultiple;
        i.registers = popcount16(hw & 0xFF);
    } else if ((hw & 0xFE00) == 0xB400) {  // PUSH
        i.kind = InsnKind::StoreMultiple;
        // Bit 8 adds LR to the low-register list: 0xB5F0 names R4 to R7 and LR, so 4 + 1 = 5.
        i.registers = static_cast<uint8_t>(popcount16(hw & 0xFF) + ((hw >> 8) & 1));
    } else if ((hw & 0xFE00) == 0xBC00) {  // POP
        i.kind = InsnKind::LoadMultiple;
        i.registers = static_cast<uint8_t>(popcount16(hw & 0xFF) + ((hw >> 8) & 1));
        // Bit 8 means PC here. The kind stays LoadMultiple for the cost, while loadsPc makes
        // changesFlow report a branch.
        i.loadsPc = (hw & 0x0100) != 0;
    } else if ((hw & 0xF500) == 0xB100) {  // CBZ/CBNZ
        i.kind = InsnKind::CondBranch;
    } else if ((hw & 0xFF00) == 0xBF00) {
        if (hw & 0x000F) {
            i.kind = InsnKind::If;
            // The mask's lowest set bit ends it: 1, 2, 3 or 4 instructions.
            uint32_t mask = hw & 0xF;
            // Mask 0b0100 has two trailing zeros, so 4 - 2 = 2 instructions are covered. blockAt
            // uses this to mark no boundary before any of them.
            i.itCount = static_cast<uint8_t>(4 - __builtin_ctz(mask));
        } else if (hw == 0xBF30) {
            i.kind = InsnKind::WaitForInterrupt;
        }
    } else if ((hw & 0xF000) == 0xD000) {
        uint32_t cond = (hw >> 8) & 0xF;
        i.kind = cond == 0xE ? InsnKind::Undefined : cond == 0xF ? InsnKind::Undefined : InsnKind::CondBranch;
    } else if ((hw & 0xF800) == 0xE000) {
        i.kind = InsnKind::Branch;
    } else if ((hw & 0xFF00) == 0x4700) {  // BX, BLX
        i.kind = InsnKind::Branch;
    } else if ((hw & 0xFFC0) == 0x4340) {
        i.kind = InsnKind::Multiply;
    } else if ((hw & 0xFC00) == 0x4400) {  // ADD, CMP, MOV on high registers
        uint32_t op = (hw >> 8) & 3;
        uint32_t rd = (hw & 7) | ((hw >> 4) & 8);
        // CMP (op 1) only reads the register, so it never branches. In 0x46F7, MOV PC, LR, bit 7
        // supplies 8 and the low bits 7, giving 15.
        if (op != 1 && rd == 15) {
            i.kind = InsnKind::Branch;
        }
    } else if ((hw & 0xFF00) == 0xDE00) {
        i.kind = InsnKind::Undefined;
    }
    return i;
}

static Insn decode32(uint16_t hw1, uint16_t hw2)
{
    Insn i;
    i.length = 4;
    if ((hw1 & 0xFE40) == 0xE800) {  // LDM/STM (and PUSH.W, POP.W)
        bool load = (hw1 & 0x0010) != 0;
        i.kind = load ? InsnKind::LoadMultiple : InsnKind::StoreMultiple;
        i.registers = popcount16(hw2);
        i.loadsPc = load && (hw2 & 0x8000);
    } else if ((hw1 & 0xFE40) == 0xE840) {  // dual, exclusive, table branch
        // Has to come before the exclusive case, which would otherwise take a table branch for a
        // single load.
        if ((hw1 & 0xFFF0) == 0xE8D0 && (hw2 & 0xFFE0) == 0xF000) {
            i.kind = InsnKind::Branch;  // TBB, TBH
        } else if (hw1 & 0x0100 || (hw1 & 0x0020)) {  // LDRD/STRD
            bool load = (hw1 & 0x0010) != 0;
            i.kind = load ? InsnKind::LoadMultiple : InsnKind::StoreMultiple;
            i.registers = 2;
        } else {
            i.kind = (hw1 & 0x0010) ? InsnKind::Load : InsnKind::Store;  // LDREX, STREX
        }
    } else if ((hw1 & 0xFE00) == 0xEA00) {  // data processing, shifted register
        i.kind = InsnKind::Alu;
    } else if ((hw1 & 0xEC00) == 0xEC00 && (hw1 & 0xF800) != 0xF800) {
        i.kind = InsnKind::Undefined;  // coprocessor: none on this core
    } else if ((hw1 & 0xF800) == 0xF000) {
        if ((hw2 & 0x8000) == 0) {
            i.kind = InsnKind::Alu;  // data processing, immediate
        } else if ((hw2 & 0x5000) == 0x1000 || (hw2 & 0x5000) == 0x5000) {
            i.kind = InsnKind::Branch;  // B.W, BL
        } else if ((hw2 & 0x5000) == 0x0000) {
            // These are the upper three bits of the condition; all set would mean condition 14 or
            // 15, so that space holds system instructions instead.
            if ((hw1 & 0x0380) != 0x0380) {
                i.kind = InsnKind::CondBranch;  // B<cond>.W
            } else {
                i.kind = InsnKind::Alu;  // MSR, MRS, hints, barriers
                if ((hw1 & 0xFFF0) == 0xF3A0 && (hw2 & 0x07FF) == 0x0003) {
                    i.kind = InsnKind::WaitForInterrupt;
                }
            }
        } else {
            i.kind = InsnKind::Undefined;
        }
    } else if ((hw1 & 0xFE00) == 0xF800) {  // single loads and stores
        bool load = (hw1 & 0x0010) != 0;
        uint32_t rt = hw2 >> 12;
        uint32_t rn = hw1 & 0xF;
        i.kind = load ? InsnKind::Load : InsnKind::Store;
        i.rt = static_cast<int8_t>(rt);
        i.rn = static_cast<int8_t>(rn);
        i.literal = load && rn == 15;
        if (load && rt == 15) {
            // A word load into PC is a branch; the byte and halfword forms are hints.
            i.loadsPc = (hw1 & 0x0060) == 0x0040;
            if (!i.loadsPc) {
                i.kind = InsnKind::Alu;
            }
        }
    } else if ((hw1 & 0xFF00) == 0xFA00) {
        i.kind = InsnKind::Alu;  // data processing, register
    } else if ((hw1 & 0xFF80) == 0xFB00) {
        uint32_t ra = hw2 >> 12;
        uint32_t op2 = (hw2 >> 4) & 3;
        // MUL is encoded as MLA with 15 in place of the accumulator register; MLS has op2 = 1.
        i.kind = (ra == 15 && op2 == 0) ? InsnKind::Multiply : InsnKind::MultiplyAdd;
    } else if ((hw1 & 0xFF80) == 0xFB80) {
        uint32_t op1 = (hw1 >> 4) & 7;
        switch (op1) {
        case 0:
        case 2:
            i.kind = InsnKind::LongMultiply;
            break;
        case 1:
        case 3:
            i.kind = InsnKind::Divide;
            break;
        default:
            i.kind = InsnKind::LongMultiplyAdd;
            break;
        }
    } else {
        i.kind = InsnKind::Alu;
    }
    return i;
}

Insn decodeThumb(uint16_t hw1, uint16_t hw2)
{
    // Top bits 11101, 11110 and 11111 announce a second halfword. 0xE7FE gives 0x1C, a 16-bit
    // branch; 0xF3AF gives 0x1E, a 32-bit instruction.
    uint32_t top = hw1 >> 11;
    if (top == 0x1D || top == 0x1E || top == 0x1F) {
        return decode32(hw1, hw2);
    }
    return decode16(hw1);
}

}  // namespace emu
