#include "longrun/scenario_generator.h"

#include <math.h>
#include <stdio.h>

#include <stdlib.h>

namespace {

const char* const kKeyNames[] = {"power", "menu", "up", "down", "select"};

std::string timeText(vb::Cycles t)
{
    uint64_t ms = t / vb::milliseconds(1);
    char text[32];
    snprintf(text, sizeof text, "%llu.%03llus", (unsigned long long)(ms / 1000), (unsigned long long)(ms % 1000));
    return text;
}

Event eventAt(vb::Cycles time, Event::Kind kind)
{
    Event e;
    e.time = time;
    e.kind = kind;
    return e;
}

}  // namespace

ScenarioGenerator::ScenarioGenerator(uint64_t seed, vb::Cycles end) : state_(seed), end_(end) {}

// splitmix64: the same numbers on every machine and library.
double ScenarioGenerator::uniform()
{
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return double(z >> 11) * 0x1.0p-53;
}

double ScenarioGenerator::between(double lo, double hi)
{
    return lo + (hi - lo) * uniform();
}

vb::Cycles ScenarioGenerator::gapMs(double meanSeconds)
{
    double seconds = -meanSeconds * log(1.0 - uniform());
    return vb::milliseconds(1 + uint64_t(seconds * 1000.0));
}

void ScenarioGenerator::push(const Event& event)
{
    queue_[queued_++] = event;
}

// One activity: a few lines, each at its own time from time_ on.
void ScenarioGenerator::plan()
{
    queued_ = taken_ = 0;
    Event on = eventAt(0, Event::Kind::Switch);
    on.on = true;
    if (switchOff_ || maybeAsleep_) {
        // Off for seconds to hours (minutes as a rule); the switch goes on around the wake-up,
        // sometimes only after it (the device wakes, finds the switch off and
        // goes back to standby).
        time_ += uniform() < 0.85 ? gapMs(180) : gapMs(3600);
        bool wakeFirst = switchOff_ && uniform() < 0.2;
        if (switchOff_ && !wakeFirst) {
            on.time = time_;
            push(on);
            time_ += gapMs(2);
        }
        push(eventAt(time_, Event::Kind::Wake));
        if (wakeFirst) {
            time_ += gapMs(5);
            on.time = time_;
            push(on);
            time_ += gapMs(3);
            push(eventAt(time_, Event::Kind::Wake));
        }
        switchOff_ = maybeAsleep_ = false;
        return;
    }
    time_ += gapMs(90);
    // Now and then a spell of hours, past a day at times, with no switching
    // off: the time of day runs past its hour and day wraps.
    if (time_ >= stayOnUntil_ && uniform() < 0.004) {
        stayOnUntil_ = time_ + vb::seconds(uint64_t(between(2, 30) * 3600));
    }
    bool stayOn = time_ < stayOnUntil_;
    double kind = uniform();
    if (kind < 0.40) {
        // A session on the keys: taps, short presses, holds that repeat,
        // long holds, and two keys at once.
        int presses = 1 + int(uniform() * 8);
        for (int i = 0; i < presses; i++) {
            Event press = eventAt(time_, Event::Kind::Press);
            press.keys.push_back(static_cast<vb::Key>(int(uniform() * 5)));
            if (uniform() < 0.08) {
                press.keys.push_back(static_cast<vb::Key>(int(uniform() * 5)));
            }
            double length = uniform();
            double ms = length < 0.15 ? between(5, 60)        // may fall between two key scans
                        : length < 0.75 ? between(60, 450)    // one action
                        : length < 0.93 ? between(700, 1900)  // past the hold bound: repeats
                        : stayOn        ? between(1900, 2000)
                                        : between(2100, 4000);  // long: the power key goes to standby
            press.duration = vb::milliseconds(uint64_t(ms));
            push(press);
            for (vb::Key k : press.keys) {
                maybeAsleep_ = maybeAsleep_ || (k == vb::Key::Power && ms > 2000);
            }
            time_ += press.duration + gapMs(1.5);
        }
    } else if (kind < 0.70) {
        // Log-uniform over three decades, to the three decimals the file
        // gives it.
        char text[32];
        snprintf(text, sizeof text, "%.3f", 0.05 * pow(1000.0, uniform()));
        Event rate = eventAt(time_, Event::Kind::Rate);
        rate.rate = strtod(text, nullptr) * kCountsPerMicrosievertPerHour;
        push(rate);
    } else if (kind < 0.80) {
        Event battery = eventAt(time_, Event::Kind::Battery);
        // A cell's working range as a rule, now and then anything the input
        // takes.
        double top = kMaxBatteryMillivolts + 1;
        battery.millivolts = static_cast<uint16_t>(uniform() < 0.9 ? between(2800, 4500) : between(0, top));
        push(battery);
    } else if (kind < 0.90) {
        Event charger = eventAt(time_, Event::Kind::Charger);
        charger.charger = static_cast<vb::Charger>(int(uniform() * 3));
        push(charger);
    } else if (kind < 0.94 && !stayOn) {
        Event off = eventAt(time_, Event::Kind::Switch);
        off.on = false;
        push(off);
        switchOff_ = true;
    } else {
        // A wake-up while awake changes nothing.
        push(eventAt(time_, Event::Kind::Wake));
    }
}

bool ScenarioGenerator::next(Event& event)
{
    if (taken_ == queued_) {
        plan();
    }
    if (queue_[taken_].time >= end_) {
        taken_ = queued_ = 0;
        time_ = end_;
        return false;
    }
    event = queue_[taken_++];
    return true;
}

std::string formatEvent(const Event& e)
{
    std::string line = timeText(e.time);
    char text[64];
    switch (e.kind) {
    case Event::Kind::Press: {
        line += " press ";
        for (size_t i = 0; i < e.keys.size(); i++) {
            line += (i ? "+" : "") + std::string(kKeyNames[static_cast<int>(e.keys[i])]);
        }
        snprintf(text, sizeof text, " %llums", (unsigned long long)(e.duration / vb::milliseconds(1)));
        return line + text;
    }
    case Event::Kind::Switch:
        return line + (e.on ? " switch on" : " switch off");
    case Event::Kind::Wake:
        return line + " wake";
    case Event::Kind::Battery:
        return line + " battery " + std::to_string(e.millivolts);
    case Event::Kind::Charger: {
        static const char* const states[] = {"nochg", "chg", "end"};
        return line + " charger " + states[static_cast<int>(e.charger)];
    }
    case Event::Kind::Rate:
        snprintf(text, sizeof text, " dose-rate %.3f", e.rate / kCountsPerMicrosievertPerHour);
        return line + text;
    }
    return line;
}
