// Loops skipped in one step: Delay's countdown, and polls of a flag that
// cannot change before the next event.
#include "emulated_chip/core_internal.h"

#include <string.h>

#include <algorithm>

#include "emulated_chip/cost_model.h"

namespace emu {

void skipDelay(const BlockInfo& head)
{
    uint32_t sp = readReg(UC_ARM_REG_SP);
    uint32_t slot = sp + head.delayOffset;
    uint32_t n = 0;
    uc_mem_read(core.uc, slot, &n, 4);
    if (n < 2) {
        return;
    }
    uint32_t latency = flashLatency();
    Time iteration = (Time(head.delayCycles) + cost::takenBranchCycles(head.delayCbnz, head.delayBody, latency) +
                      cost::takenBranchCycles(head.delayBranch, head.address, latency)) *
                     coreCycleUnits();
    Time room = core.deadline > state->clock ? core.deadline - state->clock - 1 : 0;
    Time k = std::min<Time>(n - 1, room / iteration);
    if (k == 0) {
        return;
    }
    // The state k stepped iterations leave: the count in memory and in the
    // register, and the flags of the last subtraction.
    uint32_t left = n - static_cast<uint32_t>(k);

    uc_mem_write(core.uc, slot, &left, 4);
    writeReg(UC_ARM_REG_R0 + head.delayReg, left);
    uint32_t before = left + 1;
    uint32_t nzcv = ((left >> 31) << 31) | (left == 0 ? 1u << 30 : 0) | (1u << 29) |
                    (before == 0x80000000u ? 1u << 28 : 0);
    writeReg(UC_ARM_REG_APSR_NZCV, nzcv);
    state->clock += k * iteration;
    state->delaySkips++;
}

namespace {

const int kLoopRegs[17] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,  UC_ARM_REG_R4,
                           UC_ARM_REG_R5, UC_ARM_REG_R6, UC_ARM_REG_R7,  UC_ARM_REG_R8,  UC_ARM_REG_R9,
                           UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,
                           UC_ARM_REG_APSR_NZCV, UC_ARM_REG_PC};

void snapshotRegs(uint32_t* out)
{
    void* ptrs[17];
    for (int i = 0; i < 17; i++) {
        ptrs[i] = &out[i];
    }
    uc_reg_read_batch(core.uc, const_cast<int*>(kLoopRegs), ptrs, 17);
}

}  // namespace

// A loop of a few blocks that stores nothing, whose register reads have no
// side effect and return what they returned the last time round, and that
// comes back to its head with every register as before, is at a fixed point:
// until the next event each further iteration is the same. Skip whole
// iterations up to that event.
void trackPollLoop(const BlockInfo& b)
{
    core.history[core.historyAt % 8] = b.address;
    core.historyAt++;
    if (!b.pure) {
        core.loopHead = 0;
        return;
    }
    if (core.loopHead == b.address) {
        uint32_t regs[17];
        snapshotRegs(regs);
        bool same = memcmp(regs, core.loopRegs, sizeof regs) == 0 && !core.loopVolatile &&
                    core.loopReads > 0 && core.readSignature == core.lastSignature;
        Time iteration = state->clock - core.loopHeadTime;
                if (same && iteration > 0) {
            Time room = core.quietDeadline > state->clock ? core.quietDeadline - state->clock - 1 : 0;
            Time k = room / iteration;
            if (k > 0) {
                state->clock += k * iteration;
                state->pollSkips++;
            }
        }
        memcpy(core.loopRegs, regs, sizeof regs);
        core.loopHeadTime = state->clock;
        core.lastSignature = core.readSignature;
        core.readSignature = 0;
        core.loopReads = 0;
        core.loopVolatile = false;
        core.blocksSinceHead = 0;
        return;
    }
    if (core.loopHead && ++core.blocksSinceHead <= 8) {
        return;  // inside the loop being watched
    }
    // A new head: this block seen again within the last few blocks.
    for (unsigned back = 2; back <= 8 && back <= core.historyAt; back++) {
        if (core.history[(core.historyAt - back) % 8] == b.address) {
            core.loopHead = b.address;
            snapshotRegs(core.loopRegs);
            core.loopHeadTime = state->clock;
            core.readSignature = 0;
            core.lastSignature = ~0ull;
            core.loopReads = 0;
            core.loopVolatile = false;
            core.blocksSinceHead = 0;
            return;
        }
    }
    core.loopHead = 0;
}

}  // namespace emu
