#include "sim/run/run_forecast.h"

#include <math.h>

#include <algorithm>
#include <limits>

#include "sim/run/saturation.h"
#include "sim/scenario/input_ranges.h"

namespace {

constexpr double kNoTime = std::numeric_limits<double>::infinity();
// Measured on both backends: the switch found off at the next cycle's
// check, then the switch-off beeps (10 s off: Standby at 11.05 s); a
// wake-up with the switch off starts afresh and is back in 2.73 s; the
// power key held from T is in Standby at T + 2.35 s. Each a little long:
// a Standby foreseen too soon would pass an output too big.
constexpr double kSwitchOffToStandby = 1.2;
constexpr double kWakeWithSwitchOffToStandby = 2.9;
constexpr double kPowerHoldToStandby = 2.5;
// A shorter hold may end before the firmware counts 2 s of it.
constexpr double kPowerHoldLeast = 2.1;
// The first alarm's level: above it the alarm beeps.
constexpr double kAlarmCountRate = 0.3 * kCountsPerMicrosievertPerHour;

double seconds(vb::Cycles t)
{
    return double(t) / double(vb::kCoreHz);
}

class Foresight {
public:
    explicit Foresight(const Scenario& s) : s_(s), rate_(s.detector == Detector::Random ? s.rate : 0)
    {
        widthCycles_ = s.pulseWidth ? s.pulseWidth : vb::microseconds(25);
        width_ = seconds(widthCycles_);
        end_ = s.stopAt != vb::kNever ? seconds(s.stopAt) : kNoTime;
        cyclesLeft_ = s.stopAt == vb::kNever && s.cycles ? double(s.cycles) : kNoTime;
        if (s.detector == Detector::WindowCounts) {
            double windows = 0, pulses = 0;
            for (const vb::WindowRun& r : s.windowRuns) {
                windows += double(r.repeat);
                pulses += double(r.repeat) * r.count;
            }
            windowPulses_ = pulses;
            windowRate_ = windows > 0 ? pulses / windows : 0;
        }
        if (s.detector == Detector::ListedPulses) {
            listed_.reserve(s.pulses.size());
            for (vb::Cycles t : s.pulses) listed_.push_back(seconds(t));
            std::sort(listed_.begin(), listed_.end());
        }
    }

    void event(const Event& e)
    {
        double at = seconds(e.time);
        advanceTo(at);
        if (ended()) return;
        switch (e.kind) {
        case Event::Kind::Switch:
            switchOn_ = e.on;
            if (!e.on && awake_) {
                switchSleepAt_ = std::min(switchSleepAt_, at + kSwitchOffToStandby);
            } else if (e.on) {
                switchSleepAt_ = kNoTime;  // on again before the check: no Standby
            }
            break;
        case Event::Kind::Press:
            if (awake_ && e.keys.size() == 1 && e.keys[0] == vb::Key::Power && seconds(e.duration) >= kPowerHoldLeast) {
                keySleepAt_ = std::min(keySleepAt_, at + kPowerHoldToStandby);
            }
            break;
        case Event::Kind::Wake:
            if (!awake_) {
                awake_ = true;
                if (!switchOn_) switchSleepAt_ = at + kWakeWithSwitchOffToStandby;
            }
            break;
        case Event::Kind::Rate: rate_ = e.rate; break;
        default: break;
        }
    }

    RunForecast finish()
    {
        if (end_ == kNoTime && cyclesLeft_ == kNoTime) {
            return {};  // runs until stopped
        }
        // With no event left, a device asleep sleeps on: a run of cycles
        // ends there, a run of a length goes on to it.
        advanceTo(kNoTime);
        f_.seconds = std::isfinite(end_) ? end_ : t_;
        return f_;
    }

private:
    bool ended() const { return t_ >= end_; }

    void advanceTo(double to)
    {
        to = std::min(to, end_);
        while (t_ < to) {
            if (!awake_) {
                if (cyclesLeft_ != kNoTime && to == kNoTime) {
                    end_ = t_;  // asleep for good: the cycles are over
                    return;
                }
                skipListed(to);
                t_ = to;
                return;
            }
            double sleepAt = std::min(switchSleepAt_, keySleepAt_);
            double next = std::min({to, sleepAt, t_ + cyclesLeft_});
            awakeFor(next);
            if (cyclesLeft_ != kNoTime) {
                cyclesLeft_ -= next - t_;
                if (cyclesLeft_ <= 0) end_ = next;
            }
            t_ = next;
            if (t_ >= sleepAt) {
                awake_ = false;
                switchSleepAt_ = keySleepAt_ = kNoTime;
            }
            if (ended()) return;
        }
    }

    void awakeFor(double until)
    {
        double dt = until - t_;
        if (!std::isfinite(dt)) return;
        f_.awakeSeconds += dt;
        switch (s_.detector) {
        case Detector::Random: {
            double rate = rate_ > s_.silentAbove ? 0 : rate_;
            // A pulse starts a low only when none came within a width before it.
            f_.pulseEdges += dt * rate * exp(-rate * width_);
            f_.pulsesCounted += dt * rate * fractionCounted(rate, widthCycles_);
            if (rate > kAlarmCountRate) f_.alarmSeconds += dt;
            break;
        }
        case Detector::WindowCounts: {
            double pulses = std::min(dt * windowRate_, windowPulses_);
            windowPulses_ -= pulses;
            f_.pulseEdges += pulses;
            f_.pulsesCounted += pulses;
            if (windowRate_ > kAlarmCountRate) f_.alarmSeconds += dt;
            break;
        }
        case Detector::ListedPulses: {
            size_t from = nextListed_;
            skipListed(until);
            f_.pulseEdges += double(nextListed_ - from);
            f_.pulsesCounted += double(nextListed_ - from);
            break;
        }
        }
    }

    void skipListed(double until)
    {
        while (nextListed_ < listed_.size() && listed_[nextListed_] < until) nextListed_++;
    }

    const Scenario& s_;
    RunForecast f_;
    double t_ = 0, end_ = kNoTime, cyclesLeft_ = kNoTime;
    bool awake_ = true, switchOn_ = true;
    double switchSleepAt_ = kNoTime, keySleepAt_ = kNoTime;
    double rate_ = 0, width_ = 0;
    vb::Cycles widthCycles_ = 0;
    double windowRate_ = 0, windowPulses_ = 0;
    std::vector<double> listed_;
    size_t nextListed_ = 0;
};

}  // namespace

RunForecast forecastRun(const Scenario& s)
{
    Foresight foresight(s);
    if (s.events) {
        EventsFile& events = *s.events;
        events.rewind();
        if (events.inTimeOrder()) {
            for (Event e; events.next(e);) foresight.event(e);
        } else {
            // Scheduled whole at the start as it is: taken in time order here.
            std::vector<Event> all;
            for (Event e; events.next(e);) all.push_back(e);
            std::stable_sort(all.begin(), all.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
            for (const Event& e : all) foresight.event(e);
        }
        events.rewind();
    }
    return foresight.finish();
}
