// An in-memory Cortex-M for the server's tests: flash and RAM, the core's
// registers, and a "program" of two-byte instructions that only moves the
// PC, loops over a stretch of flash, and stores or loads where a test says.
// Device time is the count of instructions run.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gdb_server/target.h"

// Runs a made-up program one instruction at a time and answers a debugger's requests about it.
// step() and resume() both go through execute(), which fires the scripted stores and loads, adds
// one to r0 and moves the PC; resume() adds the stop questions and the breakpoint checks around
// it. The reverse calls take back the snapshots that execute() pushes while keepHistory is set.
// Tests set the public fields before a run and read them afterwards. As long as nobody writes r0,
// it equals the number of instructions run since the last reset, which is where the values the
// tests expect come from.
class FakeCortexM : public gdb::DebugTarget {
public:
    static constexpr uint32_t kFlash = 0x08000000;
    static constexpr uint32_t kRam = 0x20000000;
    static constexpr uint32_t kEntry = 0x08000100;
    // One pass of the loop is 0x100 bytes of two-byte instructions, so 128 instructions; a store
    // at a fixed PC comes round again 128 instructions later.
    static constexpr uint32_t kLoopEnd = 0x08000200;  // jumps back to kEntry
    static constexpr uint64_t kMostPerResume = 100'000'000;

    FakeCortexM() : flash(0x1000), ram(0x4000)
    {
        reset();
        // reset() counts itself, so the count is cleared here and a test sees only the resets
        // asked for afterwards.
        resets = 0;
    }

    std::vector<uint8_t> flash;
    std::vector<uint8_t> ram;
    std::array<uint32_t, gdb::kRegisterCount> registers{};
    // Counts on across reset(); only going back lowers it. It also sets the rhythm of the stop
    // questions, which fall on its multiples of 16.
    uint64_t instructions = 0;
    std::optional<uint64_t> endAfter;       // the run's end, in instructions
    int endStatus = 0;                      // ... with this exit status
    int endSignal = 0;                      // ... or ended by this signal
    std::map<uint32_t, uint32_t> storeAt;   // PC -> address r0 is stored to (a word)
    std::map<uint32_t, uint32_t> loadAt;    // PC -> address r1 is loaded from
    int resets = 0;
    int stopChecks = 0;
    std::set<std::pair<gdb::BreakpointKind, uint32_t>> breakpoints;
    std::set<std::tuple<gdb::WatchKind, uint32_t, uint32_t>> watchpoints;
    // Going back, for the tests that turn it on: the core and the RAM as
    // they were before each instruction since then. With `refuseReverse`
    // set it says it goes back and refuses every request with that text.
    bool keepHistory = false;
    std::string refuseReverse;
    // Each entry copies the whole RAM, 16 KiB, so 1000 instructions with history on hold about 16
    // MB. The flash is not in it, so a write to the flash is not taken back.
    struct Past {
        std::array<uint32_t, gdb::kRegisterCount> registers;
        std::vector<uint8_t> ram;
        uint64_t instructions;
    };
    // Oldest first: execute() pushes at the back and backOne() pops from there.
    std::vector<Past> history;

    std::string peripheral(const std::string& name) override { return "peripheral '" + name + "'"; }

    // at() throws on a number outside the register set, so a caller must check the range first.
    uint32_t readRegister(int n) override { return registers.at(size_t(n)); }
    void writeRegister(int n, uint32_t value) override { registers.at(size_t(n)) = value; }

    bool readMemory(uint32_t address, uint8_t* out, uint32_t length) override
    {
        // Null unless the whole range lies in one region, so a read that runs past the end copies
        // nothing rather than a part.
        uint8_t* at = bytes(address, length);
        if (!at) {
            return false;
        }
        std::copy(at, at + length, out);
        return true;
    }

    bool writeMemory(uint32_t address, const uint8_t* data, uint32_t length) override
    {
        uint8_t* at = bytes(address, length);
        if (!at) {
            return false;
        }
        std::copy(data, data + length, at);
        return true;
    }

    // Asks no stop question and looks at no breakpoint: a step that lands on one still returns the
    // plain stop. A watchpoint or the end of the run is reported.
    gdb::StopReason step(gdb::StopCheck&) override
    {
        if (std::optional<gdb::StopReason> stop = execute()) {
            return *stop;
        }
        return gdb::StopReason{};
    }

    gdb::StopReason resume(gdb::StopCheck& check) override
    {
        // A test whose stop never comes fails (W63) rather than hangs.
        for (uint64_t until = instructions + kMostPerResume;;) {
            if (instructions >= until) {
                gdb::StopReason stop;
                stop.kind = gdb::StopReason::Kind::Exited;
                stop.exitCode = 0x63;
                return stop;
            }
            // A slice of 16 instructions between questions.
            if (instructions % 16 == 0) {
                // The multiple of 16 is of the total count, not of this resume: started at 0 it
                // asks before the first instruction, started at 5 only after 11 more.
                ++stopChecks;
                if (check.stopRequested()) {
                    gdb::StopReason stop;
                    stop.kind = gdb::StopReason::Kind::Interrupted;
                    return stop;
                }
            }
            // Running before the breakpoints are looked at lets a resume leave the breakpoint it
            // stands on. A watchpoint hit returns first, even if the new PC has a breakpoint too.
            if (std::optional<gdb::StopReason> stop = execute()) {
                return *stop;
            }
            // With both kinds at one address the software one is reported, as it is tried first.
            for (gdb::BreakpointKind kind : {gdb::BreakpointKind::Software, gdb::BreakpointKind::Hardware}) {
                if (breakpoints.count({kind, pc()})) {
                    gdb::StopReason stop;
                    stop.kind = kind == gdb::BreakpointKind::Software ? gdb::StopReason::Kind::SoftwareBreakpoint
                                                                      : gdb::StopReason::Kind::HardwareBreakpoint;
                    return stop;
                }
            }
        }
    }

    // A refusing target has to say yes here as well, or the debugger would never send the request
    // that it refuses.
    bool goesBack() override { return keepHistory || !refuseReverse.empty(); }

    gdb::StopReason reverseStep(gdb::StopCheck&) override
    {
        if (!refuseReverse.empty()) {
            return cannotGoBack(refuseReverse);
        }
        return backOne() ? gdb::StopReason{} : historyStart();
    }

    gdb::StopReason reverseResume(gdb::StopCheck& check) override
    {
        if (!refuseReverse.empty()) {
            return cannotGoBack(refuseReverse);
        }
        // Needs no limit like that of resume(): every round takes one entry off the history, and
        // the empty history ends the loop.
        for (;;) {
            // These questions are not added to stopChecks, which counts those of resume() alone.
            if (instructions % 16 == 0 && check.stopRequested()) {
                gdb::StopReason stop;
                stop.kind = gdb::StopReason::Kind::Interrupted;
                return stop;
            }
            // Goes back before looking at the breakpoints, so the one the target is held at does
            // not stop it again on the spot.
            if (!backOne()) {
                return historyStart();
            }
            for (gdb::BreakpointKind kind : {gdb::BreakpointKind::Software, gdb::BreakpointKind::Hardware}) {
                if (breakpoints.count({kind, pc()})) {
                    gdb::StopReason stop;
                    stop.kind = kind == gdb::BreakpointKind::Software ? gdb::StopReason::Kind::SoftwareBreakpoint
                                                                      : gdb::StopReason::Kind::HardwareBreakpoint;
                    return stop;
                }
            }
            // Held before the store that hit it, where the value changed.
            if (auto store = storeAt.find(pc()); store != storeAt.end()) {
                if (std::optional<gdb::StopReason> stop = hitWatch(store->second, true)) {
                    return *stop;
                }
            }
        }
    }

    // Breakpoints in the flash only, watchpoints in the RAM only.
    bool insertBreakpoint(gdb::BreakpointKind kind, uint32_t address) override
    {
        if (address < kFlash || address >= kFlash + flash.size()) {
            return false;
        }
        // False also for a pair that is already in the set, so false does not always mean a bad
        // address.
        return breakpoints.insert({kind, address}).second;
    }
    void removeBreakpoint(gdb::BreakpointKind kind, uint32_t address) override { breakpoints.erase({kind, address}); }
    bool insertWatchpoint(gdb::WatchKind kind, uint32_t address, uint32_t length) override
    {
        // The sum is taken in 64 bits, so a range that would wrap past the top of the address
        // space is refused.
        if (address < kRam || uint64_t(address) + length > kRam + ram.size()) {
            return false;
        }
        return watchpoints.insert({kind, address, length}).second;
    }
    void removeWatchpoint(gdb::WatchKind kind, uint32_t address, uint32_t length) override
    {
        watchpoints.erase({kind, address, length});
    }

    std::string deviceTime() override { return std::to_string(instructions) + " instructions"; }
    // Only the registers start over. RAM, flash, the instruction count and the breakpoints stay as
    // they are.
    void reset() override
    {
        registers.fill(0);
        registers[gdb::kSp] = kRam + 0x3F00;
        registers[gdb::kLr] = 0xFFFFFFFF;
        registers[gdb::kPc] = kEntry;
        registers[gdb::kXpsr] = 0x01000000;
        ++resets;
    }
    std::string statistics() override { return "instructions run: " + std::to_string(instructions); }

private:
    uint32_t& pc() { return registers[gdb::kPc]; }

    bool backOne()
    {
        if (history.empty()) {
            return false;
        }
        // The entry was saved before its instruction ran, so this also undoes that instruction's
        // store to RAM.
        registers = history.back().registers;
        ram = history.back().ram;
        instructions = history.back().instructions;
        history.pop_back();
        return true;
    }

    static gdb::StopReason historyStart()
    {
        gdb::StopReason stop;
        stop.kind = gdb::StopReason::Kind::HistoryStart;
        return stop;
    }

    uint8_t* bytes(uint32_t address, uint32_t length)
    {
        for (auto* region : {&flash, &ram}) {
            uint32_t base = region == &flash ? kFlash : kRam;
            // In 64 bits, or 0xFFFFFFFF with length 2 would wrap to 1 and pass as lying below the
            // end of the RAM. A length of 0 is accepted inside a region.
            if (address >= base && uint64_t(address) + length <= base + region->size()) {
                return region->data() + (address - base);
            }
        }
        return nullptr;
    }

    std::optional<gdb::StopReason> hitWatch(uint32_t address, bool isWrite)
    {
        for (const auto& [kind, start, length] : watchpoints) {
            // An Access watchpoint takes both directions, a Write one only stores, and the
            // remaining kind only loads.
            bool kindMatches = kind == gdb::WatchKind::Access || (kind == gdb::WatchKind::Write) == isWrite;
            // The access is four bytes wide and has to overlap the watched range. A store to
            // 0x20000040 hits a one-byte watch at 0x20000042, since 0x20000044 is above its start
            // and 0x20000040 is below its end, 0x20000043.
            if (kindMatches && address + 4 > start && address < start + length) {
                gdb::StopReason stop;
                stop.kind = gdb::StopReason::Kind::Watchpoint;
                stop.watchKind = kind;
                // The start of the watched range, not the address accessed; in the example above
                // the stop names 0x20000042.
                stop.watchAddress = start;
                return stop;
            }
        }
        return std::nullopt;
    }

    std::optional<gdb::StopReason> execute()
    {
        // Checked before anything changes, so endAfter = 100 ends with exactly 100 instructions
        // run, and every later attempt to run gives the same end.
        if (endAfter && instructions >= *endAfter) {
            gdb::StopReason stop;
            stop.kind = endSignal ? gdb::StopReason::Kind::Terminated : gdb::StopReason::Kind::Exited;
            stop.exitCode = endStatus;
            stop.signal = endSignal;
            return stop;
        }
        if (keepHistory) {
            // Has to come before the store and the register changes below, since going back
            // restores exactly this state.
            history.push_back({registers, ram, instructions});
        }
        std::optional<gdb::StopReason> stop;
        if (auto store = storeAt.find(pc()); store != storeAt.end()) {
            // The value before this instruction's increment: a store at 0x08000110 on the first
            // pass writes 8, as eight instructions ran before it.
            uint32_t value = registers[0];
            writeMemory(store->second, reinterpret_cast<const uint8_t*>(&value), 4);
            stop = hitWatch(store->second, true);
        }
        if (auto load = loadAt.find(pc()); load != loadAt.end()) {
            readMemory(load->second, reinterpret_cast<uint8_t*>(&registers[1]), 4);
            stop = hitWatch(load->second, false);
        }
        ++registers[0];
        // From 0x080001FE the next PC would be kLoopEnd, so it becomes kEntry.
        pc() = pc() + 2 == kLoopEnd ? kEntry : pc() + 2;
        ++instructions;
        // A watchpoint hit is returned only now, with the instruction complete, so the PC reported
        // is already the one after the store or load.
        return stop;
    }
};
