// Exception entry, return and tail-chaining, done here rather than by the
// engine, with the NVIC's choice of what to take; and the faults that end a
// run in the core (a HardFault, a vector without its Thumb bit).
#include "emulated_chip/core_internal.h"

#include <stdio.h>

#include <algorithm>

#include "emulated_chip/core.h"
#include "emulated_chip/cost_model.h"

namespace emu {

namespace {

constexpr uint32_t CONTROL_SPSEL = 2u;
constexpr uint32_t kThreadMainStack = 0xFFFFFFF9u, kThreadProcessStack = 0xFFFFFFFDu, kHandler = 0xFFFFFFF1u;

// The priority of what runs (0x100 in thread mode, below every exception's).
int executionPriority()
{
    return core.active.empty() ? 0x100 : core.active.back().priority;
}

// With the masks a debugger (or an MSR) may set: PRIMASK and FAULTMASK let
// no interrupt in, BASEPRI only those above it. A WFI wakes for what
// PRIMASK and FAULTMASK alone keep out.
int maskedPriority(bool toWake = false)
{
    int p = executionPriority();
    if (!core.uc) {
        return p;  // no core: the peripheral bench
    }
    if (!toWake && (readReg(UC_ARM_REG_PRIMASK) || readReg(UC_ARM_REG_FAULTMASK))) {
        return 0;
    }
    uint32_t basepri = readReg(UC_ARM_REG_BASEPRI) & 0xF0u;
    return basepri != 0 && int(basepri) < p ? int(basepri) : p;
}

}  // namespace

// An interrupt that may be taken now (pending, enabled, and of a higher
// priority than what runs).
int takeableInterrupt()
{
    int irq = pendingInterrupt();
    if (irq < 0) {
        return -1;
    }
    if (interruptPriority(irq) >= maskedPriority()) {
        return -1;
    }
    return irq;
}

// The Cortex-M3 runs Thumb code only: a vector with bit 0 clear leaves EPSR.T
// clear, and the first instruction there takes a usage fault (INVSTATE),
// escalated to a HardFault, which hangs in Default_Handler.
void thumbBitClear(const std::string& vectorName, uint32_t slot, uint32_t vector)
{
    // The status the fault leaves (no handler is entered: the run ends at the vector).
    recordFault(6, 1u << 17, 0, executionPriority());
    char text[200];
    snprintf(text, sizeof text,
             "%s (0x%08x at 0x%08x) has its Thumb bit clear: the core takes a usage fault (INVSTATE) at its first "
             "instruction and hangs in Default_Handler",
             vectorName.c_str(), vector, slot);
    fatalFault(text);
}

namespace {

void pushFrame(uint32_t returnAddress)
{
    uint32_t sp = readReg(UC_ARM_REG_SP);
    uint32_t xpsr = readReg(UC_ARM_REG_XPSR);
    uint32_t frame[8] = {readReg(UC_ARM_REG_R0),  readReg(UC_ARM_REG_R1), readReg(UC_ARM_REG_R2),
                         readReg(UC_ARM_REG_R3),  readReg(UC_ARM_REG_R12), readReg(UC_ARM_REG_LR),
                         returnAddress, (xpsr & ~0x1FFu) | state->activeException | (1u << 24)};
    // With STKALIGN (set at reset on this core revision) the frame starts
    // 8-byte aligned; bit 9 of the stacked xPSR says so.
    if ((state->chip.scb.ccr & 0x200u) && (sp & 4u)) {
        sp -= 4;
        frame[7] |= 1u << 9;
    }
    sp -= 32;
    if (sp < core.stackBottom) {
        fault("stack overflow: an exception frame below the stack block");
    }
    uc_mem_write(core.uc, sp, frame, sizeof frame);
    writeReg(UC_ARM_REG_SP, sp);
}

// The exception frame goes on the stack in use; a handler runs on the main one.
uint32_t leaveThreadStack()
{
    if (!core.active.empty()) {
        return kHandler;
    }
    uint32_t control = readReg(UC_ARM_REG_CONTROL);
    if (!(control & CONTROL_SPSEL)) {
        return kThreadMainStack;
    }
    writeReg(UC_ARM_REG_CONTROL, control & ~CONTROL_SPSEL);
    return kThreadProcessStack;
}

void startHandler(int irq)
{
    int exception = 16 + irq;
    uint32_t vector = readWord(state->chip.scb.vtor + 4u * static_cast<uint32_t>(exception));
    state->chip.nvic.pending[irq / 32] &= ~(1u << (irq % 32));
    state->activeMask[irq / 32] |= 1u << (irq % 32);
    state->activeException = static_cast<uint32_t>(exception);
    core.active.push_back({exception, interruptPriority(irq), state->clock});
    writeReg(UC_ARM_REG_PC, vector & ~1u);
    if (!(vector & 1u)) {
        std::string name = irq == 30 ? "TIM4's vector" : irq == 6 ? "EXTI0's vector" : "the vector of IRQ " + std::to_string(irq);
        thumbBitClear(name, state->chip.scb.vtor + 4u * static_cast<uint32_t>(exception), vector);
        return;
    }
    if ((vector & ~1u) == core.defaultHandler) {
        fatalFault("interrupt " + std::to_string(irq) + " taken into Default_Handler: the device hangs there");
    }
    if (irq == 30) {
        detectorBeforeTick();
    }
    if (irq == 6) {
        state->inPulseHandler = true;
        state->beeperChangesAtEntry = state->record.beeperChanges;
    }
}

}  // namespace

void enterException(int irq)
{
    if (!core.active.empty()) {
        state->nestedEntries++;
    }
    uint32_t pc = currentPc();
    core.splitLoadAt = kNoUntil;  // the pair no longer runs back to back
    core.stepSplitAt = kNoUntil;  // nor the pieces of a block a step cut
    pushFrame(pc);
    writeReg(UC_ARM_REG_LR, leaveThreadStack());
    probe(state->clock, irq == 6 ? vb::Probe::PulseHandler : vb::Probe::TickHandler, true);
    state->clock += cost::kExceptionEntry * coreCycleUnits();
    startHandler(irq);
    core.deadlineStale = true;
}

namespace {

void finishHandlerFigures(const Active& a)
{
    HandlerStats& h = a.exception == 16 + 30 ? state->tick : state->pulse;
    uint64_t cycles = static_cast<uint64_t>((state->clock - a.entered) / coreCycleUnits());
    h.minCycles = h.runs == 0 ? cycles : std::min(h.minCycles, cycles);
    h.maxCycles = std::max(h.maxCycles, cycles);
    h.runs++;
    if (a.exception == 16 + 6) {
        state->inPulseHandler = false;
        if (state->record.beeperChanges != state->beeperChangesAtEntry) {
            state->record.pulsesCounted++;
        }
    }
}

}  // namespace

void returnFromException()
{
    // The value branched to; the engine keeps PC even, EXC_RETURN values are odd.
    uint32_t excReturn = currentPc() | 1u;
    Active done = core.active.back();
    core.active.pop_back();
    finishHandlerFigures(done);
    probe(state->clock, done.exception == 16 + 6 ? vb::Probe::PulseHandler : vb::Probe::TickHandler, false);
    int irq = done.exception - 16;
    state->activeMask[irq / 32] &= ~(1u << (irq % 32));
    // The same source still asserted at its own return: unless something
    // clears it, the core re-enters the handler for ever.
    if (sourceAsserted(irq)) {
        if (core.stormIrq == static_cast<uint32_t>(irq)) {
            core.stormCount++;
        } else {
            core.stormIrq = static_cast<uint32_t>(irq);
            core.stormCount = 1;
        }
        if (core.stormCount >= kStormLimit) {
            // Named at the handler: the PC is the return value now.
            uint32_t vector = readWord(state->chip.scb.vtor + 4u * static_cast<uint32_t>(done.exception)) & ~1u;
            if (state->record.faults.size() < 100) {
                state->record.faults.push_back("at " + core.image->describe(vector) + ": interrupt storm: the handler re-entered " +
                                               std::to_string(kStormLimit) + " times in a row, its pending flag is never cleared");
            }
            state->record.fatal = true;
            return;
        }
    } else {
        core.stormCount = 0;
    }
    int returningTo = maskedPriority();
    int next = pendingInterrupt();
    if (next >= 0 && interruptPriority(next) < returningTo) {
        // Tail-chaining: the frame stays, the next handler starts, and it
        // returns through the same EXC_RETURN value, not the LR it inherits.
        probe(state->clock, next == 6 ? vb::Probe::PulseHandler : vb::Probe::TickHandler, true);
        state->clock += cost::kTailChain * coreCycleUnits();
        writeReg(UC_ARM_REG_LR, excReturn);
        startHandler(next);
        core.deadlineStale = true;
        return;
    }
    if (excReturn == kThreadProcessStack) {
        writeReg(UC_ARM_REG_CONTROL, readReg(UC_ARM_REG_CONTROL) | CONTROL_SPSEL);
    }
    uint32_t sp = readReg(UC_ARM_REG_SP);
    uint32_t frame[8];
    uc_mem_read(core.uc, sp, frame, sizeof frame);
    sp += 32;
    if (frame[7] & (1u << 9)) {
        sp += 4;
    }
    writeReg(UC_ARM_REG_R0, frame[0]);
    writeReg(UC_ARM_REG_R1, frame[1]);
    writeReg(UC_ARM_REG_R2, frame[2]);
    writeReg(UC_ARM_REG_R3, frame[3]);
    writeReg(UC_ARM_REG_R12, frame[4]);
    writeReg(UC_ARM_REG_LR, frame[5]);
    writeReg(UC_ARM_REG_SP, sp);
    writeReg(UC_ARM_REG_APSR_NZCV, frame[7] & 0xF0000000u);
    writeReg(UC_ARM_REG_PC, frame[6] & ~1u);
    state->activeException = frame[7] & 0x1FFu;
    state->clock += cost::kExceptionReturn * coreCycleUnits();
    core.deadlineStale = true;
}

namespace {

struct FaultCause {
    int exception;  // 4 MemManage, 5 BusFault, 6 UsageFault, as the cause is
    uint32_t cfsr;  // its status bits
    const char* name;
};

constexpr uint32_t IACCVIOL = 1u << 0, IBUSERR = 1u << 8, PRECISERR = 1u << 9, IMPRECISERR = 1u << 10;
constexpr uint32_t BFARVALID = 1u << 15, UNDEFINSTR = 1u << 16, INVSTATE = 1u << 17, UNALIGNED = 1u << 24;

// Code runs from neither the peripherals nor the system space (execute never).
bool executeNever(uint32_t address)
{
    return (address >= 0x40000000u && address < 0x60000000u) || address >= 0xA0000000u;
}

FaultCause causeOf(uc_err err, uint32_t pc)
{
    if (executeNever(pc)) {
        // Whatever the engine made of it (it maps registers there).
        return {4, IACCVIOL, "MemManage IACCVIOL"};
    }
    switch (err) {
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT:
        return {5, IBUSERR, "BusFault IBUSERR"};
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_READ_PROT:
        return {5, PRECISERR | BFARVALID, "BusFault PRECISERR"};
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_WRITE_PROT:
        // Writes are buffered on this bus: the fault comes after the store.
        return {5, IMPRECISERR, "BusFault IMPRECISERR"};
    case UC_ERR_READ_UNALIGNED:
    case UC_ERR_WRITE_UNALIGNED:
    case UC_ERR_FETCH_UNALIGNED:
        return {6, UNALIGNED, "UsageFault UNALIGNED"};
    default:
        // The engine's own exception with the Thumb bit clear is a branch to
        // ARM state; anything else it cannot run is undefined here.
        if (err == UC_ERR_EXCEPTION && !(readReg(UC_ARM_REG_XPSR) & (1u << 24))) {
            return {6, INVSTATE, "UsageFault INVSTATE"};
        }
        return {6, UNDEFINSTR, "UsageFault UNDEFINSTR"};
    }
}

}  // namespace

void hardFault(uc_err err)
{
    uint32_t pc = currentPc();
    FaultCause cause = causeOf(err, pc);
    // The address a precise data fault was at, as the engine saw the access.
    uint32_t address = core.faultAccessSeen ? core.faultAccess : pc;
    core.faultAccessSeen = false;
    int exception = recordFault(cause.exception, cause.cfsr, address, maskedPriority());
    char bfar[24] = "";
    if (cause.cfsr & BFARVALID) {
        snprintf(bfar, sizeof bfar, ", BFAR=%08x", address);
    }
    char text[500];
    snprintf(text, sizeof text,
             "HardFault (%s) at %s: r0=%08x r1=%08x r2=%08x r3=%08x r12=%08x lr=%08x pc=%08x xpsr=%08x sp=%08x; "
             "%s%s, CFSR=%08x HFSR=%08x%s",
             uc_strerror(err), core.image->describe(pc).c_str(), readReg(UC_ARM_REG_R0), readReg(UC_ARM_REG_R1),
             readReg(UC_ARM_REG_R2), readReg(UC_ARM_REG_R3), readReg(UC_ARM_REG_R12), readReg(UC_ARM_REG_LR), pc,
             coreDebugRegister(16), readReg(UC_ARM_REG_SP), cause.name,
             exception == 3 ? " escalated" : " taken as its own", state->chip.scb.cfsr, state->chip.scb.hfsr,
             bfar);
    if (state->record.faults.size() < 100) {
        state->record.faults.push_back(text);
    }
    state->record.fatal = true;
    // Into its handler as the core goes, for a debugger to see the frame
    // and the status; the run ends there all the same (the handler hangs).
    uint32_t sp = readReg(UC_ARM_REG_SP);
    if (sp < kRamBase + 40 || sp > kRamBase + kRamSize) {
        return;  // no stack to push the frame on: the core would lock up
    }
    uint32_t vector = readWord(state->chip.scb.vtor + 4u * static_cast<uint32_t>(exception));
    pushFrame(pc);
    writeReg(UC_ARM_REG_LR, leaveThreadStack());
    core.active.push_back({exception, uint8_t(exception == 3 ? 0 : 0xF0 & (state->chip.scb.shpr[0] >> (8 * (exception - 4)))), state->clock});
    state->activeException = static_cast<uint32_t>(exception);
    writeReg(UC_ARM_REG_PC, vector & ~1u);
}

bool coreWakeUpPending()
{
    int irq = pendingInterrupt();
    return irq >= 0 && interruptPriority(irq) < maskedPriority(true);
}

namespace {

// Instructions of an IT block still to run (the core stopped inside one: a
// translated block may start there, a breakpoint or a step may stop there).
uint32_t itInstructionsLeft()
{
    uint32_t xpsr = readReg(UC_ARM_REG_XPSR);
    // ITSTATE: IT[7:2] in xPSR[15:10], IT[1:0] in xPSR[26:25]; IT[3:0] is
    // 1000 with one instruction left, x100 with two, xx10 three, xxx1 four.
    uint32_t it = (((xpsr >> 10) & 0x3Fu) << 2) | ((xpsr >> 25) & 3u);
    uint32_t mask = it & 0xFu;
    if (mask == 0) {
        return 0;
    }
    uint32_t left = 4;
    while (!(mask & 1u)) {
        mask >>= 1;
        left--;
    }
    return left;
}

}  // namespace

void coreTakeInterrupts()
{
    int irq = takeableInterrupt();
    if (irq < 0) {
        return;
    }
    // Inside an IT block the interrupt waits for its end: the frame keeps
    // only the flags, and a handler started there would run its first
    // instructions under the block's remaining conditions (a skipped push,
    // then a return to garbage). Outside events are still served at their
    // time; only the entry comes a few instructions later.
    uint32_t left = itInstructionsLeft();
    if (left > 0) {
        uint32_t a = currentPc();
        for (uint32_t i = 0; i < left; i++) {
            a += decodeThumb(codeHalfword(a), codeHalfword(a + 2)).length;
        }
        core.preciseUntil = a;
        core.preciseCount = left;
        core.preciseTarget = StopReason::Deadline;
        return;
    }
    enterException(irq);
}

}  // namespace emu
