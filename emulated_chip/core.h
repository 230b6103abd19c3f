// The emulated Cortex-M3 core, for the board's run loop (emulated_board.cpp).
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace emu {

class ElfImage;

constexpr uint32_t kStackPaint = 0xC5AC5AC5u;

enum class CoreStop { Event, Wfi, Breakpoint, Fatal };

void coreLoad(const std::string& path);
const ElfImage& coreImage();
void coreReset();
// Breakpoints gone.
void coreClearHooks();
// The 16-bit stores in [start, end) through a register loaded with
// `target` from the literal pool (how the compiled code writes a global).
std::vector<uint32_t> coreStoresTo(uint32_t start, uint32_t end, uint32_t target);
// Runs until the next event falls due (or a WFI, a breakpoint, a fault).
CoreStop coreRun();
// True when the last run stopped on the way to an instruction inside a
// block: the next run must go on to it before anything else happens.
bool corePreciseLegPending();
// An interrupt would end a WFI's sleep: one takeable, or one PRIMASK or
// FAULTMASK alone keeps out (it stays pending, and the code after the WFI runs).
bool coreWakeUpPending();
void coreTakeInterrupts();
void coreRunBreakpoint();
void coreSkipInstruction();
void coreAtAddress(uint32_t address, std::function<void()> action);
uint32_t coreReadMemory(uint32_t address, unsigned size);
void coreWriteMemory(uint32_t address, unsigned size, uint32_t value);
void coreWriteRegister(uint32_t address, uint32_t value);
uint32_t coreReadRegister(uint32_t address);
uint32_t coreRegisterValue(int n);
void coreSetRegisterValue(int n, uint32_t value);
uint32_t coreStackHighWater();
uint32_t coreStackBlock();

// ---- a debugger's stops (debug_stops.cpp), beside the hooks above
void coreSetDebugBreakpoint(uint32_t address, bool on);
bool coreIsDebugBreakpoint(uint32_t address);
// While on, the debugger's breakpoints stop nothing (a replay to a point
// that is none of them: one later in the same code would be stopped at first).
void coreSuspendDebugBreakpoints(bool on);
// Held here by other means than the breakpoint (going back): a breakpoint
// here counts as served, as when it stopped the core.
void coreHeldHere();
// From now on each run stops after one instruction (or before anything
// runs when an event falls due first), until turned off.
void coreStepOne(bool on);
// An instruction ran, or an exception was entered, since the step began.
bool coreStepDone();
// Watchpoints on RAM: kind 0 write, 1 read, 2 access. The run stops at the
// end of the straight-line code the access is in (the next block).
bool coreAddWatch(int kind, uint32_t address, uint32_t length);
void coreRemoveWatch(int kind, uint32_t address, uint32_t length);
struct WatchHit {
    int kind;
    uint32_t address;
};
// The first access that hit a watchpoint since the last call, if any.
bool coreTakeWatchHit(WatchHit& hit);

// ---- what a debugger reads and writes (debug_access.cpp), the whole range or nothing
// Registers 0-15 as coreRegisterValue, 16 the xPSR (with the exception running).
uint32_t coreDebugRegister(int n);
void coreSetDebugRegister(int n, uint32_t value);
// Flash and RAM as they are; a peripheral or system register through its
// model, as a debug port reads it (with the effects such a read has).
bool coreDebugRead(uint32_t address, uint8_t* out, uint32_t length);
bool coreDebugWrite(uint32_t address, const uint8_t* data, uint32_t length);
// Where those reach, in address order: memory (the flash, also at 0 where
// the part boots from it, and the RAM), or registers behind their models.
struct MemoryRegion {
    uint32_t base, size;
    bool registers;
};
std::vector<MemoryRegion> coreMemoryRegions();

}  // namespace emu
