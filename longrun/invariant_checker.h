// Invariants of a run, checked as it streams by: from the display link's
// transfers, the pin changes, and the board's counters sampled now and then.
// Keeps a fixed amount of state whatever the run's length.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "longrun/command_forms.h"
#include "virtual_board/virtual_board.h"

// The board's counters at one moment.
struct BoardCounters {
    vb::Cycles now;
    uint32_t powerOns;
    uint32_t standbyEntries;
    uint64_t pulsesEmitted;
    uint64_t pulsesCounted;
};

// How the firmware paces its measurement cycles: revision A's tick counts a
// second from each cycle's clear, revision B's tick closes a window every
// second and a late cycle catches up on the ones waiting.
enum class CyclePacing { TickCountedSeconds, ClosedWindows };
// That of the firmware this program is linked with.
CyclePacing linkedFirmwarePacing();

class InvariantChecker {
public:
    explicit InvariantChecker(CyclePacing pacing = linkedFirmwarePacing()) : pacing_(pacing) {}

    // Every observation passes the counters as they stand at that moment.
    void transfer(const vb::Transfer& t, const BoardCounters& c);
    void pinChange(const vb::Edge& e, const BoardCounters& c);
    // Whether the beeper pin's changes matter now (only up to the start-up's
    // display reset): the pulses' clicks are most of a run's pin changes.
    bool followsBeeper() const { return phase_ == Phase::Unknown || (phase_ == Phase::StartingUp && resets_ == 0); }
    void sample(const BoardCounters& c);
    // The scenario raised the wake-up pin.
    void wakeUp(const BoardCounters& c);
    void boardFault(vb::Cycles at, const std::string& what);
    // At the end of the run.
    void finish(const BoardCounters& c);

    uint64_t violationCount() const { return violationCount_; }
    // The first violations, "TIME_MS: what" each.
    const std::vector<std::string>& violations() const { return violations_; }
    uint64_t cyclesChecked() const { return cyclesChecked_; }
    uint64_t transfersChecked() const { return transfersChecked_; }
    uint32_t startUpsChecked() const { return startUpsChecked_; }

private:
    void observe(const BoardCounters& c);
    void violation(vb::Cycles at, const std::string& what);
    void awakeDeadline(vb::Cycles now);
    void command(const vb::Transfer& t, const FormMatch& m);
    void startUpCommand(const vb::Transfer& t, const FormMatch& m);

    enum class Phase { Unknown, StartingUp, Running, Asleep };

    // Whole run.
    vb::Cycles lastTime_ = 0;
    vb::Cycles lastTransferTime_ = 0;
    uint32_t powerOns_ = 0;
    uint32_t standbyEntries_ = 0;
    Phase phase_ = Phase::Unknown;
    CyclePacing pacing_;
    uint64_t violationCount_ = 0;
    std::vector<std::string> violations_;
    uint64_t cyclesChecked_ = 0, transfersChecked_ = 0;
    uint32_t startUpsChecked_ = 0;
    vb::Cycles wakeAt_ = vb::kNever;
    uint64_t countedAtStandby_ = 0;

    // Since the last power-on.
    vb::Cycles poweredOnAt_ = 0;
    bool busOn_ = false, displayOn_ = false, chargerHigh_ = false;
    vb::Cycles chargerHighAt_ = 0;
    uint32_t beeperFalls_ = 0;
    int resets_ = 0;
    vb::Cycles secondResetAt_ = 0;
    bool firstCycleSeen_ = false;
    uint64_t cyclesStarted_ = 0;     // battery values since the display reset
    vb::Cycles lastCycleStart_ = 0;  // the battery value, first command of every cycle but the standby one
    uint64_t cycles_ = 0;            // graph points: completed cycles
    bool timeTextThisCycle_ = false;
    bool expectRedraw_ = false;
    long rawExpected_ = 0;
};
