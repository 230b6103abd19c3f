/*
 * Turns each expectation into callbacks in a queue ordered by time: one for an instant check, an
 * opening and a closing for a window. Pin and probe reports first run the callbacks due strictly
 * before their own time and only then change the state, so that a check sees its own moment.
 * Events decide open windows as they come, and closing decides the rest. Link bytes and transfers
 * run no checks, they only feed the pins and the display's queue. runEnded() comes last and leaves
 * each check held, failed or counted as undecided.
 */
#include "sim/expect/expect_checker.h"

#include <algorithm>
#include <stdexcept>

#include "sim/expect/expect_screen.h"
#include "sim/outputs/log_format.h"
#include "sim/scenario/printable.h"

namespace {

std::string ms(vb::Cycles t)
{
    return formatMilliseconds(t) + " ms";
}

}  // namespace

ExpectChecker::ExpectChecker(std::vector<Expectation> expectations, bool chargerStatusHigh, Reporter report,
                             std::function<bool()> stopAsked)
    : report_(std::move(report)),
      stopAsked_(std::move(stopAsked)),
      pins_(chargerStatusHigh),
      beeper_([this](vb::Cycles t) { soundHeard(Expectation::Kind::Beep, t); },
              [this](vb::Cycles t) { soundHeard(Expectation::Kind::Click, t); })
{
    for (Expectation& e : expectations) {
        checks_.push_back({std::move(e)});
    }
    // The callbacks capture an index into checks_, which is complete by now and does not grow
    // again. Entries with equal keys run in the order of insertion, so even a window of zero
    // length opens before it closes.
    for (size_t i = 0; i < checks_.size(); i++) {
        const Expectation& e = checks_[i].e;
        if (e.instant) {
            // The key is when the entry may run, the inner time is the moment it judges; for an
            // instant check they are the same.
            due_.insert({e.time, {e.time, [this, i] { checkInstant(i); }}});
        } else {
            vb::Cycles end = e.time + e.window;
            due_.insert({e.time, {e.time, [this, i] { open(i); }}});
            // A tone begun by the window's end shows it is one by then; a
            // change of the beeper pin is known as a click a little later.
            vb::Cycles settled = end;
            // Eight halves of at most 2 ms make 16 ms, and kKnownWithin is nine, 18 ms. A window
            // from 100 ms lasting 50 ms ends at 150 ms, but is closed at 166 ms for a beep and at
            // 168 ms for a click, still judged as of 150 ms.
            if (e.kind == Expectation::Kind::Beep) settled += BeeperSounds::kToneHalves * BeeperSounds::kToneHalfMax;
            if (e.kind == Expectation::Kind::Click) settled += BeeperSounds::kKnownWithin;
            due_.insert({settled, {end, [this, i] { close(i); }}});
        }
    }
}

// ------------------------------------------------------------ the display

void ExpectChecker::displayUpTo(vb::Cycles t)
{
    // The display has taken the item in before this is called. displayChanged() runs after bytes
    // and rail changes too, since any of them can alter a text or the alarm box.
    shown_.upTo(t, [this](vb::Cycles at, const std::string* command) {
        if (command) commandShown(at, *command);
        displayChanged(at);
    });
}

// There is no settleBefore() here: the byte is reported ahead of the time the display has it, so
// its start says nothing about what is already settled.
void ExpectChecker::wireByte(vb::Cycles start, uint8_t byte)
{
    if (due_.empty() || stopping_) return;  // every check decided: nothing more to follow
    pins_.linkByte(start, byte);
    shown_.byteSent(start, byte);
}

void ExpectChecker::transfer(const vb::Transfer& t)
{
    if (due_.empty() || stopping_) return;  // every check decided: nothing more to follow
    shown_.commandSent(t);
}

bool ExpectChecker::stopping()
{
    // The answer sticks: once a stop was asked, stopAsked_ is not called again.
    if (!stopping_ && stopAsked_()) stopping_ = true;
    return stopping_;
}

void ExpectChecker::commandShown(vb::Cycles t, const std::string& command)
{
    for (size_t i : open_) {
        if (stopping()) return;
        Check& c = checks_[i];
        // A decided check stays in open_ until close() takes it out, so a verdict inside this loop
        // does not disturb the iteration.
        if (c.state != State::Open) continue;
        bool seen = false;
        if (c.e.kind == Expectation::Kind::Command) {
            // Counted whether it matches or not; close() uses it to tell "no command" from "none
            // matched".
            c.commandsSeen++;
            seen = c.e.pattern->foundIn(command);
        } else if (c.e.kind == Expectation::Kind::AlarmDrawn) {
            // Drawing counts only on a display that has started, while a Command check above looks
            // at what was sent whatever the display's state.
            seen = shown_.display().started() && ExpectDisplay::drawsAlarm(command);
        }
        if (!seen) continue;
        if (!c.e.absent) {
            held(c);
        } else if (c.e.kind == Expectation::Kind::Command) {
            failed(c, t, quoted(command, 80) + " at " + ms(t));
        } else {
            failed(c, t, "\"Alarm\" drawn at " + ms(t));
        }
    }
}

bool ExpectChecker::textShown(const Check& c) const
{
    std::optional<std::string> text = shown_.display().text(c.e.object);
    if (!shown_.display().started() || !text) return false;
    // A pattern may match anywhere in the text, a plain text must equal the whole of it.
    return c.e.pattern ? c.e.pattern->foundIn(*text) : *text == c.e.text;
}

std::string ExpectChecker::textSeen(const Check& c) const
{
    // Asked in this order so that the message names the first thing in the way: no power, then
    // starting up, then an object that is not on the page.
    if (!shown_.display().powered()) return "the display unpowered";
    if (!shown_.display().started()) return "the display starting up";
    std::optional<std::string> text = shown_.display().text(c.e.object);
    if (!text) return c.e.object + " not on page " + std::to_string(shown_.display().page());
    return c.e.object + " showing " + quoted(*text, 80);
}

void ExpectChecker::displayChanged(vb::Cycles t)
{
    for (size_t i : open_) {
        if (stopping()) return;
        Check& c = checks_[i];
        if (c.state != State::Open) continue;
        if (c.e.kind == Expectation::Kind::Text && textShown(c)) {
            held(c);
        } else if (c.e.kind == Expectation::Kind::Alarm && shown_.alarmShown()) {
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
    if (due_.empty() || stopping_) return;  // every check decided: nothing more to follow
    // Whatever was due earlier must be checked before this edge alters the pins, the rail or the
    // sounds.
    settleBefore(e.time);
    displayUpTo(e.time);
    pins_.pinChanged(e);
    if (e.port == 'A' && e.pin == 8) {
        shown_.railChanged(e.time, e.level == 1);
        // The rail change was only queued by the line above; this second call delivers it at once,
        // after everything the display had due up to the same instant.
        displayUpTo(e.time);
    } else if (e.port == 'B' && e.pin == 3) {
        beeper_.changed(e.time, e.level == 1);
    }
}

void ExpectChecker::probed(vb::Cycles t, vb::Probe probe, bool level)
{
    if (due_.empty() || stopping_) return;  // every check decided: nothing more to follow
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

void ExpectChecker::soundHeard(Expectation::Kind kind, vb::Cycles t)
{
    for (size_t i : open_) {
        Check& c = checks_[i];
        if (c.state != State::Open || c.e.kind != kind) continue;
        // `t` lies in the past: a beep is heard after its eighth half, with the time of its first
        // change. So the sound's own time is compared, not the time of the report, and both ends
        // of the window count. A tone already going when the window opens can still be seen, as it
        // is reported again at its further changes.
        if (t < c.e.time || t > c.e.time + c.e.window) continue;
        if (c.e.absent) {
            failed(c, t, std::string(kind == Expectation::Kind::Beep ? "a beep" : "a click") + " at " + ms(t));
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

void ExpectChecker::failed(Check& c, vb::Cycles at, const std::string& seen)
{
    // Only the first verdict counts: callers pass checks that are still undecided, so each check
    // adds at most one to failures_ and one line to the report.
    c.state = State::Failed;
    failures_++;
    report_(c.e.where + ": at " + ms(at) + ": expected " + c.e.said + "; seen " + seen);
}

void ExpectChecker::open(size_t index)
{
    if (ended_) return;
    Check& c = checks_[index];
    // Brought up to date while the check is still Waiting, so a command the display has at the
    // very start of the window is not counted in it; one at the very end is, through close().
    displayUpTo(c.e.time);
    c.state = State::Open;
    open_.push_back(index);
    // What is already true at the opening decides the window at once. Commands, drawings and
    // sounds are events without a lasting state, so they have nothing to look at here.
    switch (c.e.kind) {
    case Expectation::Kind::Text:
        if (textShown(c)) held(c);
        break;
    case Expectation::Kind::Alarm:
        if (shown_.alarmShown()) {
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
    displayUpTo(end);
    // A last change with only quiet after it is still undecided in beeper_; this makes it a click.
    // It must come before the index leaves open_, or soundHeard() would not find this check. The
    // entry runs only after kKnownWithin has passed, or at the run's end.
    if (c.e.kind == Expectation::Kind::Click) beeper_.quietUntil(end + BeeperSounds::kKnownWithin);
    open_.erase(std::remove(open_.begin(), open_.end(), index), open_.end());
    if (c.state != State::Open) return;
    // Nothing forbidden was seen up to the end, which is what a "no" window asks for.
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
    case Expectation::Kind::Click: failed(c, end, "no click"); break;
    case Expectation::Kind::Alarm: failed(c, end, "no \"Alarm\" in the alarm box"); break;
    case Expectation::Kind::AlarmDrawn: failed(c, end, "no \"Alarm\" drawn"); break;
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
        if (shown_.display().started() && shown_.display().page() == c.e.page) {
            held(c);
        } else {
            failed(c, t, !shown_.display().powered()   ? "the display unpowered"
                         : !shown_.display().started() ? "the display starting up"
                                               : "page " + std::to_string(shown_.display().page()));
        }
        break;
    case Expectation::Kind::Pin: {
        char level = pins_.levelAt(c.e.wire, t);
        // A wire at 'z' equals neither '1' nor '0', so it fails both for high and for low.
        if (level == (c.e.high ? '1' : '0')) {
            held(c);
        } else {
            failed(c, t,
                   std::string(vcdWireName(c.e.wire)) +
                       (level == 'z' ? " not driven (z), neither high nor low" : level == '1' ? " high" : " low"));
        }
        break;
    }
    case Expectation::Kind::Screen: {
        const ReferencePicture& reference = *c.e.reference;
        uint64_t differing = differingPixels(shown_.display().screen(), reference);
        // The tolerance is inclusive: with a tolerance of 5, five differing pixels pass and six
        // fail.
        if (differing <= c.e.tolerance) {
            held(c);
            break;
        }
        // One difference for each picture, its first failure's: however many
        // lines name it, it is written once.
        std::string written;
        // The key is the picture's address, so lines share an entry when they hold the same
        // ReferencePicture object.
        auto first = laterFailures_.find(&reference);
        if (first != laterFailures_.end()) {
            written = first->second;
        } else {
            try {
                writeDifference(pictureOf(shown_.display().screen()), reference);
                written = "; the difference is in " + printable(reference.differencePath);
                laterFailures_[&reference] = "; the difference at this picture's first failure, " + c.e.where +
                                             ", is in " + printable(reference.differencePath);
            } catch (const std::runtime_error& e) {
                // A difference that cannot be written does not end the run: the reason is added to
                // the failure, and later failures of this picture repeat it without trying again.
                written = "; " + std::string(e.what());
                laterFailures_[&reference] = written;
            }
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
    // Strictly before: an entry due exactly at `t` stays, because more reports of the same instant
    // may follow. It runs at the first report that is later.
    while (!due_.empty() && due_.begin()->first < t && !stopping()) {
        Due d = std::move(due_.begin()->second);
        due_.erase(due_.begin());
        d.check();
    }
}

void ExpectChecker::runEnded(vb::Cycles t)
{
    // What falls due by the run's last instant is checked as usual, unless
    // the run was stopped.
    while (!due_.empty() && !stopping()) {
        Due d = std::move(due_.begin()->second);
        due_.erase(due_.begin());
        // Here the moment judged counts, not the key. If the run ends at 155 ms, a beep window
        // that ended at 150 ms is closed although its key is 166 ms; one that ends at 160 ms is
        // dropped and fails below.
        if (d.at <= t) d.check();
    }
    // An empty queue also makes later byte, transfer, pin and probe reports return at once.
    due_.clear();
    // What the display still has due by the end can decide windows that reach past it, so this
    // comes before the loop that fails them.
    if (!stopping_) displayUpTo(t);
    for (Check& c : checks_) {
        // After a stop these checks are neither passed nor failed; they are counted and told in
        // one line.
        if (stopping_ && (c.state == State::Waiting || c.state == State::Open)) {
            undecided_++;
        } else if (c.state == State::Waiting || c.state == State::Open) {
            // Its window reaching past the run's end: it was not checked whole.
            std::string what = c.state == State::Waiting
                                   ? "before its time"
                                   : "before its window's end at " + ms(c.e.time + c.e.window);
            failed(c, t, "the run ended at " + ms(t) + ", " + what);
        }
    }
    open_.clear();
    ended_ = true;
    if (undecided_ > 0) {
        report_(std::to_string(undecided_) + " expectation" + (undecided_ == 1 ? "" : "s") +
                " not decided: the run was stopped at " + ms(t));
    }
}
