// The emulated Cortex-M3: Unicorn runs the instructions; this file charges
// their cycles by translated blocks, stops at the instruction boundary where
// the next event falls due, does exception entry and return itself, skips
// Delay's countdown and pure polling loops in one step, and routes every
// peripheral access to its model.
#include "emulated_chip/core.h"

#include <stdio.h>
#include <string.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "emulated_chip/cost_model.h"
#include "emulated_chip/elf_image.h"
#include "emulated_chip/memory_map.h"
#include "emulated_chip/state.h"
#include "emulated_chip/thumb_decoder.h"

namespace emu {

namespace {

constexpr uint32_t kPeripheralBase = 0x40000000, kPeripheralSize = 0x30000;
constexpr uint32_t kSystemBase = 0xE000E000, kSystemSize = 0x1000;
constexpr uint32_t kNoUntil = 0xFFFFFFFCu;
constexpr uint64_t kUnlimitedCount = 1ull << 62;
constexpr uint32_t kStormLimit = 10000;

struct BlockInfo {
    uint32_t address = 0, end = 0;
    uint32_t cycles = 0, literals = 0, count = 0;
    std::vector<uint32_t> insnAddress;  // each instruction's address
    std::vector<uint32_t> prefixCycles; // cycles before it (its start boundary)
    std::vector<uint32_t> prefixLiterals;
    std::vector<bool> boundary;         // an interrupt may come before it (not inside an IT block)
    Insn first, last;
    uint32_t lastAddress = 0;
    bool pure = true;      // stores nothing, no WFI
    int32_t wfi = -1;      // index of a WFI
    bool delayHead = false;
    uint32_t delayBody = 0;  // the loop's second block
    int delayReg = 0;
    uint32_t delayOffset = 0;
    uint32_t delayCycles = 0;  // one iteration, without the two taken branches' refills
    uint32_t delayCbnz = 0, delayBranch = 0;
};

enum class StopReason { None, Deadline, Precise, Wfi, Breakpoint };

struct Active {
    int exception;
    uint8_t priority;
    Time entered;
};

struct Core {
    uc_engine* uc = nullptr;
    std::unique_ptr<ElfImage> image;
    std::vector<uint8_t> flash, ram;
    std::unordered_map<uint32_t, BlockInfo> blocks;
    const BlockInfo* previous = nullptr;
    Time blockStart = 0;
    const BlockInfo* current = nullptr;
    bool inBlock = false;
    Time deadline = 0;
    Time quietDeadline = 0;  // the deadline, or an earlier change of what a register reads
    bool deadlineStale = true;
    StopReason stop = StopReason::None;
    uint32_t preciseUntil = kNoUntil;  // the second leg of a precise stop runs to here
    uint32_t preciseCount = 0;         // instructions of that leg
    uint32_t stoppedAt = 0xFFFFFFFCu;  // the block a hook stopped before
    bool inPreciseLeg = false;
    StopReason preciseTarget = StopReason::None;
    uint32_t resumeAt = 0;  // a breakpoint or WFI here was already handled
    std::vector<Active> active;
    std::unordered_map<uint32_t, std::vector<std::function<void()>>> breakpoints;
    uint32_t stormIrq = 0, stormCount = 0;
    uint32_t stackBottom = 0, stackTop = 0;
    uint32_t keyParse = 0, defaultHandler = 0;
    uint32_t symbolSecond = 0, symbolSubsecond = 0;
    // Pure-loop detection.
    uint32_t history[8] = {};
    unsigned historyAt = 0;
    uint32_t loopHead = 0;
    unsigned blocksSinceHead = 0;
    unsigned loopPeriod = 0;
    uint32_t loopRegs[17] = {};
    Time loopHeadTime = 0;
    uint64_t loopReads = 0;
    bool loopVolatile = false;
    uint64_t readSignature = 0, lastSignature = 0;
};

Core core;

// ------------------------------------------------------------------ helpers

uint32_t readReg(int reg)
{
    uint32_t v = 0;
    uc_reg_read(core.uc, reg, &v);
    return v;
}

void writeReg(int reg, uint32_t v)
{
    uc_reg_write(core.uc, reg, &v);
}

uint32_t readWord(uint32_t address)
{
    uint32_t v = 0;
    uc_mem_read(core.uc, address, &v, 4);
    return v;
}

uint16_t codeHalfword(uint32_t address)
{
    uint32_t offset = (address >= kFlashBase ? address - kFlashBase : address);
    if (offset + 2 > core.flash.size()) {
        return 0;
    }
    return static_cast<uint16_t>(core.flash[offset] | (core.flash[offset + 1] << 8));
}

uint32_t currentPc()
{
    return readReg(UC_ARM_REG_PC);
}

std::string where()
{
    uint32_t pc = currentPc();
    return "at " + core.image->describe(pc);
}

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
    uint32_t cycles = index >= b.count ? b.cycles + b.literals * flashLatency()
                                       : b.prefixCycles[index] + b.prefixLiterals[index] * flashLatency();
    return Time(cycles) * coreCycleUnits();
}

// The next time something falls due that may raise an interrupt or act on
// the board from outside: the running code stops exactly there.
Time nextEventTime()
{
    Time t = std::min(state->world.stopTime, actionsNextEvent());
    t = std::min(t, state->world.nextProgress);
    if (state->chip.inStandby) {
        return t;
    }
    t = std::min(t, detectorNextEdge());
    t = std::min(t, timerNextEvent());
    return t;
}

// The next change that shows only in what a register reads (a pulse ending,
// a byte leaving the line, a conversion or an oscillator done): taken care
// of when a register is accessed, without a stop.
Time nextQuietEvent()
{
    Time t = std::min(detectorNextQuiet(), usartNextEvent());
    t = std::min(t, adcNextEvent());
    return std::min(t, clockControlNextEvent());
}

uint8_t executionPriority()
{
    return core.active.empty() ? 0xFF : core.active.back().priority;
}

// An interrupt that may be taken now (pending, enabled, and of a higher
// priority than what runs).
int takeableInterrupt()
{
    int irq = pendingInterrupt();
    if (irq < 0) {
        return -1;
    }
    if (!core.active.empty() && interruptPriority(irq) >= executionPriority()) {
        return -1;
    }
    return irq;
}

void refreshDeadline()
{
    core.deadline = takeableInterrupt() >= 0 ? state->clock : nextEventTime();
    core.quietDeadline = std::min(core.deadline, nextQuietEvent());
    core.deadlineStale = false;
}

// ------------------------------------------------------------------ loop skips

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

// ------------------------------------------------------------------ block hook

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

void onBlock(uc_engine*, uint64_t address64, uint32_t size, void*)
{
    uint32_t address = static_cast<uint32_t>(address64);
    const Time upc = coreCycleUnits();
    core.inBlock = false;
    const BlockInfo& b = blockAt(address, size);
    if (core.previous) {
        const BlockInfo& p = *core.previous;
        if (changesFlow(p.last) && address != p.end) {
            state->clock += cost::takenBranchCycles(p.lastAddress, address, flashLatency()) * upc;
        } else if (address == p.end && p.last.kind == InsnKind::Load && b.first.kind == InsnKind::Load &&
                   b.first.rn != p.last.rt) {
            // Falling through into a block that starts with a load: it
            // pipelines with the load that ended the last one, wherever the
            // translator happened to split.
            state->clock -= (cost::kLoad - cost::kPipelinedLoad) * upc;
        }
        core.previous = nullptr;
    }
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
    if (b.wfi >= static_cast<int32_t>(firstChecked)) {
        stopBefore(b, static_cast<uint32_t>(b.wfi), StopReason::Wfi);
        return;
    }
    if (!core.breakpoints.empty()) {
        for (uint32_t i = firstChecked; i < b.count; i++) {
            if (core.breakpoints.count(b.insnAddress[i])) {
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
    // A pass of the main loop is a call of keyParse.
    if (address == core.keyParse) {
        if (state->loopPasses > 0) {
            Time pass = state->clock - state->lastLoopPass;
            state->loopPassMin = std::min(state->loopPassMin, pass);
            state->loopPassMax = std::max(state->loopPassMax, pass);
        }
        state->loopPasses++;
        state->lastLoopPass = state->clock;
    }
    core.blockStart = state->clock;
    core.current = &b;
    core.inBlock = true;
    state->clock = end;
    state->instructions += b.count;
    core.previous = &b;
}

}  // namespace

// ------------------------------------------------------------------ services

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

void fault(const std::string& what)
{
    if (state->record.faults.size() < 100) {
        state->record.faults.push_back(where() + ": " + what);
    }
}

void fatalFault(const std::string& what)
{
    fault(what);
    state->record.fatal = true;
    uc_emu_stop(core.uc);
}

void eventsChanged()
{
    core.deadlineStale = true;
}

void noRegister(const char* block, uint32_t offset, bool write)
{
    char text[120];
    snprintf(text, sizeof text, "%s of %s+0x%03x: no register there", write ? "write" : "read", block, offset);
    fault(text);
}

void readOnlyWrite(const char* block, const char* reg)
{
    fault(std::string("write to ") + block + " " + reg + ", a read-only register");
}

uint32_t firmwareWord(const std::string& symbol, unsigned size)
{
    uint32_t address = symbol == "second" ? core.symbolSecond
                       : symbol == "subsecond" ? core.symbolSubsecond
                                               : core.image->address(symbol);
    uint32_t v = 0;
    uc_mem_read(core.uc, address, &v, size);
    return v;
}

// ------------------------------------------------------------------ the bus

namespace {

struct Block {
    uint32_t base, size;
    const char* name;
    int enableRegister;  // 0 none, 1 AHBENR, 2 APB2ENR, 3 APB1ENR
    uint32_t enableBit;
    uint32_t (*read)(uint32_t);
    void (*write)(uint32_t, uint32_t, uint32_t);
};

template <int Port>
uint32_t portRead(uint32_t offset) { return gpioRead(Port, offset); }
template <int Port>
void portWrite(uint32_t offset, uint32_t value, uint32_t mask) { gpioWrite(Port, offset, value, mask); }

const Block kBlocks[] = {
    {0x40000800, 0x400, "TIM4", 3, 1u << 2, timRead, timWrite},
    {0x40004800, 0x400, "USART3", 3, 1u << 18, usartRead, usartWrite},
    {0x40007000, 0x400, "PWR", 3, 1u << 28, pwrRead, pwrWrite},
    {0x40010000, 0x400, "SYSCFG", 2, 1u << 0, syscfgRead, syscfgWrite},
    {0x40010400, 0x400, "EXTI", 0, 0, extiRead, extiWrite},
    {0x40012400, 0x100, "ADC1", 2, 1u << 9, adcRead, adcWrite},
    {0x40012700, 0x100, "ADC common", 2, 1u << 9, adcCommonRead, adcCommonWrite},
    {0x40020000, 0x400, "GPIOA", 1, 1u << 0, portRead<0>, portWrite<0>},
    {0x40020400, 0x400, "GPIOB", 1, 1u << 1, portRead<1>, portWrite<1>},
    {0x40020800, 0x400, "GPIOC", 1, 1u << 2, portRead<2>, portWrite<2>},
    {0x40023800, 0x400, "RCC", 0, 0, rccRead, rccWrite},
    {0x40023C00, 0x400, "FLASH", 1, 1u << 15, flashRead, flashWrite},
    {0xE000E100, 0x400, "NVIC", 0, 0, nvicRead, nvicWrite},
    {0xE000ED00, 0x90, "SCB", 0, 0, scbRead, scbWrite},
};

const Block* findBlock(uint32_t address)
{
    for (const Block& b : kBlocks) {
        if (address >= b.base && address < b.base + b.size) {
            return &b;
        }
    }
    return nullptr;
}

bool clockedOn(const Block& b)
{
    const Rcc& r = state->chip.rcc;
    switch (b.enableRegister) {
    case 1:
        return r.ahbenr & b.enableBit;
    case 2:
        return r.apb2enr & b.enableBit;
    case 3:
        return r.apb1enr & b.enableBit;
    default:
        return true;
    }
}

// What fell due quietly since the last access, before this one sees it.
void catchUp()
{
    if (timeNow() >= core.quietDeadline) {
        detectorProcess();
        usartProcess();
        adcProcess();
        core.deadlineStale = true;
    }
}

uint64_t busRead(uint32_t address, unsigned size)
{
    catchUp();
    const Block* b = findBlock(address);
    char text[120];
    if (!b) {
        snprintf(text, sizeof text, "read of 0x%08x: no register there", address);
        fault(text);
        return 0;
    }
    uint32_t offset = address - b->base;
    if (!clockedOn(*b)) {
        snprintf(text, sizeof text, "read of %s+0x%03x with its clock off", b->name, offset);
        fault(text);
        return 0;
    }
    uint32_t value = b->read(offset & ~3u);
    uint32_t shift = (offset & 3u) * 8;
    uint64_t mask = size >= 4 ? 0xFFFFFFFFull : ((1ull << (8 * size)) - 1);
    uint64_t result = (value >> shift) & mask;
    core.loopReads++;
    core.readSignature = core.readSignature * 1000003u + address * 31u + result;
    if (state->volatileRead) {
        core.loopVolatile = true;
        state->volatileRead = false;
    }
    return result;
}

void busWrite(uint32_t address, unsigned size, uint64_t value)
{
    catchUp();
    const Block* b = findBlock(address);
    char text[120];
    core.loopVolatile = true;
    if (!b) {
        snprintf(text, sizeof text, "write of 0x%08x: no register there", address);
        fault(text);
        return;
    }
    uint32_t offset = address - b->base;
    if (!clockedOn(*b)) {
        snprintf(text, sizeof text, "write of %s+0x%03x with its clock off: ignored", b->name, offset);
        fault(text);
        return;
    }
    uint32_t shift = (offset & 3u) * 8;
    uint32_t mask = size >= 4 ? 0xFFFFFFFFu : static_cast<uint32_t>(((1ull << (8 * size)) - 1) << shift);
    b->write(offset & ~3u, static_cast<uint32_t>(value << shift), mask);
}

uint64_t peripheralRead(uc_engine*, uint64_t offset, unsigned size, void*)
{
    return busRead(kPeripheralBase + static_cast<uint32_t>(offset), size);
}

void peripheralWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void*)
{
    busWrite(kPeripheralBase + static_cast<uint32_t>(offset), size, value);
}

uint64_t systemRead(uc_engine*, uint64_t offset, unsigned size, void*)
{
    return busRead(kSystemBase + static_cast<uint32_t>(offset), size);
}

void systemWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void*)
{
    busWrite(kSystemBase + static_cast<uint32_t>(offset), size, value);
}

void check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK) {
        throw std::runtime_error(std::string("emulator: ") + what + ": " + uc_strerror(err));
    }
}

}  // namespace

// ------------------------------------------------------------------ the core's interface

void coreLoad(const std::string& path)
{
    core.image = std::make_unique<ElfImage>(path);
    core.flash.assign(kFlashSize, 0xFF);
    core.ram.assign(kRamSize, 0);
    // The image has checked that every segment's bytes lie in the flash.
    for (const Segment& s : core.image->segments()) {
        memcpy(&core.flash[s.address - kFlashBase], s.bytes.data(), s.bytes.size());
    }
    for (const char* name : {"_sstack", "_estack", "second", "subsecond", "Default_Handler"}) {
        if (!core.image->has(name)) {
            throw std::runtime_error(path + ": not an orvane image (no symbol " + name + ")");
        }
    }
    core.stackBottom = core.image->address("_sstack");
    core.stackTop = core.image->address("_estack");
    if (core.stackBottom < kRamBase || core.stackTop > kRamBase + kRamSize || core.stackBottom > core.stackTop) {
        throw std::runtime_error(path + ": the stack block (_sstack to _estack) does not lie in the RAM");
    }
    core.symbolSecond = core.image->address("second");
    core.symbolSubsecond = core.image->address("subsecond");
    core.defaultHandler = core.image->address("Default_Handler");
    core.keyParse = core.image->has("_Z8keyParsev") ? core.image->address("_Z8keyParsev") : 0;

    check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &core.uc), "open");
    check(uc_ctl_set_cpu_model(core.uc, UC_CPU_ARM_CORTEX_M3), "cpu model");
    // Booting from flash, its first bytes also appear at address 0.
    check(uc_mem_map_ptr(core.uc, kFlashBase, kFlashSize, UC_PROT_READ | UC_PROT_EXEC, core.flash.data()), "flash");
    check(uc_mem_map_ptr(core.uc, 0, kFlashSize, UC_PROT_READ | UC_PROT_EXEC, core.flash.data()), "flash alias");
    check(uc_mem_map_ptr(core.uc, kRamBase, kRamSize, UC_PROT_ALL, core.ram.data()), "RAM");
    check(uc_mmio_map(core.uc, kPeripheralBase, kPeripheralSize, peripheralRead, nullptr, peripheralWrite, nullptr),
          "peripherals");
    check(uc_mmio_map(core.uc, kSystemBase, kSystemSize, systemRead, nullptr, systemWrite, nullptr), "system");
    uc_hook hook;
    check(uc_hook_add(core.uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(onBlock), nullptr, 1, 0), "block hook");
    // Every breakpoint is found through its block: the image's code only
    // needs to be translated once.
    (void)hook;
}

const ElfImage& coreImage()
{
    return *core.image;
}

std::vector<uint32_t> coreStoresTo(uint32_t start, uint32_t end, uint32_t target)
{
    // ldr rX, [pc, #n] loading the target's address, then a store through rX.
    std::vector<uint32_t> stores;
    int base = -1;
    for (uint32_t a = start; a < end;) {
        uint16_t hw = codeHalfword(a);
        Insn i = decodeThumb(hw, codeHalfword(a + 2));
        if ((hw & 0xF800) == 0x4800) {
            int rt = (hw >> 8) & 7;
            uint32_t literal = ((a + 4) & ~3u) + (hw & 0xFFu) * 4;
            if (readWord(literal) == target) {
                base = rt;
            } else if (base == rt) {
                base = -1;
            }
        } else if (i.kind == InsnKind::Store && i.length == 2 && (hw & 0xF000) != 0x9000 && base >= 0 &&
                   static_cast<int>((hw >> 3) & 7) == base) {
            stores.push_back(a);
        }
        a += i.length;
    }
    return stores;
}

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

void coreWriteRegister(uint32_t address, uint32_t value)
{
    busWrite(address, 4, value);
}

uint32_t coreReadRegister(uint32_t address)
{
    return static_cast<uint32_t>(busRead(address, 4));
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

namespace {

// The Cortex-M3 runs Thumb code only: a vector with bit 0 clear leaves EPSR.T
// clear, and the first instruction there takes a usage fault (INVSTATE),
// escalated to a HardFault, which hangs in Default_Handler.
void thumbBitClear(const std::string& vectorName, uint32_t slot, uint32_t vector)
{
    char text[200];
    snprintf(text, sizeof text,
             "%s (0x%08x at 0x%08x) has its Thumb bit clear: the core takes a usage fault (INVSTATE) at its first "
             "instruction and hangs in Default_Handler",
             vectorName.c_str(), vector, slot);
    fatalFault(text);
}

}  // namespace

// A fresh core at reset: RAM as the part leaves it (here: zero), the stack
// block painted to measure its use, registers from the vector table.
void coreReset()
{
    std::fill(core.ram.begin(), core.ram.end(), 0);
    for (uint32_t a = core.stackBottom; a + 4 <= core.stackTop; a += 4) {
        uint32_t paint = kStackPaint;
        memcpy(&core.ram[a - kRamBase], &paint, 4);
    }
    for (int reg = UC_ARM_REG_R0; reg <= UC_ARM_REG_R12; reg++) {
        writeReg(reg, 0);
    }
    uint32_t sp = readWord(kFlashBase), reset = readWord(kFlashBase + 4);
    writeReg(UC_ARM_REG_SP, sp);
    writeReg(UC_ARM_REG_LR, 0xFFFFFFFFu);
    writeReg(UC_ARM_REG_PC, reset & ~1u);
    if (!(reset & 1u)) {
        thumbBitClear("the reset vector", kFlashBase + 4, reset);
    }
    core.active.clear();
    core.previous = nullptr;
    core.inBlock = false;
    core.deadlineStale = true;
    core.stormCount = 0;
    core.loopHead = 0;
    state->activeException = 0;
    state->activeMask[0] = state->activeMask[1] = 0;
}

uint32_t coreStackHighWater()
{
    for (uint32_t a = core.stackBottom; a + 4 <= core.stackTop; a += 4) {
        uint32_t v;
        memcpy(&v, &core.ram[a - kRamBase], 4);
        if (v != kStackPaint) {
            return core.stackTop - a;
        }
    }
    return 0;
}

uint32_t coreStackBlock()
{
    return core.stackTop - core.stackBottom;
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

void enterException(int irq)
{
    if (!core.active.empty()) {
        state->nestedEntries++;
    }
    uint32_t pc = currentPc();
    pushFrame(pc);
    writeReg(UC_ARM_REG_LR, core.active.empty() ? 0xFFFFFFF9u : 0xFFFFFFF1u);
    state->clock += cost::kExceptionEntry * coreCycleUnits();
    startHandler(irq);
    core.deadlineStale = true;
}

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

void returnFromException()
{
    // The value branched to; the engine keeps PC even, EXC_RETURN values are odd.
    uint32_t excReturn = currentPc() | 1u;
    Active done = core.active.back();
    core.active.pop_back();
    finishHandlerFigures(done);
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
    uint8_t returningTo = executionPriority();
    int next = pendingInterrupt();
    if (next >= 0 && interruptPriority(next) < returningTo) {
        // Tail-chaining: the frame stays, the next handler starts, and it
        // returns through the same EXC_RETURN value, not the LR it inherits.
        state->clock += cost::kTailChain * coreCycleUnits();
        writeReg(UC_ARM_REG_LR, excReturn);
        startHandler(next);
        core.deadlineStale = true;
        return;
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

void hardFault(uc_err err)
{
    uint32_t pc = currentPc();
    char text[400];
    snprintf(text, sizeof text,
             "HardFault (%s) at %s: r0=%08x r1=%08x r2=%08x r3=%08x r12=%08x lr=%08x pc=%08x xpsr=%08x sp=%08x",
             uc_strerror(err), core.image->describe(pc).c_str(), readReg(UC_ARM_REG_R0), readReg(UC_ARM_REG_R1),
             readReg(UC_ARM_REG_R2), readReg(UC_ARM_REG_R3), readReg(UC_ARM_REG_R12), readReg(UC_ARM_REG_LR), pc,
             readReg(UC_ARM_REG_XPSR), readReg(UC_ARM_REG_SP));
    if (state->record.faults.size() < 100) {
        state->record.faults.push_back(text);
    }
    state->record.fatal = true;
}

}  // namespace

bool coreInterruptTakeable()
{
    return takeableInterrupt() >= 0;
}

void coreTakeInterrupts()
{
    int irq = takeableInterrupt();
    if (irq >= 0) {
        enterException(irq);
    }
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
    // Always counted, so that every translated block carries the count and
    // a precise leg can stop after exactly so many instructions.
    core.inPreciseLeg = until != kNoUntil;
    uint64_t count = core.inPreciseLeg ? core.preciseCount : kUnlimitedCount;
    core.stoppedAt = kNoUntil;
    uc_err err = uc_emu_start(core.uc, pc | 1u, kNoUntil, 0, count);
    core.inPreciseLeg = false;
    if (core.stoppedAt != kNoUntil) {
        // Stopped in a block's hook, before its first instruction: the PC
        // the engine reports may still be the last one it synchronised.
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
