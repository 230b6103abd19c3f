// The block hook: charges each translated block's cycles, with the taken
// branch of the block before it, and stops at the instruction boundary where
// the next event falls due; and the device time of the instruction running.
#include "emulated_chip/core_internal.h"

#include <algorithm>

#include "emulated_chip/cost_model.h"

namespace emu {

namespace {

void requestStop(StopReason why, uint32_t blockAddress)
{
    core.stop = why;
    core.stoppedAt = blockAddress;
    uc_emu_stop(core.uc);
}

// Stops before the instruction at `index` of the block (0: before the block).
void stopBefore(const BlockInfo& b, uint32_t index, StopReason atTarget)
{
    if (index == 0) {
        requestStop(atTarget, b.address);
        return;
    }
    core.preciseUntil = b.insnAddress[index];
    core.preciseCount = index;
    core.preciseTarget = atTarget;
    requestStop(StopReason::Precise, b.address);
}

// What a block's start tells: a pass of the main loop is a call of
// keyParse, a measurement cycle one of measureAndShow.
void countBlockStart(uint32_t address)
{
    if (address == core.keyParse) {
        if (state->loopPasses > 0) {
            Time pass = state->clock - state->lastLoopPass;
            state->loopPassMin = std::min(state->loopPassMin, pass);
            state->loopPassMax = std::max(state->loopPassMax, pass);
        }
        state->loopPasses++;
        state->lastLoopPass = state->clock;
    }
    if (address == core.measureAndShow && address != 0) {
        firmwareCycleStarted();
    }
}

// The block runs to its end: its time is charged now.
void runWholeBlock(const BlockInfo& b, Time end)
{
    core.blockStart = state->clock;
    core.current = &b;
    core.inBlock = true;
    state->clock = end;
    state->instructions += b.count;
    if (!core.coverage.empty()) {
        countRun(b, b.count);
    }
    core.previous = &b;
}

// A debugger's single step: the block's first instruction (or its first
// run of instructions no interrupt may come between, an IT block), then a
// stop. Events that fall due first are served first, as in a run.
void stepInBlock(const BlockInfo& b, uint32_t address)
{
    if (core.stepRan > 0 || core.watchHit) {
        requestStop(StopReason::Step, address);
        return;
    }
    if (core.deadlineStale) {
        refreshDeadline();
    }
    core.resumeAt = 0;
    if (state->clock >= core.deadline) {
        requestStop(StopReason::Deadline, address);
        return;
    }
    if (b.wfi == 0) {
        requestStop(StopReason::Wfi, address);
        return;
    }
    countBlockStart(address);
    for (uint32_t i = 1; i < b.count; i++) {
        if (b.boundary[i]) {
            core.stepSplitAt = b.insnAddress[i];
            stopBefore(b, i, StopReason::Step);
            return;
        }
    }
    runWholeBlock(b, state->clock + blockUnits(b, b.count));
}

// A block entered where a step cut one goes on with that block's costs;
// any other starts afresh (and, while stepping, is the block they are
// fixed for).
void followStepCosts(uint32_t address)
{
    if (core.costsFrozen && address != core.stepSplitAt) {
        core.costsFrozen = false;
        core.stepSplitAt = kNoUntil;
    }
    if (core.stepping && !core.costsFrozen) {
        core.frozenLatency = flashLatency();
        core.frozenCycleUnits = coreCycleUnits();
        core.costsFrozen = true;
    }
}

}  // namespace

void refreshDeadline()
{
    core.deadline = takeableInterrupt() >= 0 ? state->clock : nextStopEvent();
    core.quietDeadline = std::min(core.deadline, nextQuietEvent());
    core.deadlineStale = false;
}

void onBlock(uc_engine*, uint64_t address64, uint32_t size, void*)
{
    uint32_t address = static_cast<uint32_t>(address64);
    if (!core.inPreciseLeg) {
        followStepCosts(address);
    }
    const Time upc = costCycleUnits();
    core.inBlock = false;
    const BlockInfo& b = blockAt(address, size);
    if (core.previous) {
        const BlockInfo& p = *core.previous;
        if (changesFlow(p.last) && address != p.end) {
            state->clock += cost::takenBranchCycles(p.lastAddress, address, costLatency()) * upc;
        } else if (address == p.end && p.last.kind == InsnKind::Load && b.first.kind == InsnKind::Load &&
                   b.first.rn != p.last.rt) {
            // Falling through into a block that starts with a load: it
            // pipelines with the load that ended the last one, wherever the
            // translator happened to split.
            state->clock -= (cost::kLoad - cost::kPipelinedLoad) * upc;
        }
        core.previous = nullptr;
    } else if (address == core.splitLoadAt && b.first.kind == InsnKind::Load && b.first.rn != core.splitLoadRt) {
        state->clock -= (cost::kLoad - cost::kPipelinedLoad) * upc;
    }
    core.splitLoadAt = kNoUntil;
    if (core.inPreciseLeg) {
        // On to the chosen instruction of this block, and no further: only
        // its instructions before that one run and are charged.
        core.inPreciseLeg = false;
        uint32_t index = std::min(core.preciseCount, b.count);
        core.blockStart = state->clock;
        core.current = &b;
        core.inBlock = true;
        state->clock += blockUnits(b, index);
        state->instructions += index;
        if (!core.coverage.empty()) {
            countRun(b, index);
        }
        if (index > 0 && index < b.count) {
            uint32_t a = b.insnAddress[index - 1];
            Insn before = decodeThumb(codeHalfword(a), codeHalfword(a + 2));
            if (before.kind == InsnKind::Load) {
                core.splitLoadAt = b.insnAddress[index];
                core.splitLoadRt = before.rt;
            }
        }
        return;
    }
    if (core.stepping) {
        stepInBlock(b, address);
        return;
    }
    if (core.watchHit) {
        // A watched access in the block before: the debugger sees it here.
        requestStop(StopReason::Step, address);
        return;
    }
    if (core.deadlineStale) {
        refreshDeadline();
    }
    // Resuming at a breakpoint just served: it must not fire again, but a
    // later one in the same block must.
    uint32_t firstChecked = address == core.resumeAt ? 1 : 0;
    if (!firstChecked) {
        core.resumeAt = 0;
    }
    int32_t wfiFrom = static_cast<int32_t>(firstChecked);
    if (b.wfi >= 0 && !core.debugBreakpoints.empty()) {
        // A debugger's breakpoint on the WFI or before it stops first;
        // resumed there, the WFI is still to come.
        for (uint32_t i = firstChecked; i <= static_cast<uint32_t>(b.wfi); i++) {
            if (core.debugBreakpoints.count(b.insnAddress[i])) {
                stopBefore(b, i, StopReason::Breakpoint);
                return;
            }
        }
        if (firstChecked && core.debugBreakpoints.count(address)) {
            wfiFrom = 0;
        }
    }
    if (b.wfi >= wfiFrom) {
        stopBefore(b, static_cast<uint32_t>(b.wfi), StopReason::Wfi);
        return;
    }
    if (!core.breakpoints.empty() || !core.debugBreakpoints.empty()) {
        for (uint32_t i = firstChecked; i < b.count; i++) {
            if (core.breakpoints.count(b.insnAddress[i]) || core.debugBreakpoints.count(b.insnAddress[i])) {
                stopBefore(b, i, StopReason::Breakpoint);
                return;
            }
        }
    }
    if (b.delayHead && state->skipDelay) {
        skipDelay(b);
    }
    if (state->skipPolls) {
        trackPollLoop(b);
    }
    if (state->clock >= core.deadline) {
        requestStop(StopReason::Deadline, address);
        return;
    }
    Time end = state->clock + blockUnits(b, b.count);
    if (end > core.deadline) {
        for (uint32_t i = 1; i < b.count; i++) {
            if (b.boundary[i] && state->clock + blockUnits(b, i) >= core.deadline) {
                stopBefore(b, i, StopReason::Deadline);
                return;
            }
        }
    }
    countBlockStart(address);
    runWholeBlock(b, end);
}

Time timeNow()
{
    if (!core.inBlock || !core.current) {
        return state->clock;
    }
    // Inside a block: the start of the instruction that makes the access.
    const BlockInfo& b = *core.current;
    uint32_t pc = currentPc();
    for (uint32_t i = 0; i < b.count; i++) {
        if (b.insnAddress[i] == pc) {
            return core.blockStart + blockUnits(b, i);
        }
    }
    return core.blockStart;
}

// Ends a precise leg at its target, before that instruction runs: the leg
// is bounded by the address, whatever the IT blocks on the way.
void onInstruction(uc_engine* uc, uint64_t address64, uint32_t, void*)
{
    uint32_t address = static_cast<uint32_t>(address64);
    if (address == core.preciseStopAt) {
        core.preciseStopAt = kNoUntil;
        core.stoppedAt = address;
        uc_emu_stop(uc);
        return;
    }
    if (core.stepping && core.stop == StopReason::None) {
        core.stepRan++;
    }
}

}  // namespace emu
