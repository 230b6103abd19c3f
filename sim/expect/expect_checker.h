// The expect lines of a run checked as it goes, from what the backend
// reports: the display link (fed to a virtual display of the checker's own),
// the pins, the probes. A window that must see something passes when it
// does and fails at its end; one that must not, fails when it happens and
// passes at its end. What falls due at a time is checked when the first
// report after it comes (or the run ends): the state is the one at that
// time, and the checks schedule nothing on the device, so that a run with
// expect lines runs exactly as it would without them.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/expect/expect_beeper.h"
#include "sim/expect/expect_display.h"
#include "sim/expect/expect_line.h"
#include "sim/expect/expect_pins.h"
#include "virtual_board/virtual_board.h"

class ExpectChecker {
public:
    // A failure, one line without its newline.
    using Reporter = std::function<void(const std::string&)>;

    // `stopAsked`: true once the run is to stop (a signal); from then on
    // nothing more is checked, so that the stop is served at once whatever
    // the checks cost, and what was not decided is said in one line.
    ExpectChecker(std::vector<Expectation> expectations, bool chargerStatusHigh, Reporter report,
                  std::function<bool()> stopAsked = [] { return false; });

    void wireByte(vb::Cycles start, uint8_t byte);
    void transfer(const vb::Transfer& t);
    void pinChanged(const vb::Edge& e);
    void probed(vb::Cycles t, vb::Probe probe, bool level);
    // Whatever is still open fails: the run ended before its time or its
    // window's end.
    void runEnded(vb::Cycles t);

    size_t count() const { return checks_.size(); }
    size_t failures() const { return failures_; }
    // Not decided because the run was stopped.
    size_t undecided() const { return undecided_; }
    // A stop was asked: checking has stopped.
    bool stopping();

private:
    enum class State { Waiting, Open, Held, Failed };
    struct Check {
        Expectation e;
        State state = State::Waiting;
        uint64_t commandsSeen = 0;
    };
    void displayUpTo(vb::Cycles t);
    void commandShown(vb::Cycles t, const std::string& command);
    void displayChanged(vb::Cycles t);
    // A beep or a click heard at `t`, for the open windows of `kind`.
    void soundHeard(Expectation::Kind kind, vb::Cycles t);
    // Runs what falls due before `t`, in time order.
    void settleBefore(vb::Cycles t);

    void open(size_t index);
    void close(size_t index);
    void checkInstant(size_t index);
    void held(Check& c);
    void failed(Check& c, vb::Cycles at, const std::string& seen);
    bool textShown(const Check& c) const;
    std::string textSeen(const Check& c) const;

    std::vector<Check> checks_;
    std::vector<size_t> open_;  // indices of the open windows
    // What falls due when: checked at `due`, for the check's time `at`.
    struct Due {
        vb::Cycles at;
        std::function<void()> check;
    };
    std::multimap<vb::Cycles, Due> due_;
    Reporter report_;
    std::function<bool()> stopAsked_;
    bool stopping_ = false;
    size_t failures_ = 0;
    size_t undecided_ = 0;

    // Each picture's difference is written at its first failure; what the
    // later failures say of it.
    std::map<const ReferencePicture*, std::string> laterFailures_;

    ExpectDisplay shown_;
    PinLevels pins_;
    BeeperSounds beeper_;
    bool standby_ = false;
    bool ended_ = false;
};
