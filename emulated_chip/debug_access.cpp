// What a debugger reads and writes of the held core: its registers, the
// flash and the RAM as they are, and the peripherals through their models.
#include <string.h>

#include <algorithm>
#include <vector>

#include "emulated_chip/core.h"
#include "emulated_chip/core_internal.h"

namespace emu {

namespace {

bool inside(uint32_t address, uint32_t length, uint32_t base, uint32_t size)
{
    return address >= base && uint64_t(address) + length <= uint64_t(base) + size;
}

// Peripheral and system registers, a word at a time as the bus has them.
bool registersAccess(uint32_t address, uint8_t* bytes, uint32_t length, bool write)
{
    bool mapped = false;
    for (const RegisterRegion& r : kRegisterRegions) {
        mapped = mapped || inside(address, length, r.base, r.size);
    }
    if (!mapped) {
        return false;
    }
    for (uint32_t word = address & ~3u; word < address + length; word += 4) {
        uint32_t value = 0;
        uint32_t from = std::max(word, address), to = std::min(word + 4, address + length);
        bool whole = from == word && to == word + 4;
        // A part of a word written: the rest as it reads, so the model sees one whole write.
        if ((!write || !whole) && !busDebugAccess(word, false, value)) {
            return false;
        }
        for (uint32_t a = from; a < to; a++) {
            uint32_t shift = (a - word) * 8;
            if (write) {
                value = (value & ~(0xFFu << shift)) | (uint32_t(bytes[a - address]) << shift);
            } else {
                bytes[a - address] = uint8_t(value >> shift);
            }
        }
        if (write && !busDebugAccess(word, true, value)) {
            return false;
        }
    }
    return true;
}

// The system registers after the xPSR, in the debugger's numbering, and
// the bits of each the core has.
constexpr int kSystemRegisters[] = {UC_ARM_REG_MSP,     UC_ARM_REG_PSP,       UC_ARM_REG_PRIMASK,
                                    UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL};
constexpr uint32_t kSystemRegisterBits[] = {0xFFFFFFFCu, 0xFFFFFFFCu, 1u, 0xF0u, 1u, 3u};
constexpr int kCoreRegisters = 17;
constexpr uint32_t CONTROL_SPSEL = 2u;

}  // namespace

uint32_t coreDebugRegister(int n)
{
    if (n < 16) {
        return coreRegisterValue(n);
    }
    if (n > 16) {
        return readReg(kSystemRegisters[n - kCoreRegisters]);
    }
    // The engine keeps the flags; the exception number is the board's.
    return (readReg(UC_ARM_REG_XPSR) & 0xF8000000u) | (1u << 24) | state->activeException;
}

void coreSetDebugRegister(int n, uint32_t value)
{
    if (n < 16) {
        if (coreRegisterValue(n) == (n == 15 ? value & ~1u : value)) {
            // Nothing changes: a step's pending pairing of two loads and the
            // costs of the block it cut stand, as without the write.
            return;
        }
        coreSetRegisterValue(n, value);
        if (n == 15) {
            // Somewhere else now: no half-made stop to finish there.
            core.preciseUntil = kNoUntil;
            core.splitLoadAt = kNoUntil;
        }
        return;
    }
    if (n > 16) {
        int reg = kSystemRegisters[n - kCoreRegisters];
        value &= kSystemRegisterBits[n - kCoreRegisters];
        if (reg == UC_ARM_REG_CONTROL && !core.active.empty()) {
            // A handler runs on the main stack whatever SPSEL says.
            value = (value & ~CONTROL_SPSEL) | (readReg(reg) & CONTROL_SPSEL);
        }
        writeReg(reg, value);
        // The masks decide what may be taken now.
        core.deadlineStale = true;
        return;
    }
    writeReg(UC_ARM_REG_APSR_NZCV, value & 0xF0000000u);
}

bool coreDebugRead(uint32_t address, uint8_t* out, uint32_t length)
{
    if (inside(address, length, kRamBase, kRamSize)) {
        memcpy(out, &core.ram[address - kRamBase], length);
        return true;
    }
    if (inside(address, length, kFlashBase, kFlashSize) || inside(address, length, 0, kFlashSize)) {
        memcpy(out, &core.flash[address >= kFlashBase ? address - kFlashBase : address], length);
        return true;
    }
    return registersAccess(address, out, length, false);
}

bool coreDebugWrite(uint32_t address, const uint8_t* data, uint32_t length)
{
    if (inside(address, length, kRamBase, kRamSize)) {
        memcpy(&core.ram[address - kRamBase], data, length);
        return true;
    }
    if (inside(address, length, kFlashBase, kFlashSize) || inside(address, length, 0, kFlashSize)) {
        // As a debug probe programs it: the code there is translated and costed anew.
        memcpy(&core.flash[address >= kFlashBase ? address - kFlashBase : address], data, length);
        uc_ctl_remove_cache(core.uc, kFlashBase, kFlashBase + kFlashSize);
        uc_ctl_remove_cache(core.uc, 0, kFlashSize);
        core.blocks.clear();
        core.previous = core.current = nullptr;
        return true;
    }
    std::vector<uint8_t> copy(data, data + length);
    return registersAccess(address, copy.data(), length, true);
}

std::vector<MemoryRegion> coreMemoryRegions()
{
    std::vector<MemoryRegion> regions = {{0, kFlashSize, false}, {kFlashBase, kFlashSize, false}};
    for (const RegisterRegion& r : kRegisterRegions) {
        if (r.base > kRamBase && regions.back().base < kRamBase) {
            regions.push_back({kRamBase, kRamSize, false});
        }
        regions.push_back({r.base, r.size, true});
    }
    return regions;
}

}  // namespace emu
