// The emulated chip behind the GDB server (gdb::DebugTarget). The board's
// run loop stays on the thread that runs it; the server runs on a thread of
// its own, started when the chip is first held, and each of its requests
// is carried out on the run's thread while the chip is held there: the two
// never run at once, and nothing the server asks moves device time on
// except a continue or a step.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <set>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "emulated_chip/chip_debugger.h"
#include "gdb_server/session.h"
#include "gdb_server/target.h"

namespace emu {

class EmulatedChipTarget : public gdb::DebugTarget, private ChipDebugger {
public:
    // What the run around the chip adds; each is called on the run's thread.
    struct Hooks {
        std::function<std::string()> deviceTime;   // `monitor time`
        std::function<std::string()> statistics;   // `monitor stats`
        std::function<void(bool held)> heldChanged;
        // Now and then while held (a window's events); false lets the chip
        // go on without the debugger (the run is being stopped from outside).
        std::function<bool()> whileHeld;
        std::function<void()> killed;              // the debugger ended the run (may not return)
        // Not empty: the run cannot go back (this says why, in one line),
        // and keeps no history.
        std::string noGoingBack;
    };
    // `serve` is the server: run on its own thread from the chip's first
    // hold until the session ends.
    EmulatedChipTarget(Hooks hooks, std::function<gdb::SessionEnd(gdb::DebugTarget&)> serve);
    // Only once the session has ended (its thread is joined).
    ~EmulatedChipTarget() override;
    EmulatedChipTarget(const EmulatedChipTarget&) = delete;
    EmulatedChipTarget& operator=(const EmulatedChipTarget&) = delete;

    // Attaches to the chip: its next run is held before the first instruction.
    void attach();
    // How the session ended, once it has.
    std::optional<gdb::SessionEnd> sessionEnd();
    // The run is over, its outputs finished: `how` (Exited with the exit
    // status, or Terminated with the signal) is what GDB is told if it
    // waits for the chip. Then joinServer() waits for the session's end,
    // once whatever else it waits on (its connection) has been ended.
    void runOver(const gdb::StopReason& how);
    void joinServer();

    // gdb::DebugTarget, called on the server's thread.
    uint32_t readRegister(int number) override;
    void writeRegister(int number, uint32_t value) override;
    bool readMemory(uint32_t address, uint8_t* out, uint32_t length) override;
    bool writeMemory(uint32_t address, const uint8_t* data, uint32_t length) override;
    gdb::StopReason step(gdb::StopCheck& check) override;
    gdb::StopReason resume(gdb::StopCheck& check) override;
    bool goesBack() override { return true; }
    gdb::StopReason reverseStep(gdb::StopCheck& check) override;
    gdb::StopReason reverseResume(gdb::StopCheck& check) override;
    std::string changeRefused() override;
    std::string history() override;
    bool insertBreakpoint(gdb::BreakpointKind kind, uint32_t address) override;
    void removeBreakpoint(gdb::BreakpointKind kind, uint32_t address) override;
    bool insertWatchpoint(gdb::WatchKind kind, uint32_t address, uint32_t length) override;
    void removeWatchpoint(gdb::WatchKind kind, uint32_t address, uint32_t length) override;
    std::string deviceTime() override;
    void reset() override;
    std::string statistics() override;
    std::string peripheral(const std::string& name) override;
    std::string memoryMapXml() override;

private:
    // ChipDebugger, called on the run's thread.
    Release hold(const Hold& why) override;
    bool stopRequested() override;
    void runEnded() override;

    // Runs `task` on the run's thread while the chip is held; false when
    // the run has ended (nothing is held any more).
    bool onChip(const std::function<void()>& task);
    // Lets the chip go and waits until it is held again or the run ends.
    gdb::StopReason letGo(Release how, gdb::StopCheck* check);
    void serverThread();

    Hooks hooks_;
    std::function<gdb::SessionEnd(gdb::DebugTarget&)> serve_;
    std::thread server_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool ended_ = false;
    uint64_t holds_ = 0;
    gdb::StopReason stop_;
    const std::function<void()>* task_ = nullptr;
    uint64_t tasksDone_ = 0;
    std::optional<Release> release_;
    gdb::StopCheck* check_ = nullptr;
    std::optional<gdb::SessionEnd> end_;
    std::optional<gdb::StopReason> over_;
    std::set<uint32_t> softwareBreakpoints_, hardwareBreakpoints_;  // the run's thread only
};

}  // namespace emu
