/*
 * Reads the simulator's scripted inputs: window counts, pulse times and timed events. For events,
 * readEvent splits a line from a LineReader into words and parseEventLine makes an Event of them,
 * whether the caller wants a whole vector or one event at a time. EventsFile reads its file twice:
 * the constructor checks the events and records their count, hash and rates, then next hands them
 * out again and compares the second reading with the first. Malformed or out-of-range input ends
 * in a ParseError.
 */
#include "sim/scenario/inputs.h"

#include <string.h>

#include <sstream>

#include "sim/scenario/durations.h"
#include "sim/scenario/input_ranges.h"
#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"

// An entry is COUNT or COUNT*REPEAT: 100,250*3 gives the runs {100, 1} and {250, 3}, four windows
// in all. Repeats stay folded, so a long repeat costs no more memory than a single window.
std::vector<vb::WindowRun> parseWindowCounts(const std::string& list)
{
    const std::string what = "--window-counts";
    // The loop stops at the end of the text and would not see an empty entry after a last comma;
    // one in the middle fails in parseUnsigned.
    if (list.empty() || list.back() == ',') {
        throw ParseError(what + ": " + quoted(list) + " has an empty entry");
    }
    std::vector<vb::WindowRun> runs;
    uint64_t windows = 0;
    for (size_t start = 0; start < list.size();) {
        size_t end = std::min(list.find(',', start), list.size());
        std::string item = list.substr(start, end - start);
        start = end + 1;
        size_t star = item.find('*');
        uint64_t count = parseUnsigned(item.substr(0, star), UINT32_MAX, what);
        uint64_t repeat = star == std::string::npos ? 1 : parseUnsigned(item.substr(star + 1), UINT64_MAX, what);
        if (repeat == 0) {
            throw ParseError(what + ": " + quoted(item) + " repeats a count 0 times");
        }
        if (count > vb::maxWindowCount()) {
            throw ParseError(what + ": " + std::to_string(count) + " pulses do not fit one counting window (at most " +
                             std::to_string(vb::maxWindowCount()) + ")");
        }
        // Compared by subtraction because windows + repeat could wrap around for a repeat near
        // UINT64_MAX. windows never exceeds kMaxWindows, so the difference can't wrap.
        if (repeat > kMaxWindows - windows) {
            throw ParseError(what + ": more than " + std::to_string(kMaxWindows) + " windows");
        }
        windows += repeat;
        runs.push_back({static_cast<uint32_t>(count), repeat});
    }
    return runs;
}

namespace {

vb::Key parseKey(const std::string& text, const std::string& what)
{
    static const struct {
        const char* name;
        vb::Key key;
    } names[] = {{"power", vb::Key::Power}, {"menu", vb::Key::Menu}, {"up", vb::Key::Up},
                 {"down", vb::Key::Down},   {"select", vb::Key::Select}};
    for (const auto& n : names) {
        if (text == n.name) {
            return n.key;
        }
    }
    throw ParseError(what + ": " + quoted(text) + " is not a key (power, menu, up, down or select)");
}

// count includes the time and the event name, so it is 2 for TIME wake.
void expectArguments(const std::vector<std::string>& words, size_t count, const std::string& what,
                     const std::string& usage)
{
    if (words.size() != count) {
        throw ParseError(what + ": expected '" + usage + "'");
    }
}

// words must hold at least one entry, which readEvent ensures. The time is parsed first, so a bad
// time is reported before a missing or unknown event.
Event parseEventLine(const std::vector<std::string>& words, const std::string& what)
{
    Event e;
    e.time = parseDuration(words[0], "ms,s,m,h", what + ": time");
    if (words.size() < 2) {
        throw ParseError(what + ": an event must follow the time");
    }
    const std::string& name = words[1];
    if (name == "press") {
        expectArguments(words, 4, what, "TIME press KEY[+KEY...] DURATION");
        e.kind = Event::Kind::Press;
        std::stringstream keys(words[2]);
        std::string key;
        while (std::getline(keys, key, '+')) {
            e.keys.push_back(parseKey(key, what));
        }
        // getline yields no empty piece after a last +, so menu+ would pass as menu without this
        // test; an empty piece elsewhere is refused by parseKey.
        if (e.keys.empty() || words[2].back() == '+') {
            throw ParseError(what + ": " + quoted(words[2]) + " is not a list of keys");
        }
        e.duration = parseDuration(words[3], "ms,s,m,h", what + ": duration");
        if (e.duration == 0) {
            throw ParseError(what + ": a press must last longer than 0");
        }
    } else if (name == "switch") {
        expectArguments(words, 3, what, "TIME switch on|off");
        if (words[2] != "on" && words[2] != "off") {
            throw ParseError(what + ": " + quoted(words[2]) + " is not on or off");
        }
        e.kind = Event::Kind::Switch;
        e.on = words[2] == "on";
    } else if (name == "wake") {
        expectArguments(words, 2, what, "TIME wake");
        e.kind = Event::Kind::Wake;
    } else if (name == "battery") {
        expectArguments(words, 3, what, "TIME battery MV");
        e.kind = Event::Kind::Battery;
        e.millivolts = parseBatteryMillivolts(words[2], what + ": battery");
    } else if (name == "charger") {
        expectArguments(words, 3, what, "TIME charger nochg|chg|end");
        e.kind = Event::Kind::Charger;
        e.charger = parseCharger(words[2], what);
    } else if (name == "dose-rate") {
        expectArguments(words, 3, what, "TIME dose-rate USV_PER_H");
        e.kind = Event::Kind::Rate;
        // Dose rates become counts per second here, 0.12 uSv/h giving 15.072, so both rate events
        // share one kind and one unit.
        e.rate = parseNumber(words[2], kMaxDoseRate, "uSv/h", what + ": dose-rate") * kCountsPerMicrosievertPerHour;
    } else if (name == "cps") {
        expectArguments(words, 3, what, "TIME cps RATE");
        e.kind = Event::Kind::Rate;
        e.rate = parseNumber(words[2], kMaxCountRate, "per second", what + ": cps");
    } else {
        throw ParseError(what + ": " + quoted(name) +
                         " is not an event (press, switch, wake, battery, charger, dose-rate, cps)");
    }
    return e;
}

}  // namespace

// Times keep the order of the file, with no check that they rise. A # opens a comment only as the
// first character of the trimmed line; after a time it makes parseSeconds refuse the text.
static std::vector<vb::Cycles> pulsesOf(LineReader& lines)
{
    std::vector<vb::Cycles> times;
    for (std::string line; lines.next(line);) {
        std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        // Tested before the push, so exactly kMaxListedPulses are accepted; blank and comment
        // lines don't count.
        if (times.size() == kMaxListedPulses) {
            throw ParseError(lines.where() + ": more than " + std::to_string(kMaxListedPulses) + " pulses");
        }
        times.push_back(parseSeconds(text, lines.where()));
    }
    return times;
}

std::vector<vb::Cycles> parsePulses(std::istream& in, const std::string& name)
{
    LineReader lines(in, name);
    return pulsesOf(lines);
}

std::vector<vb::Cycles> readPulseFile(const std::string& path, const std::string& option)
{
    InputFile file(path, option);
    return pulsesOf(file.lines());
}

uint16_t parseBatteryMillivolts(const std::string& text, const std::string& what)
{
    // Digits beyond any voltage are above the range too, not a parse error.
    size_t first = text.find_first_not_of('0');
    bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    // More than five digits, leading zeros aside, is surely over the limit, and skipping
    // parseUnsigned avoids its message about a 64-bit limit. 0004668 has four digits that count
    // and is accepted.
    bool huge = digits && first != std::string::npos && text.size() - first > 5;
    uint64_t value = huge ? UINT64_MAX : parseUnsigned(text, UINT64_MAX, what);
    if (value > kMaxBatteryMillivolts) {
        throw ParseError(what + ": " + quoted(text) + " is above " + std::to_string(kMaxBatteryMillivolts) +
                         " mV (the converter's full scale)");
    }
    return static_cast<uint16_t>(value);
}

vb::Charger parseCharger(const std::string& text, const std::string& what)
{
    if (text == "nochg") {
        return vb::Charger::NotCharging;
    }
    if (text == "chg") {
        return vb::Charger::Charging;
    }
    if (text == "end") {
        return vb::Charger::Finished;
    }
    throw ParseError(what + ": " + quoted(text) + " is not a charger state (nochg, chg or end)");
}

// event is written only when true is returned; blank and comment-only lines are passed over.
bool readEvent(LineReader& lines, Event& event)
{
    for (std::string line; lines.next(line);) {
        std::vector<std::string> words;
        const char* space = " \t\r\v\f";
        // Unlike in a pulse file, a # ends the line anywhere, even inside a word: 5s wake#x gives
        // the words 5s and wake.
        size_t end = std::min(line.find('#'), line.size());
        for (size_t at = line.find_first_not_of(space); at < end;) {
            size_t stop = std::min(line.find_first_of(space, at), end);
            words.push_back(line.substr(at, stop - at));
            at = line.find_first_not_of(space, stop);
        }
        if (!words.empty()) {
            event = parseEventLine(words, lines.where());
            return true;
        }
    }
    return false;
}

std::vector<Event> parseEvents(std::istream& in, const std::string& name)
{
    LineReader lines(in, name);
    std::vector<Event> events;
    for (Event e; readEvent(lines, e);) {
        events.push_back(e);
    }
    return events;
}

std::vector<Event> readEventsFile(const std::string& path, const std::string& option)
{
    InputFile file(path, option);
    std::vector<Event> events;
    for (Event e; readEvent(file.lines(), e);) {
        events.push_back(e);
    }
    return events;
}

// Folds an event into a running hash (FNV-1a over its fields), so that a
// second reading can tell whether it read the events the first one checked.
static uint64_t hashEvent(uint64_t h, const Event& e)
{
    auto mix = [&h](uint64_t v) {
        for (int i = 0; i < 8; i++, v >>= 8) {
            h = (h ^ (v & 0xFF)) * 0x100000001B3ull;
        }
    };
    mix(uint64_t(e.kind));
    mix(e.time);
    mix(e.duration);
    uint64_t keys = 0;
    // Adding 1 makes a key of value 0 count too: one such key gives 1, two give 9. The order of
    // the keys matters as well.
    for (vb::Key k : e.keys) keys = keys * 8 + uint64_t(k) + 1;
    mix(keys);
    mix(e.on);
    mix(e.millivolts);
    mix(uint64_t(e.charger));
    uint64_t rate;
    // The bits of the double are hashed, since converting it to an integer would drop the
    // fraction.
    memcpy(&rate, &e.rate, sizeof rate);
    mix(rate);
    return h;
}

// Both readings must start from this value, or an unchanged file would compare as changed.
constexpr uint64_t kHashStart = 0xCBF29CE484222325ull;

// Position, count and hash must go back together, or next would refuse an unchanged file.
void EventsFile::rewind()
{
    file_.rewind();
    readEvents_ = 0;
    readHash_ = kHashStart;
}

bool EventsFile::next(Event& event)
{
    bool more = readEvent(file_.lines(), event);
    if (more) {
        readEvents_++;
        readHash_ = hashEvent(readHash_, event);
    }
    // An extra event is refused as soon as it is read. A shortfall or an altered event shows only
    // at the end, when count and hash are final, so events returned before that may differ from
    // the checked ones.
    bool changed = more ? readEvents_ > checkedEvents_ : (readEvents_ < checkedEvents_ || readHash_ != checkedHash_);
    if (changed) {
        throw ParseError(file_.lines().where() + ": not the " + std::to_string(checkedEvents_) +
                         " events checked before the run");
    }
    return more;
}

EventsFile::EventsFile(const std::string& path, const std::string& option) : file_(path, option)
{
    vb::Cycles last = 0;
    checkedHash_ = kHashStart;
    for (Event e; readEvent(file_.lines(), e);) {
        checkedEvents_++;
        checkedHash_ = hashEvent(checkedHash_, e);
        // Equal times count as in order. After one step back the flag stays false, as with 1 s, 5
        // s, 3 s, 8 s, but the file is still accepted here.
        inTimeOrder_ = inTimeOrder_ && e.time >= last;
        last = e.time;
        if (e.kind == Event::Kind::Rate) {
            hasRateEvents_ = true;
            highestRate_ = std::max(highestRate_, e.rate);
        }
    }
    // Lets next start at the first event right after construction.
    rewind();
}
