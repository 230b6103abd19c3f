// The emulated Cortex-M3's run control: Unicorn runs the instructions until
// the block hook stops them (an event due, a WFI, a breakpoint) or a fault;
// breakpoints, and the core's registers and memory for the board and tests.
#include "emulated_chip/core.h"

#include "emulated_chip/core_internal.h"

namespace emu {

Core core;

void coreClearHooks()
{
    if (!core.breakpoints.empty()) {
        core.breakpoints.clear();
        uc_ctl_remove_cache(core.uc, kFlashBase, kFlashBase + kFlashSize);
    }
}

void coreAtAddress(uint32_t address, std::function<void()> action)
{
    core.breakpoints[address & ~1u].push_back(std::move(action));
    uc_ctl_remove_cache(core.uc, kFlashBase, kFlashBase + kFlashSize);
}

uint32_t coreReadMemory(uint32_t address, unsigned size)
{
    uint32_t v = 0;
    uc_mem_read(core.uc, address, &v, size);
    return v;
}

void coreWriteMemory(uint32_t address, unsigned size, uint32_t value)
{
    uc_mem_write(core.uc, address, &value, size);
}

uint32_t coreRegisterValue(int n)
{
    return readReg(n == 15 ? UC_ARM_REG_PC : n == 14 ? UC_ARM_REG_LR : n == 13 ? UC_ARM_REG_SP : UC_ARM_REG_R0 + n);
}

void coreSetRegisterValue(int n, uint32_t value)
{
    writeReg(n == 15 ? UC_ARM_REG_PC : n == 14 ? UC_ARM_REG_LR : n == 13 ? UC_ARM_REG_SP : UC_ARM_REG_R0 + n,
             n == 15 ? value & ~1u : value);
}

bool corePreciseLegPending()
{
    return core.preciseUntil != kNoUntil;
}

// Runs instructions until the next event, a WFI, a breakpoint or a fault.
CoreStop coreRun()
{
    uint32_t until = core.preciseUntil;
    core.preciseUntil = kNoUntil;
    if (until == kNoUntil) {
        refreshDeadline();
    }
    uint32_t pc = currentPc();
    core.stop = StopReason::None;
    core.previous = nullptr;
    // Events may have changed what a loop reads: watch it anew.
    core.loopHead = 0;
    core.inPreciseLeg = until != kNoUntil;
    core.preciseStopAt = until;
    core.stoppedAt = kNoUntil;
    core.faultAccessSeen = false;
    uc_err err = uc_emu_start(core.uc, pc | 1u, kNoUntil, 0, 0);
    core.inPreciseLeg = false;
    core.preciseStopAt = kNoUntil;
    if (core.stoppedAt != kNoUntil) {
        // Stopped in a hook, before the instruction there: the PC the
        // engine reports may still be the last one it synchronised.
        writeReg(UC_ARM_REG_PC, core.stoppedAt);
    }
    core.inBlock = false;
    core.current = nullptr;
    core.previous = nullptr;
    pc = currentPc();
    if (state->record.fatal) {
        return CoreStop::Fatal;
    }
    if (pc >= 0xFFFFFFF0u && !core.active.empty()) {
        returnFromException();
        return state->record.fatal ? CoreStop::Fatal : CoreStop::Event;
    }
    if (err != UC_ERR_OK) {
        hardFault(err);
        return CoreStop::Fatal;
    }
    StopReason why = core.stop;
    if (until != kNoUntil && pc == until && why == StopReason::None) {
        why = core.preciseTarget;
    }
    switch (why) {
    case StopReason::Wfi:
        return CoreStop::Wfi;
    case StopReason::Breakpoint:
        core.resumeAt = pc;
        return CoreStop::Breakpoint;
    default:
        return CoreStop::Event;
    }
}

void coreRunBreakpoint()
{
    uint32_t pc = currentPc();
    auto it = core.breakpoints.find(pc);
    if (it != core.breakpoints.end()) {
        for (auto& action : it->second) {
            action();
        }
    }
}

void coreSkipInstruction()
{
    uint32_t pc = currentPc();
    writeReg(UC_ARM_REG_PC, pc + decodeThumb(codeHalfword(pc), codeHalfword(pc + 2)).length);
}

}  // namespace emu
