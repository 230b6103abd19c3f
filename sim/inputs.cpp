/*
 * Turns the simulator's textual inputs into values: lists of window counts, pulse times, charger
 * states and timed events. Both file readers go line by line, strip comments and blanks, and pass
 * on "path:line" so that a message points at its place. Bad input ends in a ParseError rather than
 * a partial result. Pulse times and events are returned in the order of the file, without sorting.
 */
#include "sim/inputs.h"

#include <fstream>
#include <sstream>

#include "sim/durations.h"
#include "sim/parse_error.h"

// Expands a list of counts in which COUNT*TIMES repeats a count: "5,3*4" gives 5, 3, 3, 3, 3.
std::vector<uint32_t> parseWindowCounts(const std::string& list)
{
    const std::string what = "--window-counts";
    std::vector<uint32_t> counts;
    std::stringstream items(list);
    std::string item;
    // Far more windows than any run needs, but bounded memory.
    const uint64_t maxWindows = 100000000;
    while (std::getline(items, item, ',')) {
        size_t star = item.find('*');
        // Without a star, find() gives npos and substr() takes the whole item.
        uint64_t count = parseUnsigned(item.substr(0, star), UINT32_MAX, what);
        uint64_t repeat = star == std::string::npos ? 1 : parseUnsigned(item.substr(star + 1), maxWindows, what);
        if (repeat == 0) {
            throw ParseError(what + ": '" + item + "' repeats a count 0 times");
        }
        if (count > vb::maxWindowCount()) {
            throw ParseError(what + ": " + std::to_string(count) + " pulses do not fit one counting window (at most " +
                             std::to_string(vb::maxWindowCount()) + ")");
        }
        // Checked before inserting, so a large repeat is refused before memory is taken for it.
        // Both numbers are at most maxWindows, so the sum cannot overflow.
        if (counts.size() + repeat > maxWindows) {
            throw ParseError(what + ": more than " + std::to_string(maxWindows) + " windows");
        }
        counts.insert(counts.end(), repeat, static_cast<uint32_t>(count));
    }
    // getline() yields no item for an empty list or after a final comma, so the loop does not
    // notice these.
    if (list.empty() || list.back() == ',') {
        throw ParseError(what + ": '" + list + "' has an empty entry");
    }
    return counts;
}

static std::ifstream openInput(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        throw ParseError(path + ": cannot be read");
    }
    return in;
}

static std::string trimmed(const std::string& line)
{
    // The carriage return is among the blanks, so files with Windows line ends read the same.
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

std::vector<vb::Cycles> readPulseFile(const std::string& path)
{
    std::ifstream in = openInput(path);
    std::vector<vb::Cycles> times;
    std::string line;
    // Skipped lines are counted too, so the number in a message is the one an editor shows.
    for (int number = 1; std::getline(in, line); number++) {
        std::string text = trimmed(line);
        // A comment takes a whole line here; a '#' after a time is handed to parseSeconds() with
        // it.
        if (text.empty() || text[0] == '#') {
            continue;
        }
        times.push_back(parseSeconds(text, path + ":" + std::to_string(number)));
    }
    return times;
}

// Shared by the charger event and other callers, with `what` naming the place in the message. The
// match is exact, so "CHG" is refused.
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
    throw ParseError(what + ": '" + text + "' is not a charger state (nochg, chg or end)");
}

static vb::Key parseKey(const std::string& text, const std::string& what)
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
    throw ParseError(what + ": '" + text + "' is not a key (power, menu, up, down or select)");
}

static void expectArguments(const std::vector<std::string>& words, size_t count, const std::string& what,
                            const std::string& usage)
{
    // The count includes the time and the event's name, so "TIME wake" has 2 words.
    if (words.size() != count) {
        throw ParseError(what + ": expected '" + usage + "'");
    }
}

// Reads one event already split into words. There must be at least one word, which
// readEventsFile() ensures by skipping empty lines. Just the fields belonging to the event's kind
// are filled in.
static Event parseEventLine(const std::vector<std::string>& words, const std::string& what)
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
        // Keys joined by '+' are pressed together: "up+down" gives two keys for one press.
        while (std::getline(keys, key, '+')) {
            e.keys.push_back(parseKey(key, what));
        }
        // getline() drops the empty piece after a final '+', so "up+" would otherwise pass as
        // "up".
        if (e.keys.empty() || words[2].back() == '+') {
            throw ParseError(what + ": '" + words[2] + "' is not a list of keys");
        }
        e.duration = parseDuration(words[3], "ms,s,m,h", what + ": duration");
        // The duration parser lets 0 through, but a press of no length would have its release at
        // the same instant.
        if (e.duration == 0) {
            throw ParseError(what + ": a press must last longer than 0");
        }
    } else if (name == "switch") {
        expectArguments(words, 3, what, "TIME switch on|off");
        if (words[2] != "on" && words[2] != "off") {
            throw ParseError(what + ": '" + words[2] + "' is not on or off");
        }
        e.kind = Event::Kind::Switch;
        e.on = words[2] == "on";
    } else if (name == "wake") {
        expectArguments(words, 2, what, "TIME wake");
        e.kind = Event::Kind::Wake;
    } else if (name == "battery") {
        expectArguments(words, 3, what, "TIME battery MV");
        e.kind = Event::Kind::Battery;
        // The limit is the largest uint16_t, so the cast loses nothing.
        e.millivolts = static_cast<uint16_t>(parseUnsigned(words[2], 65535, what + ": battery"));
    } else if (name == "charger") {
        expectArguments(words, 3, what, "TIME charger nochg|chg|end");
        e.kind = Event::Kind::Charger;
        e.charger = parseCharger(words[2], what);
    } else if (name == "dose-rate" || name == "cps") {
        expectArguments(words, 3, what, "TIME " + name + " VALUE");
        e.kind = Event::Kind::Rate;
        double value = parseNumber(words[2], what + ": " + name);
        // Both names end up as counts per second; a dose rate is scaled by the counts that one
        // microsievert per hour gives.
        e.rate = name == "cps" ? value : value * kCountsPerMicrosievertPerHour;
    } else {
        throw ParseError(what + ": '" + name + "' is not an event (press, switch, wake, battery, charger, dose-rate, cps)");
    }
    return e;
}

std::vector<Event> readEventsFile(const std::string& path)
{
    std::ifstream in = openInput(path);
    std::vector<Event> events;
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        // Unlike in a pulse file, a '#' anywhere starts a comment. Without one, find() gives npos
        // and the whole line is kept.
        std::string text = trimmed(line.substr(0, line.find('#')));
        if (text.empty()) {
            continue;
        }
        std::stringstream split(text);
        std::vector<std::string> words;
        // Splits at runs of white space, so columns may be aligned freely, but a key list such as
        // "up+down" must contain no spaces.
        for (std::string w; split >> w;) {
            words.push_back(w);
        }
        events.push_back(parseEventLine(words, path + ":" + std::to_string(number)));
    }
    return events;
}
