#include "longrun/invariant_checker.h"

#include <stdio.h>

#include "sim/outputs/log_format.h"

// Defined only by measurement revision B, whose tick closes the windows.
extern volatile uint8_t windowsClosed __attribute__((weak));

CyclePacing linkedFirmwarePacing()
{
    return &windowsClosed != nullptr ? CyclePacing::ClosedWindows : CyclePacing::TickCountedSeconds;
}

namespace {

// Limits only the stored messages; violationCount_ goes on counting beyond it.
constexpr size_t kViolationsKept = 50;

// While awake the firmware measures once a second; held keys, alarm beeps
// and a graph redraw stretch a cycle, but never this far.
constexpr vb::Cycles kCycleDeadline = vb::seconds(2);
// A cycle starts once the tick has counted a second; the clear at the start
// of a window does not reset the tick's phase, so the first of its 100 ticks
// may come at once.
constexpr vb::Cycles kCycleMinimum = vb::milliseconds(990);
// Revision B: a cycle per second the tick closed, catching up at once when
// it ran late; its first cycle also waits for the first whole second.
constexpr vb::Cycles kFirstWindowWait = vb::seconds(1);
// From power-on to the display reset: two start-up waits, the display
// rail's settling and the three beeps, about 1.1 s.
constexpr vb::Cycles kStartUpDeadline = vb::seconds(3);
// Three beeps of 101 periods of 0.69 ms, each followed by a 34 ms pause.
constexpr vb::Cycles kStartUpBeepsLength = vb::milliseconds(300);
// Counted as falls: a pulse's click leaves the line high, so a beep's first
// rise may be missing, but every period ends with a fall.
constexpr uint32_t kStartUpBeepFalls = 3 * 101;

// Shown in a message: bytes outside printable ASCII as \xNN.
std::string printable(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c <= 0x7e) {
            out += char(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string hhmm(long minutes)
{
    char text[48];
    snprintf(text, sizeof text, "%02ld:%02ld", minutes / 60, minutes % 60);
    return text;
}

}  // namespace

void InvariantChecker::violation(vb::Cycles at, const std::string& what)
{
    violationCount_++;
    if (violations_.size() < kViolationsKept) {
        violations_.push_back(formatMilliseconds(at) + " ms: " + what);
    }
}

void InvariantChecker::observe(const BoardCounters& c)
{
    if (c.now < lastTime_) {
        violation(c.now, "time went back from " + formatMilliseconds(lastTime_) + " ms");
    }
    lastTime_ = c.now;
    if (c.pulsesCounted > c.pulsesEmitted) {
        violation(c.now, "pulses counted (" + std::to_string(c.pulsesCounted) + ") exceed pulses emitted (" +
                             std::to_string(c.pulsesEmitted) + ")");
    }
    if (c.standbyEntries != standbyEntries_) {
        standbyEntries_ = c.standbyEntries;
        if (phase_ == Phase::Running || phase_ == Phase::StartingUp) {
            awakeDeadline(c.now);
        }
        phase_ = Phase::Asleep;
        wakeAt_ = vb::kNever;
        countedAtStandby_ = c.pulsesCounted;
    }
    if (phase_ == Phase::Asleep && c.pulsesCounted != countedAtStandby_) {
        // Nothing runs in standby to count a pulse.
        violation(c.now, "pulses counted in standby");
        countedAtStandby_ = c.pulsesCounted;
    }
    if (c.powerOns != powerOns_) {
        if (c.powerOns != powerOns_ + 1) {
            violation(c.now, std::to_string(c.powerOns - powerOns_) + " power-ons at once");
        }
        if (phase_ == Phase::Running || phase_ == Phase::StartingUp) {
            violation(c.now, "powered on again without going to standby");
        }
        if (phase_ == Phase::StartingUp) {
            violation(c.now, "the previous start-up never finished");
        }
        powerOns_ = c.powerOns;
        phase_ = Phase::StartingUp;
        poweredOnAt_ = c.now;
        busOn_ = displayOn_ = chargerHigh_ = false;
        beeperFalls_ = 0;
        resets_ = 0;
        firstCycleSeen_ = false;
        cyclesStarted_ = 0;
        cycles_ = 0;
        timeTextThisCycle_ = expectRedraw_ = false;
        rawExpected_ = 0;
        wakeAt_ = vb::kNever;
    }
    if (phase_ == Phase::Asleep && wakeAt_ != vb::kNever && c.now > wakeAt_ + vb::milliseconds(1)) {
        violation(c.now, "a wake-up in standby (at " + formatMilliseconds(wakeAt_) + " ms) did not restart the device");
        wakeAt_ = vb::kNever;
    }
}

// Called whenever the awake device is looked at, and when it goes to sleep.
void InvariantChecker::awakeDeadline(vb::Cycles now)
{
    if (phase_ == Phase::StartingUp && resets_ < 2) {
        if (now > poweredOnAt_ + kStartUpDeadline) {
            violation(now, "start-up has not reset the display " + std::to_string(
                                                                      (now - poweredOnAt_) / vb::milliseconds(1)) +
                               " ms after power-on");
            poweredOnAt_ = now;  // once per deadline, not at every look
        }
        return;
    }
    vb::Cycles since = firstCycleSeen_ ? lastCycleStart_ : secondResetAt_;
    vb::Cycles deadline = kCycleDeadline + (pacing_ == CyclePacing::ClosedWindows && cyclesStarted_ == 1 ? kFirstWindowWait : 0);
    if (now > since + deadline) {
        violation(now, "no measurement cycle for " + std::to_string((now - since) / vb::milliseconds(1)) + " ms");
        lastCycleStart_ = now;
        firstCycleSeen_ = true;
    }
}

void InvariantChecker::sample(const BoardCounters& c)
{
    observe(c);
    if (phase_ == Phase::Running || phase_ == Phase::StartingUp) {
        awakeDeadline(c.now);
    }
}

void InvariantChecker::wakeUp(const BoardCounters& c)
{
    // If the counters already show the new power-on, observe() has left Asleep and there is no
    // restart to wait for.
    observe(c);
    if (phase_ == Phase::Asleep) {
        wakeAt_ = c.now;
    }
}

void InvariantChecker::boardFault(vb::Cycles at, const std::string& what)
{
    violation(at, "board fault: " + what);
}

void InvariantChecker::finish(const BoardCounters& c)
{
    sample(c);
}

void InvariantChecker::pinChange(const vb::Edge& e, const BoardCounters& c)
{
    observe(c);
    // observe() has just run, so an edge that comes with a new power-on is already judged against
    // cleared flags.
    if (phase_ != Phase::StartingUp || resets_ > 0) {
        return;
    }
    // Before the display reset: rails on, high charge current, three beeps.
    if (e.port == 'A' && e.pin == 15 && e.level == 1) {
        busOn_ = true;
    } else if (e.port == 'A' && e.pin == 8 && e.level == 1) {
        if (!busOn_) violation(e.time, "start-up: display rail on before the 5 V bus");
        displayOn_ = true;
    } else if (e.port == 'C' && e.pin == 13 && e.level == 0) {
        if (!displayOn_) violation(e.time, "start-up: charger set before the display rail is on");
        chargerHigh_ = true;
        chargerHighAt_ = e.time;
    } else if (e.port == 'B' && e.pin == 3 && e.level == 0 && chargerHigh_) {
        // Falls count only once the charger is on high current, the step that comes just before
        // the beeps.
        beeperFalls_++;
    }
}

void InvariantChecker::startUpCommand(const vb::Transfer& t, const FormMatch& m)
{
    // Both resets must come before any other command. The first closes the rail, charger and beep
    // checks, and the second starts the clock for the first cycle.
    if (resets_ < 2) {
        if (m.form != Form::Rest) {
            violation(t.time, "start-up: '" + t.bytes + "' before the two display resets");
            return;
        }
        if (++resets_ == 1) {
            if (!busOn_ || !displayOn_ || !chargerHigh_) {
                // The beeps are judged only when all three steps were seen, since without the
                // charger edge chargerHighAt_ has no meaning for this start-up.
                violation(t.time, std::string("start-up: display reset with") + (busOn_ ? "" : " the 5 V bus off") +
                                      (displayOn_ ? "" : " the display rail off") +
                                      (chargerHigh_ ? "" : " the charger not on high current"));
            } else if (beeperFalls_ < kStartUpBeepFalls || t.time < chargerHighAt_ + kStartUpBeepsLength) {
                violation(t.time, "start-up: the three beeps did not sound in full (" + std::to_string(beeperFalls_) +
                                      " beeper falls in " +
                                      std::to_string((t.time - chargerHighAt_) / vb::milliseconds(1)) + " ms)");
            }
        } else {
            secondResetAt_ = t.time;
        }
        return;
    }
    if (m.form == Form::Rest) {
        violation(t.time, "a third display reset");
    }
}

void InvariantChecker::command(const vb::Transfer& t, const FormMatch& m)
{
    if (expectRedraw_) {
        expectRedraw_ = false;
        if (m.form != Form::GraphClear && m.form != Form::GraphTransfer) {
            violation(t.time, "the time text changed outside a minute step and no graph redraw followed");
        }
    }
    switch (m.form) {
    case Form::BatteryValue:
        if (pacing_ == CyclePacing::ClosedWindows) {
            // Never more cycles than seconds since the display reset.
            if (t.time < secondResetAt_ + cyclesStarted_ * kCycleMinimum) {
                violation(t.time, "measurement cycle " + std::to_string(cyclesStarted_ + 1) +
                                      " sooner than that many seconds after the display reset");
            }
        } else {
            if (firstCycleSeen_ && t.time < lastCycleStart_ + kCycleMinimum) {
                violation(t.time, "a measurement cycle less than 99 ticks after the last one");
            }
            if (!firstCycleSeen_ && t.time < secondResetAt_ + kCycleMinimum) {
                violation(t.time, "the first measurement cycle less than 99 ticks after the display reset");
            }
        }
        awakeDeadline(t.time);
        cyclesStarted_++;
        firstCycleSeen_ = true;
        lastCycleStart_ = t.time;
        phase_ = Phase::Running;
        break;
    case Form::TimeText: {
        // Time of day counts the cycles since start-up; this text belongs to
        // the cycle that has not sent its graph point yet.
        uint64_t second = cycles_ + 1;
        long expected = long((second / 60) % (24 * 60));
        if (m.value != expected) {
            violation(t.time, "time text " + hhmm(m.value) + " in cycle " + std::to_string(second) +
                                  " after start-up (expected " + hhmm(expected) + ")");
        }
        bool minuteStep = second % 60 == 0 && !timeTextThisCycle_;
        if (!minuteStep) {
            expectRedraw_ = true;
        }
        timeTextThisCycle_ = true;
        break;
    }
    case Form::GraphPoint:
        cycles_++;
        cyclesChecked_++;
        timeTextThisCycle_ = false;
        break;
    case Form::GraphTransfer:
        rawExpected_ = m.value;
        break;
    default:
        break;
    }
}

void InvariantChecker::transfer(const vb::Transfer& t, const BoardCounters& c)
{
    observe(c);
    transfersChecked_++;
    if (t.time < lastTransferTime_) {
        violation(t.time, "a transfer dated before the one before it (" + formatMilliseconds(lastTransferTime_) + " ms)");
    }
    lastTransferTime_ = t.time;
    if (t.raw) {
        if (rawExpected_ == 0) {
            violation(t.time, "raw bytes without an announcing addt");
        } else if (long(t.bytes.size()) != rawExpected_) {
            violation(t.time, "addt announced " + std::to_string(rawExpected_) + " bytes, " +
                                  std::to_string(t.bytes.size()) + " followed");
        }
        rawExpected_ = 0;
        return;
    }
    // The missing raw bytes are reported, and the command is then still matched and checked as
    // usual.
    if (rawExpected_ != 0) {
        violation(t.time, "a command where the addt's raw bytes belong");
        rawExpected_ = 0;
    }
    FormMatch m = matchCommand(t.bytes);
    // A malformed command leaves the phase, the cycle count and a pending redraw as they were.
    if (!m.ok) {
        violation(t.time, m.problem + ": '" + printable(t.bytes) + "'");
        return;
    }
    if (phase_ == Phase::Asleep || phase_ == Phase::Unknown) {
        violation(t.time, "a command while in standby: '" + t.bytes + "'");
        return;
    }
    if (phase_ == Phase::StartingUp && resets_ < 2) {
        startUpCommand(t, m);
        // True only for the reset that completes the pair, so each start-up is counted once.
        if (resets_ == 2 && m.form == Form::Rest) {
            startUpsChecked_++;
        }
        return;
    }
    if (m.form == Form::Rest) {
        violation(t.time, "a display reset outside the start-up");
        return;
    }
    command(t, m);
}
