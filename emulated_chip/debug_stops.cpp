// A debugger's breakpoints, single steps and watchpoints in the core. They
// are found where the core already stops (the block hook), so that a run
// stopped and resumed by them takes the same device time as without them.
#include <algorithm>

#include "emulated_chip/core.h"
#include "emulated_chip/core_internal.h"

namespace emu {

namespace {

void onWatchedAccess(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void* data)
{
    const Core::Watch& w = *static_cast<const Core::Watch*>(data);
    bool write = type == UC_MEM_WRITE;
    if ((w.kind == 0 && !write) || (w.kind == 1 && write) || core.watchHit) {
        return;
    }
    // The core stops at the next block (block_hook.cpp): the rest of this
    // one has been charged already.
    core.watchHit = true;
    core.watchHitKind = w.kind;
    core.watchHitAddress = static_cast<uint32_t>(address);
}

// The engine puts memory hooks into the code it translates.
void retranslate()
{
    uc_ctl_remove_cache(core.uc, kFlashBase, kFlashBase + kFlashSize);
    uc_ctl_remove_cache(core.uc, 0, kFlashSize);
}

}  // namespace

void coreSetDebugBreakpoint(uint32_t address, bool on)
{
    if (on) {
        core.debugBreakpoints.insert(address & ~1u);
    } else {
        core.debugBreakpoints.erase(address & ~1u);
    }
}

bool coreIsDebugBreakpoint(uint32_t address)
{
    return core.debugBreakpoints.count(address & ~1u) != 0;
}

void coreSuspendDebugBreakpoints(bool on)
{
    static std::unordered_set<uint32_t> suspended;
    if (on && suspended.empty()) {
        suspended.swap(core.debugBreakpoints);
    } else if (!on && core.debugBreakpoints.empty()) {
        suspended.swap(core.debugBreakpoints);
    }
}

void coreHeldHere()
{
    uint32_t pc = currentPc();
    if (coreIsDebugBreakpoint(pc)) {
        core.resumeAt = pc;
    }
}

void coreStepOne(bool on)
{
    core.stepping = on;
    core.stepRan = 0;
    core.stepFrom = currentPc();
}

bool coreStepDone()
{
    return core.stepRan > 0 || currentPc() != core.stepFrom;
}

bool coreAddWatch(int kind, uint32_t address, uint32_t length)
{
    if (length == 0 || address < kRamBase || address + uint64_t(length) > uint64_t(kRamBase) + kRamSize) {
        return false;
    }
    core.watches.push_back({kind, address, length, 0});
    Core::Watch& w = core.watches.back();
    int types = kind == 0 ? UC_HOOK_MEM_WRITE : kind == 1 ? UC_HOOK_MEM_READ : UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE;
    if (uc_hook_add(core.uc, &w.hook, types, reinterpret_cast<void*>(onWatchedAccess), &w, address,
                    address + length - 1) != UC_ERR_OK) {
        core.watches.pop_back();
        return false;
    }
    retranslate();
    return true;
}

void coreRemoveWatch(int kind, uint32_t address, uint32_t length)
{
    auto it = std::find_if(core.watches.begin(), core.watches.end(), [&](const Core::Watch& w) {
        return w.kind == kind && w.address == address && w.length == length;
    });
    if (it == core.watches.end()) {
        return;
    }
    uc_hook_del(core.uc, it->hook);
    core.watches.erase(it);
    retranslate();
}

bool coreTakeWatchHit(WatchHit& hit)
{
    if (!core.watchHit) {
        return false;
    }
    core.watchHit = false;
    hit = {core.watchHitKind, core.watchHitAddress};
    return true;
}

}  // namespace emu
