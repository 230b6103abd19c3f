// Inside the emulated core: the state the core's files share (Unicorn, the
// translated blocks and their costs, the stop being made, the exceptions
// running), and the services each file gives the others.
#pragma once

#include <stdint.h>
#include <unicorn/unicorn.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "emulated_chip/elf_image.h"
#include "emulated_chip/memory_map.h"
#include "emulated_chip/state.h"
#include "emulated_chip/thumb_decoder.h"

namespace emu {

constexpr uint32_t kPeripheralBase = 0x40000000, kPeripheralSize = 0x30000;
constexpr uint32_t kSystemBase = 0xE000E000, kSystemSize = 0x1000;

// Where the bus has registers (each access goes to the model there), in
// address order; in whole pages of the engine's.
struct RegisterRegion {
    uint32_t base, size;
};
constexpr RegisterRegion kRegisterRegions[] = {
    {kDeviceIdBase & ~0xFFFu, 0x1000},  // the factory's flash size and unique ID
    {kPeripheralBase, kPeripheralSize},
    {kDwtBase, 0x1000},
    {kSystemBase, kSystemSize},  // SysTick, the NVIC, the SCB, the debug control block
    {kDbgmcuBase, 0x1000},
};
constexpr uint32_t kNoUntil = 0xFFFFFFFCu;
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

enum class StopReason { None, Deadline, Precise, Wfi, Breakpoint, Step };

struct Active {
    int exception;
    uint8_t priority;
    Time entered;
};

// What the core is doing, as a snapshot keeps it (history.cpp): the rest
// of Core is the image, the engine and what a debugger or test put in.
struct CoreRun {
    Time blockStart = 0;
    const BlockInfo* previous = nullptr;
    const BlockInfo* current = nullptr;
    bool inBlock = false;
    Time deadline = 0;
    Time quietDeadline = 0;  // the deadline, or an earlier change of what a register reads
    bool deadlineStale = true;
    StopReason stop = StopReason::None;
    uint32_t preciseUntil = kNoUntil;  // the second leg of a precise stop runs to here
    uint32_t preciseCount = 0;         // instructions of that leg
    // The leg stops by address: the engine does not count an instruction of
    // an IT block whose condition fails, so a count would run past it.
    uint32_t preciseStopAt = kNoUntil;
    uint32_t stoppedAt = 0xFFFFFFFCu;  // the block a hook stopped before
    bool inPreciseLeg = false;
    // A precise stop between two loads that pipeline: the second, resumed
    // as the first of its own block, keeps the pair's discount unless an
    // exception came in between.
    uint32_t splitLoadAt = kNoUntil;
    int8_t splitLoadRt = -1;
    StopReason preciseTarget = StopReason::None;
    uint32_t resumeAt = 0;  // a breakpoint or WFI here was already handled
    std::vector<Active> active;
    uint32_t stormIrq = 0, stormCount = 0;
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
    bool stepping = false;  // the run stops after one instruction
    uint32_t stepRan = 0;   // instructions begun since the step began
    uint32_t stepFrom = 0;  // the PC it began at
    bool watchHit = false;
    int watchHitKind = 0;
    uint32_t watchHitAddress = 0;
    // A block's costs are fixed when it is entered (flash wait states, core
    // clock). Steps cut blocks at each instruction: the pieces of one block
    // keep the costs it had at entry, so that a write that changes them
    // takes effect at the next block, as without the steps.
    bool costsFrozen = false;
    uint32_t frozenLatency = 0;
    Time frozenCycleUnits = 0;
    uint32_t stepSplitAt = kNoUntil;  // where a step cut the block it ran in
    // The address of the last access the engine could not make (a fault's).
    uint32_t faultAccess = 0;
    bool faultAccessSeen = false;
};

struct Core : CoreRun {
    uc_engine* uc = nullptr;
    std::unique_ptr<ElfImage> image;
    std::vector<uint8_t> flash, ram;
    std::unordered_map<uint32_t, BlockInfo> blocks;
    std::unordered_map<uint32_t, std::vector<std::function<void()>>> breakpoints;
    uint32_t stackBottom = 0, stackTop = 0;
    uint32_t keyParse = 0, defaultHandler = 0;
    uint32_t measureAndShow = 0;  // called once by each measurement cycle
    uint32_t symbolSecond = 0, symbolSubsecond = 0;
    // A debugger's stops (debug_stops.cpp), kept apart from the tests' hooks.
    std::unordered_set<uint32_t> debugBreakpoints;
    struct Watch {
        int kind;  // 0 write, 1 read, 2 access
        uint32_t address, length;
        uc_hook hook;
    };
    std::list<Watch> watches;  // the hooks point at their elements
    // Times each instruction of flash began, by halfword (coverage.cpp);
    // empty when not asked for.
    std::vector<uint64_t> coverage;
};

extern Core core;

// The first `count` instructions of `b` run once more (for coverage).
void countRun(const BlockInfo& b, uint32_t count);

// ---- registers and code (inline: the block hook calls them per block)

inline uint32_t readReg(int reg)
{
    uint32_t v = 0;
    uc_reg_read(core.uc, reg, &v);
    return v;
}

inline void writeReg(int reg, uint32_t v)
{
    uc_reg_write(core.uc, reg, &v);
}

inline uint32_t readWord(uint32_t address)
{
    uint32_t v = 0;
    uc_mem_read(core.uc, address, &v, 4);
    return v;
}

inline uint16_t codeHalfword(uint32_t address)
{
    uint32_t offset = (address >= kFlashBase ? address - kFlashBase : address);
    if (offset + 2 > core.flash.size()) {
        return 0;
    }
    return static_cast<uint16_t>(core.flash[offset] | (core.flash[offset + 1] << 8));
}

inline uint32_t currentPc()
{
    return readReg(UC_ARM_REG_PC);
}

// The flash wait states and the core cycle's length the block running is costed with.
inline uint32_t costLatency()
{
    return core.costsFrozen ? core.frozenLatency : flashLatency();
}

inline Time costCycleUnits()
{
    return core.costsFrozen ? core.frozenCycleUnits : coreCycleUnits();
}

// ---- translated blocks and their costs (translated_blocks.cpp)
const BlockInfo& blockAt(uint32_t address, uint32_t size);
// Device time of the block's instructions before the one at `index`.
Time blockUnits(const BlockInfo& b, uint32_t index);

// ---- the block hook: time, deadlines, stops (block_hook.cpp)
void refreshDeadline();
void onBlock(uc_engine*, uint64_t address64, uint32_t size, void*);
void onInstruction(uc_engine*, uint64_t address64, uint32_t size, void*);

// ---- loops skipped in one step (loop_skips.cpp)
void skipDelay(const BlockInfo& head);
void trackPollLoop(const BlockInfo& b);

// ---- exception entry and return (exceptions.cpp)
int takeableInterrupt();
void enterException(int irq);
void returnFromException();
void hardFault(uc_err err);
void thumbBitClear(const std::string& vectorName, uint32_t slot, uint32_t vector);

// ---- the bus to the peripheral models (bus.cpp)
uint64_t busRead(uint32_t address, unsigned size);
void busWrite(uint32_t address, unsigned size, uint64_t value);
// A debugger's access to the aligned word at `address`, through its model;
// false where the chip would answer with a bus error.
bool busDebugAccess(uint32_t address, bool write, uint32_t& value);
// Unicorn's callbacks for a region of registers; `region` is its RegisterRegion.
uint64_t registerRegionRead(uc_engine*, uint64_t offset, unsigned size, void* region);
void registerRegionWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* region);

}  // namespace emu
