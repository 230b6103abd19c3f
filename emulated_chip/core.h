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
bool coreInterruptTakeable();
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

}  // namespace emu
