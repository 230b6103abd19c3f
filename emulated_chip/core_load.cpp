// Loading the image into the engine, and the core at reset.
#include "emulated_chip/core_internal.h"

#include <string.h>

#include <algorithm>
#include <stdexcept>

#include "emulated_chip/core.h"

namespace emu {

namespace {

void check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK) {
        throw std::runtime_error(std::string("emulator: ") + what + ": " + uc_strerror(err));
    }
}

// An access the engine cannot make: its address, for the fault's status.
bool onInvalidAccess(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void*)
{
    core.faultAccess = static_cast<uint32_t>(address);
    core.faultAccessSeen = true;
    return false;
}

}  // namespace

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
    core.measureAndShow =
        core.image->has("_Z14measureAndShowPcS_") ? core.image->address("_Z14measureAndShowPcS_") : 0;

    check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &core.uc), "open");
    check(uc_ctl_set_cpu_model(core.uc, UC_CPU_ARM_CORTEX_M3), "cpu model");
    // Booting from flash, its first bytes also appear at address 0.
    check(uc_mem_map_ptr(core.uc, kFlashBase, kFlashSize, UC_PROT_READ | UC_PROT_EXEC, core.flash.data()), "flash");
    check(uc_mem_map_ptr(core.uc, 0, kFlashSize, UC_PROT_READ | UC_PROT_EXEC, core.flash.data()), "flash alias");
    check(uc_mem_map_ptr(core.uc, kRamBase, kRamSize, UC_PROT_ALL, core.ram.data()), "RAM");
    for (const RegisterRegion& r : kRegisterRegions) {
        void* region = const_cast<RegisterRegion*>(&r);
        check(uc_mmio_map(core.uc, r.base, r.size, registerRegionRead, region, registerRegionWrite, region),
              "registers");
    }
    uc_hook hook;
    check(uc_hook_add(core.uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(onInvalidAccess), nullptr, 1, 0),
          "invalid access hook");
    check(uc_hook_add(core.uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(onBlock), nullptr, 1, 0), "block hook");
    // Every breakpoint is found through its block: the image's code only
    // needs to be translated once. The code hook is there from the start
    // for the same reason: it ends a precise leg at its target address.
    check(uc_hook_add(core.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onInstruction), nullptr, 1, 0),
          "code hook");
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
    core.splitLoadAt = kNoUntil;
    core.preciseUntil = kNoUntil;  // a debugger may reset the core between a precise stop's two legs
    core.costsFrozen = false;
    core.stepSplitAt = kNoUntil;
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

}  // namespace emu
