// The decoder behind the cost model and the loop skipping: a store taken
// for anything else would let a polling loop that writes memory be skipped.
#include <gtest/gtest.h>

#include "emulated_chip/cost_model.h"
#include "emulated_chip/thumb_decoder.h"

namespace {

using emu::InsnKind;

// One row pairs an encoding with the fields expected from decodeThumb. The text only labels
// failures and is never assembled or compared, so it must be kept in step with the halfwords by
// hand.
struct DecodeCase {
    const char* text;
    // hw2 stays 0 for a two-byte instruction.
    uint16_t hw1, hw2;
    uint8_t length;
    InsnKind kind;
    // Registers moved by a multiple transfer, with lr or pc counted too. 0 means the row does not
    // check the count.
    uint8_t registers;
    // Kept apart from kind: a load into pc is still a Load or LoadMultiple here, though it also
    // redirects execution.
    bool loadsPc;
};

// List counts come from the set bits: in 0xBD38 the low byte 0x38 names r3, r4 and r5 and bit 8
// adds pc, giving 4. Some neighbours differ in a single field: mla and mul.w share 0xFB01, and
// only the top four bits of hw2 (3 against 15) separate MultiplyAdd from Multiply.
const DecodeCase kCases[] = {
    {"ldr r3, [sp, #4]", 0x9B01, 0, 2, InsnKind::Load, 0, false},
    {"str r3, [sp, #4]", 0x9301, 0, 2, InsnKind::Store, 0, false},
    {"strh r3, [r2]", 0x8013, 0, 2, InsnKind::Store, 0, false},
    {"strb r3, [r2]", 0x7013, 0, 2, InsnKind::Store, 0, false},
    {"str r1, [r0, r2]", 0x5081, 0, 2, InsnKind::Store, 0, false},
    {"ldrb r1, [r0, r2]", 0x5C81, 0, 2, InsnKind::Load, 0, false},
    {"ldr r2, [pc, #48]", 0x4A0C, 0, 2, InsnKind::Load, 0, false},
    {"push {r3, r4, r5, lr}", 0xB538, 0, 2, InsnKind::StoreMultiple, 4, false},
    {"pop {r3, r4, r5, pc}", 0xBD38, 0, 2, InsnKind::LoadMultiple, 4, true},
    {"stmia r0!, {r1, r2}", 0xC006, 0, 2, InsnKind::StoreMultiple, 2, false},
    {"cbnz r3, +2", 0xB90B, 0, 2, InsnKind::CondBranch, 0, false},
    {"beq.n", 0xD0F9, 0, 2, InsnKind::CondBranch, 0, false},
    {"b.n", 0xE7F7, 0, 2, InsnKind::Branch, 0, false},
    {"bx lr", 0x4770, 0, 2, InsnKind::Branch, 0, false},
    {"mov pc, r1", 0x468F, 0, 2, InsnKind::Branch, 0, false},
    {"muls r0, r1", 0x4348, 0, 2, InsnKind::Multiply, 0, false},
    {"ite ne", 0xBF14, 0, 2, InsnKind::If, 0, false},
    {"wfi", 0xBF30, 0, 2, InsnKind::WaitForInterrupt, 0, false},
    {"subs r3, #1", 0x3B01, 0, 2, InsnKind::Alu, 0, false},
    {"bl", 0xF7FF, 0xFEEE, 4, InsnKind::Branch, 0, false},
    {"b.w", 0xF000, 0xBC06, 4, InsnKind::Branch, 0, false},
    {"ldrb.w r1, [r4], #1", 0xF814, 0x1B01, 4, InsnKind::Load, 0, false},
    {"str.w r2, [r3, #-4]!", 0xF843, 0x2D04, 4, InsnKind::Store, 0, false},
    {"ldr.w pc, [sp], #4", 0xF85D, 0xFB04, 4, InsnKind::Load, 0, true},
    {"ldmia.w sp!, {r3, r4, r5, lr}", 0xE8BD, 0x4038, 4, InsnKind::LoadMultiple, 4, false},
    {"stmdb sp!, {r4-r11, lr}", 0xE92D, 0x4FF0, 4, InsnKind::StoreMultiple, 9, false},
    {"strd r2, r3, [sp, #8]", 0xE9CD, 0x2302, 4, InsnKind::StoreMultiple, 2, false},
    {"umull r0, r1, r2, r3", 0xFBA2, 0x0103, 4, InsnKind::LongMultiply, 0, false},
    {"umlal r0, r1, r2, r3", 0xFBE2, 0x0103, 4, InsnKind::LongMultiplyAdd, 0, false},
    {"udiv r0, r0, r3", 0xFBB0, 0xF0F3, 4, InsnKind::Divide, 0, false},
    {"mla r0, r1, r2, r3", 0xFB01, 0x3002, 4, InsnKind::MultiplyAdd, 0, false},
    {"mul.w r0, r1, r2", 0xFB01, 0xF002, 4, InsnKind::Multiply, 0, false},
    {"bne.w", 0xF47F, 0xAF00, 4, InsnKind::CondBranch, 0, false},
    {"dsb", 0xF3BF, 0x8F4F, 4, InsnKind::Alu, 0, false},
    {"wfi.w", 0xF3AF, 0x8003, 4, InsnKind::WaitForInterrupt, 0, false},
    {"tbb [pc, r1]", 0xE8DF, 0xF001, 4, InsnKind::Branch, 0, false},
};

TEST(ThumbDecoder, ClassifiesWhatTheCostModelAndTheSkipsNeed)
{
    for (const DecodeCase& c : kCases) {
        SCOPED_TRACE(c.text);
        emu::Insn i = emu::decodeThumb(c.hw1, c.hw2);
        EXPECT_EQ(i.length, c.length);
        EXPECT_EQ(static_cast<int>(i.kind), static_cast<int>(c.kind));
        // Rows with 0 pass whatever count the decoder reports, so a new multiple transfer needs
        // its real count to be tested.
        if (c.registers) {
            EXPECT_EQ(i.registers, c.registers);
        }
        EXPECT_EQ(i.loadsPc, c.loadsPc);
    }
}

TEST(CostModel, DelaysCountdownCostsThirteenCyclesAtOneWaitState)
{
    // The image's loop: head at 0x...bc (ldr; cbnz), body at 0x...c4
    // (ldr; subs; str; b back).
    emu::Insn ldr = emu::decodeThumb(0x9B01, 0), cbnz = emu::decodeThumb(0xB90B, 0);
    // The branch offsets agree with the addresses used below: cbnz at 0x080002BE reaches 0x2BE + 4
    // + 2 = 0x2C4, and b at 0x080002CA reaches 0x2CA + 4 - 18 = 0x2BC.
    emu::Insn subs = emu::decodeThumb(0x3B01, 0), str = emu::decodeThumb(0x9301, 0), b = emu::decodeThumb(0xE7F7, 0);
    // Sums one full pass. The second argument is the instruction executed just before; both loads
    // get nullptr because each is entered through a taken branch, whose cost is added separately.
    auto iteration = [&](uint32_t latency) {
        return emu::cost::instructionCycles(ldr, nullptr) + emu::cost::instructionCycles(cbnz, &ldr) +
               emu::cost::takenBranchCycles(0x080002BE, 0x080002C4, latency) +
               emu::cost::instructionCycles(ldr, nullptr) + emu::cost::instructionCycles(subs, &ldr) +
               emu::cost::instructionCycles(str, &subs) + emu::cost::instructionCycles(b, &str) +
               emu::cost::takenBranchCycles(0x080002CA, 0x080002BC, latency);
    };
    // Only the two taken branches depend on latency, and together they add one cycle when it goes
    // from 0 to 1.
    EXPECT_EQ(iteration(1), 13u);
    EXPECT_EQ(iteration(0), 12u);
    // A load that does not use the one before it as its base pipelines.
    emu::Insn ldr2 = emu::decodeThumb(0x6812, 0);  // ldr r2, [r2]
    emu::Insn literal = emu::decodeThumb(0x4A0C, 0);  // ldr r2, [pc, #48]
    // The literal load writes r2, which ldr2 needs as its base, so it cannot overlap and costs 2.
    EXPECT_EQ(emu::cost::instructionCycles(ldr2, &literal), 2u);
    // This load is based on sp, which the literal load leaves alone, so it costs 1.
    EXPECT_EQ(emu::cost::instructionCycles(ldr, &literal), 1u);
}

}  // namespace
