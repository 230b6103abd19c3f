/*
 * Judges a run's expectations while the run goes on. The constructor files one dated check for an
 * instant expectation, and an opening and a closing one for a window. Reports from the device move
 * time forward: pin changes and probes, but for the pulse line's rise, first settle what fell due
 * before them. Display bytes and commands come early, so they wait in a queue that displayUpTo()
 * replays before the display is judged. While a window is open, changes of the display, beeper and
 * standby decide its check as they happen. runEnded() comes last and fails what was not checked
 * whole.
 */
#include "sim/expect_checker.h"

#include <algorithm>
#include <stdexcept>

#include "sim/expect_screen.h"
#include "sim/log_format.h"
#include "sim/printable.h"
#include "sim/vcd_trace.h"

namespace {

// A byte is the display's once its stop bit is over: ten bit times after
// its start.
constexpr vb::Cycles kByteCycles = 10 * VcdTrace::kBitCycles;

std::string ms(vb::Cycles t)
{
    return formatMilliseconds(t) + " ms";
}

// The text of an xstr, and the box it is drawn in ("x,y,w,h"); false for
// any other command.
bool xstrOf(const std::string& command, std::string& box, std::string& text)
{
    const std::string head = "xstr ";
    if (command.compare(0, head.size(), head) != 0) return false;
    // The text runs from the first quote to the last, so quotes inside it are kept. A command with
    // a single quote is refused.
    size_t firstQuote = command.find('"'), lastQuote = command.rfind('"');
    if (firstQuote == std::string::npos || lastQuote == firstQuote) return false;
    text = command.substr(firstQuote + 1, lastQuote - firstQuote - 1);
    size_t comma = head.size();
    // Finds the fourth comma, the one after the height: "xstr 10,20,100,30,1" gives the box
    // "10,20,100,30". With fewer commas the box is the whole rest of the command.
    for (int i = 0; i < 4 && comma != std::string::npos; i++) comma = command.find(',', comma + 1);
    box = command.substr(head.size(), comma == std::string::npos ? std::string::npos : comma - head.size());
    return true;
}

}  // namespace

ExpectChecker::ExpectChecker(std::vector<Expectation> expectations, bool chargerStatusHigh, Reporter report)
    : report_(std::move(report)), pins_(chargerStatusHigh)
{
    for (Expectation& e : expectations) {
        checks_.push_back({std::move(e)});
    }
    // The filed checks refer to their Check by its index and hold `this`, so checks_ must keep its
    // order and this object its address once they are filed.
    for (size_t i = 0; i < checks_.size(); i++) {
        const Expectation& e = checks_[i].e;
        if (e.instant) {
            due_.insert({e.time, {e.time, [this, i] { checkInstant(i); }}});
        } else {
            vb::Cycles end = e.time + e.window;
            due_.insert({e.time, {e.time, [this, i] { open(i); }}});
            // A tone begun by the window's end shows it is one by then.
            vb::Cycles settled = e.kind == Expectation::Kind::Beep ? end + kToneHalves * kToneHalfMax : end;
            // Filed under the settled time but dated with the window's end. settleBefore() goes by
            // the first, so a late tone can still be recognised; runEnded() goes by the second, so
            // a window that ended within the run is judged.
            due_.insert({settled, {end, [this, i] { close(i); }}});
        }
    }
}

// ------------------------------------------------------------ the display

void ExpectChecker::queue(DisplayItem item)
{
    // In time order; items of the same time keep the order they came in.
    auto later = std::upper_bound(ahead_.begin(), ahead_.end(), item.time,
                                  [](vb::Cycles t, const DisplayItem& i) { return t < i.time; });
    ahead_.insert(later, std::move(item));
}

// Replays the waiting items up to and including `t`, each at its own time, then brings the display
// to `t` even if nothing was waiting. Checks call this before they look at the display.
void ExpectChecker::displayUpTo(vb::Cycles t)
{
    while (!ahead_.empty() && ahead_.front().time <= t) {
        DisplayItem item = std::move(ahead_.front());
        ahead_.pop_front();
        display_.advanceTo(item.time);
        switch (item.kind) {
        case DisplayItem::Kind::Byte: display_.receive(item.time, item.byte); break;
        case DisplayItem::Kind::Rail:
            display_.setPower(item.time, item.on);
            // What was on the screen goes with the power, so an alarm has to be drawn again to
            // count as shown.
            if (!item.on) alarmShown_ = false;
            break;
        case DisplayItem::Kind::Command: commandShown(item.time, item.command); break;
        }
        // The open checks are looked at after each item, so a text that appears and vanishes again
        // between two reports still counts.
        displayChanged(item.time);
    }
    display_.advanceTo(t);
}

// Bytes and commands are reported ahead of the time the display has them
// (and a byte may be reported before its start): they wait in time order
// for a report of the device's present, or a check, to reach them.
void ExpectChecker::wireByte(vb::Cycles start, uint8_t byte)
{
    // The pins get the byte from its start bit on, the display only when it is complete.
    pins_.linkByte(start, byte);
    lastByteStart_ = start;
    DisplayItem item(DisplayItem::Kind::Byte, start + kByteCycles);
    item.byte = byte;
    queue(std::move(item));
}

void ExpectChecker::transfer(const vb::Transfer& t)
{
    // Reported with its last byte, which the display has a byte's time on.
    std::string line = formatLogLine(t);
    size_t space = line.find(' ');
    // The later of the two times is taken, so a command is not shown before the last byte reported
    // has ended.
    DisplayItem item(DisplayItem::Kind::Command, std::max(lastByteStart_, t.time) + kByteCycles);
    // Drops the log line's first word and its last character: "T abc\n" has size 6 and its space
    // at 1, which leaves the 3 characters "abc".
    item.command = line.substr(space + 1, line.size() - space - 2);
    queue(std::move(item));
}

// Follows whether the alarm is on the screen, then offers the command to the open command checks.
// The alarm's box is learnt from the command that draws "Alarm"; another text in that same box
// ends the alarm, while a text in a different box leaves it.
void ExpectChecker::commandShown(vb::Cycles t, const std::string& command)
{
    std::string box, text;
    if (xstrOf(command, box, text)) {
        if (text == "Alarm") {
            alarmShown_ = true;
            alarmBox_ = box;
        } else if (box == alarmBox_) {
            alarmShown_ = false;
        }
    } else if (command.compare(0, 5, "page ") == 0) {
        alarmShown_ = false;  // a page drawn anew
    }
    // A verdict changes only the check's state. Decided checks stay in open_ until close() takes
    // them out, so the list does not change during this walk and the state has to be tested.
    for (size_t i : open_) {
        Check& c = checks_[i];
        if (c.e.kind != Expectation::Kind::Command || c.state != State::Open) continue;
        c.commandsSeen++;
        if (c.e.pattern->foundIn(command)) {
            // A match settles both kinds at once: it fails a command expected to be absent and
            // fulfils one expected to come.
            if (c.e.absent) {
                failed(c, t, quoted(command, 80) + " at " + ms(t));
            } else {
                held(c);
            }
        }
    }
}

bool ExpectChecker::textShown(const Check& c) const
{
    std::optional<std::string> text = display_.text(c.e.object);
    return display_.started() && text && *text == c.e.text;
}

// Names the first cause that applies, from no power through starting up and a missing object to a
// wrong text, so the report tells why the text was not there.
std::string ExpectChecker::textSeen(const Check& c) const
{
    if (!display_.powered()) return "the display unpowered";
    if (!display_.started()) return "the display starting up";
    std::optional<std::string> text = display_.text(c.e.object);
    if (!text) return c.e.object + " not on page " + std::to_string(display_.page());
    return c.e.object + " showing " + quoted(*text, 80);
}

void ExpectChecker::displayChanged(vb::Cycles t)
{
    for (size_t i : open_) {
        Check& c = checks_[i];
        if (c.state != State::Open) continue;
        // Seeing the text once within the window is enough; it need not stay until the end.
        if (c.e.kind == Expectation::Kind::Text && textShown(c)) {
            held(c);
        } else if (c.e.kind == Expectation::Kind::Alarm && alarmShown_) {
            if (c.e.absent) {
                failed(c, t, "\"Alarm\" shown at " + ms(t));
            } else {
                held(c);
            }
        }
    }
}

// ------------------------------------------------------------ pins

void ExpectChecker::pinChanged(const vb::Edge& e)
{
    // Checks due before this edge must see the levels and the display from before it, so they run
    // first. A check due at exactly this time waits and sees the edge.
    settleBefore(e.time);
    displayUpTo(e.time);
    pins_.pinChanged(e);
    if (e.port == 'A' && e.pin == 8) {
        DisplayItem rail(DisplayItem::Kind::Rail, e.time);
        // A pin not driven counts as off, as a low one does.
        rail.on = e.level == 1;
        queue(rail);
        displayUpTo(e.time);
    } else if (e.port == 'B' && e.pin == 3) {
        beeperChanged(e.time, e.level == 1);
    }
}

void ExpectChecker::probed(vb::Cycles t, vb::Probe probe, bool level)
{
    // The pulse line's rise is reported ahead of its time.
    if (probe != vb::Probe::PulseLine || !level) settleBefore(t);
    pins_.probed(t, probe, level);
    if (probe != vb::Probe::Standby) return;
    displayUpTo(t);
    standby_ = level;
    for (size_t i : open_) {
        Check& c = checks_[i];
        if (c.state == State::Open && c.e.kind == Expectation::Kind::Standby && standby_) held(c);
    }
}

// Recognises a tone by the spacing of its edges: kToneHalves half periods in a row, each from
// kToneHalfMin to kToneHalfMax long. One spacing outside that range starts the count anew.
void ExpectChecker::beeperChanged(vb::Cycles t, bool high)
{
    // A level reported again is no edge and must not split a half period in two.
    if (high == beeperHigh_) return;
    beeperHigh_ = high;
    vb::Cycles half = t - beeperEdge_;
    vb::Cycles previous = beeperEdge_;
    beeperEdge_ = t;
    if (half < kToneHalfMin || half > kToneHalfMax) {
        toneHalves_ = 0;
        return;
    }
    // The first fitting half began at the edge before this one, and that is where the tone starts.
    if (toneHalves_ == 0) toneStart_ = previous;
    toneHalves_++;
    if (toneHalves_ == kToneHalves) {
        beepSeen(toneStart_);
    } else if (toneHalves_ > kToneHalves) {
        // Each further half is reported by its own start, so a tone that began before a window
        // opened is still noticed inside it.
        beepSeen(previous);  // a tone going on
    }
}

void ExpectChecker::beepSeen(vb::Cycles t)
{
    for (size_t i : open_) {
        Check& c = checks_[i];
        if (c.state != State::Open || c.e.kind != Expectation::Kind::Beep) continue;
        // The time given is where the tone or half began, which lies before the present. It can
        // fall before the window, or after its end because closing waits for the tone to settle.
        if (t < c.e.time || t > c.e.time + c.e.window) continue;
        if (c.e.absent) {
            failed(c, t, "a beep at " + ms(t));
        } else {
            held(c);
        }
    }
}

// ------------------------------------------------------------ verdicts

void ExpectChecker::held(Check& c)
{
    c.state = State::Held;
}

// `at` is when the expectation was decided, and `seen` says what was there instead. The changed
// state keeps later events from reporting the check again.
void ExpectChecker::failed(Check& c, vb::Cycles at, const std::string& seen)
{
    c.state = State::Failed;
    failures_++;
    report_(c.e.where + ": at " + ms(at) + ": expected " + c.e.said + "; seen " + seen);
}

void ExpectChecker::open(size_t index)
{
    if (ended_) return;
    Check& c = checks_[index];
    // The display must stand at the window's start before the check joins open_; otherwise changes
    // from before the window would count for it.
    displayUpTo(c.e.time);
    c.state = State::Open;
    open_.push_back(index);
    // A text, an alarm or standby may already be there and would then bring no further change, so
    // it is looked for now. Commands and beeps are events and can only be waited for.
    switch (c.e.kind) {
    case Expectation::Kind::Text:
        if (textShown(c)) held(c);
        break;
    case Expectation::Kind::Alarm:
        if (alarmShown_) {
            if (c.e.absent) {
                failed(c, c.e.time, "\"Alarm\" already shown");
            } else {
                held(c);
            }
        }
        break;
    case Expectation::Kind::Standby:
        if (standby_) held(c);
        break;
    default: break;
    }
}

void ExpectChecker::close(size_t index)
{
    if (ended_) return;
    Check& c = checks_[index];
    vb::Cycles end = c.e.time + c.e.window;
    // Runs before the check leaves open_, so what the display gets at the window's last instant
    // still counts.
    displayUpTo(end);
    open_.erase(std::remove(open_.begin(), open_.end(), index), open_.end());
    if (c.state != State::Open) return;
    // Nothing failed it during the window, so the absence is confirmed.
    if (c.e.absent) {
        held(c);
        return;
    }
    switch (c.e.kind) {
    case Expectation::Kind::Text: failed(c, end, textSeen(c)); break;
    case Expectation::Kind::Command:
        failed(c, end, c.commandsSeen ? "none of the " + std::to_string(c.commandsSeen) + " commands in it matched"
                                      : "no command in it");
        break;
    case Expectation::Kind::Beep: failed(c, end, "no beep"); break;
    case Expectation::Kind::Alarm: failed(c, end, "no \"Alarm\" in the alarm box"); break;
    case Expectation::Kind::Standby: failed(c, end, "no standby"); break;
    default: break;
    }
}

void ExpectChecker::checkInstant(size_t index)
{
    if (ended_) return;
    Check& c = checks_[index];
    vb::Cycles t = c.e.time;
    displayUpTo(t);
    switch (c.e.kind) {
    case Expectation::Kind::Text:
        if (textShown(c)) {
            held(c);
        } else {
            failed(c, t, textSeen(c));
        }
        break;
    case Expectation::Kind::Page:
        if (display_.started() && display_.page() == c.e.page) {
            held(c);
        } else {
            failed(c, t, !display_.powered()   ? "the display unpowered"
                         : !display_.started() ? "the display starting up"
                                               : "page " + std::to_string(display_.page()));
        }
        break;
    case Expectation::Kind::Pin: {
        char level = pins_.levelAt(c.e.wire, t);
        // A pin not driven is 'z', which matches neither level, so it fails whether high or low
        // was expected.
        if (level == (c.e.high ? '1' : '0')) {
            held(c);
        } else {
            failed(c, t, std::string(vcdWireName(c.e.wire)) + (level == 'z' ? " not driven" : level == '1' ? " high" : " low"));
        }
        break;
    }
    case Expectation::Kind::Screen: {
        Picture seen = pictureOf(display_.screen());
        uint64_t differing = differingPixels(seen, *c.e.reference);
        // The tolerance is a number of pixels and is itself allowed: with 10, ten differing pixels
        // hold and eleven fail.
        if (differing <= c.e.tolerance) {
            held(c);
            break;
        }
        std::string diff = differencePath(c.e.picture);
        std::string written;
        // Trouble writing the picture must not hide the mismatch, so its reason is added to the
        // report and the check still fails.
        try {
            writeDifference(diff, seen, *c.e.reference);
            written = "; the difference is in " + printable(diff);
        } catch (const std::runtime_error& e) {
            written = "; " + std::string(e.what());
        }
        failed(c, t, std::to_string(differing) + " pixels differ (tolerance " + std::to_string(c.e.tolerance) + ")" +
                         written);
        break;
    }
    default: break;
    }
}

void ExpectChecker::settleBefore(vb::Cycles t)
{
    // Strictly earlier: more may yet be reported for the instant `t` itself.
    while (!due_.empty() && due_.begin()->first < t) {
        Due d = std::move(due_.begin()->second);
        due_.erase(due_.begin());
        d.check();
    }
}

void ExpectChecker::runEnded(vb::Cycles t)
{
    // What falls due by the run's last instant is checked as usual.
    while (!due_.empty()) {
        Due d = std::move(due_.begin()->second);
        due_.erase(due_.begin());
        // Compares the date, not the time filed under. Checks dated later are dropped unrun, and
        // the loop below fails them as still waiting or open.
        if (d.at <= t) d.check();
    }
    displayUpTo(t);
    for (Check& c : checks_) {
        // This fails expected absences too, since the unseen rest of the window might have broken
        // them.
        if (c.state == State::Waiting || c.state == State::Open) {
            // Its window reaching past the run's end: it was not checked whole.
            std::string what = c.state == State::Waiting
                                   ? "before its time"
                                   : "before its window's end at " + ms(c.e.time + c.e.window);
            failed(c, t, "the run ended at " + ms(t) + ", " + what);
        }
    }
    open_.clear();
    ended_ = true;
}
