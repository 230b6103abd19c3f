// Core cycles of Cortex-M3 instructions, from ARM's published timings, as
// this emulator charges them. Judgement calls (where the published figure
// is a range or depends on the pipeline) are named here; docs/emulated-chip.md
// lists them with the reasons.
#pragma once

#include <stdint.h>

#include "emulated_chip/thumb_decoder.h"

namespace emu::cost {

constexpr uint32_t kAlu = 1;
constexpr uint32_t kLoad = 2;
// A load right after an independent load pipelines: one more cycle only.
constexpr uint32_t kPipelinedLoad = 1;
// Stores retire into the write buffer.
constexpr uint32_t kStore = 1;
constexpr uint32_t kMultiply = 1;
constexpr uint32_t kMultiplyAdd = 2;
// Published 3 to 5 (multiply) and 4 to 7 (accumulate) with early
// termination on small operands: the upper ends are charged, since the
// software floating point that uses them works on full-width mantissas.
constexpr uint32_t kLongMultiply = 5;
constexpr uint32_t kLongMultiplyAdd = 7;
// Published 2 to 12, by the number of significant quotient bits: the middle.
constexpr uint32_t kDivide = 7;
// IT is charged as an instruction of its own (it is not folded).
constexpr uint32_t kIf = 1;
// Any instruction that may write PC costs 1 when it does not; when it does,
// the pipeline refill adds 2 more (3 in all, the typical published figure).
constexpr uint32_t kBranchNotTaken = 1;
constexpr uint32_t kRefill = 2;
// Exception entry (stacking, vector fetch), return (unstacking), and the
// tail-chain from one handler straight into the next.
constexpr uint32_t kExceptionEntry = 12;
constexpr uint32_t kExceptionReturn = 10;
constexpr uint32_t kTailChain = 6;

// Cycles of one instruction, not counting a taken branch's refill or the
// flash wait states. `previous` is the instruction before it in the same
// block, or nullptr.
uint32_t instructionCycles(const Insn& insn, const Insn* previous);

// With prefetch on, the flash interface holds the current 64-bit line and
// fetches the next one ahead: a taken branch to any other line waits
// `latency` cycles for it (latency = FLASH ACR LATENCY, 0 or 1).
uint32_t takenBranchCycles(uint32_t branchAddress, uint32_t target, uint32_t latency);

}  // namespace emu::cost
