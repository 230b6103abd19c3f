/*
 * Plays a scenario on the virtual board and hands what happens to the invariant checker, each time
 * with the board's counters read at that moment. The player schedules one event at a time: playing
 * it applies the input and schedules the next. The run resets and sets up the board, picks the
 * event source, installs the listeners, and runs to the end time. Faults not yet reported go to
 * the checker before its finish, and the listeners are removed last.
 */
#include "longrun/long_run.h"

#include <algorithm>
#include <memory>

#include "longrun/scenario_generator.h"
#include "sim/outputs/log_format.h"
#include "sim/scenario/input_ranges.h"

namespace {

constexpr double kBackgroundDoseRate = 0.12;
// How often the board's counters are looked at between other observations.
constexpr vb::Cycles kSampleInterval = vb::milliseconds(100);

BoardCounters counters()
{
    return {vb::now(), vb::powerOns(), vb::standbyEntries(), vb::pulsesEmitted(), vb::pulsesCounted()};
}

struct Player {
    InvariantChecker& checker;
    std::unique_ptr<ScenarioGenerator> generator;
    std::unique_ptr<EventsFile> file;  // read as the run goes when in time order
    std::vector<Event> listed;         // otherwise sorted here
    size_t nextListed = 0;
    FILE* eventsOut;
    uint64_t played = 0;

    // Tries the generator, then the open file, then the sorted list. False ends the chain, because
    // scheduleNext then leaves nothing pending.
    bool nextEvent(Event& e)
    {
        if (generator) {
            return generator->next(e);
        }
        if (file) {
            return file->next(e);
        }
        if (nextListed == listed.size()) {
            return false;
        }
        e = listed[nextListed++];
        return true;
    }

    // One event pending at a time, so that a week of them takes no memory.
    void scheduleNext()
    {
        Event e;
        if (!nextEvent(e)) {
            return;
        }
        // Written when scheduled, not when played, so an event from a file timed after the run's
        // end still gets its line.
        if (eventsOut) {
            fprintf(eventsOut, "%s\n", formatEvent(e).c_str());
        }
        // The event is copied because the local is gone when the action runs; the player itself
        // must outlive vb::run().
        vb::at(e.time, [this, e] {
            play(e);
            scheduleNext();
        });
    }

    void play(const Event& e)
    {
        played++;
        switch (e.kind) {
        case Event::Kind::Press:
            for (vb::Key k : e.keys) vb::setKey(k, true);
            // The release is scheduled apart from the next event, so presses can overlap: one at
            // 1.000 s for 450 ms lets go at 1.450 s even if another began at 1.200 s.
            vb::at(e.time + e.duration, [keys = e.keys] {
                for (vb::Key k : keys) vb::setKey(k, false);
            });
            break;
        case Event::Kind::Switch:
            vb::setPowerSwitch(e.on);
            break;
        case Event::Kind::Wake:
            vb::wakeUp();
            checker.wakeUp(counters());
            break;
        case Event::Kind::Battery:
            vb::setBatteryMillivolts(e.millivolts);
            break;
        case Event::Kind::Charger:
            vb::setCharger(e.charger);
            break;
        case Event::Kind::Rate:
            vb::changePulseRate(e.rate);
            break;
        }
    }
};

}  // namespace

LongRunResult runLongRun(const LongRun& run, InvariantChecker& checker)
{
    vb::reset();
    vb::recordEdges(false);
    vb::keepTransfers(false);
    vb::keepWire(false);
    vb::setPulseRate(kBackgroundDoseRate * kCountsPerMicrosievertPerHour, run.seed);

    Player player{checker, nullptr, nullptr, {}, 0, run.eventsOut};
    if (run.eventsFile.empty()) {
        player.generator = std::make_unique<ScenarioGenerator>(run.seed, run.duration);
    } else {
        player.file = std::make_unique<EventsFile>(run.eventsFile);
        if (!player.file->inTimeOrder()) {
            // Events at the same time keep the file's order.
            player.listed = readEventsFile(run.eventsFile);
            std::stable_sort(player.listed.begin(), player.listed.end(),
                             [](const Event& a, const Event& b) { return a.time < b.time; });
            // nextEvent asks the file before the list, so the file must go for the sorted events
            // to be played.
            player.file.reset();
        }
    }
    player.scheduleNext();

    // Index of the first fault not yet passed on, so each is reported once. Its time is that of
    // the look, which can be later than the fault itself.
    size_t faultsSeen = 0;
    auto newFaults = [&] {
        for (; faultsSeen < vb::faults().size(); faultsSeen++) {
            checker.boardFault(vb::now(), vb::faults()[faultsSeen]);
        }
    };
    std::string line;
    vb::onTransfer([&](const vb::Transfer& t) {
        if (run.log) {
            formatLogLine(t, line);
            fwrite(line.data(), 1, line.size(), run.log);
        }
        checker.transfer(t, counters());
    });
    vb::onPinChange([&](const vb::Edge& e) {
        // Beeper changes are dropped here, before the counters are read, once the checker has no
        // more use for them.
        if (e.port != 'B' || e.pin != 3 || checker.followsBeeper()) {
            checker.pinChange(e, counters());
        }
    });
    vb::onProgress(kSampleInterval, [&](vb::Cycles) {
        newFaults();
        checker.sample(counters());
    });
    vb::stopAt(run.duration);
    vb::run();
    // Picks up faults raised since the last progress call.
    newFaults();
    checker.finish(counters());
    // The listeners hold references into this frame.
    vb::onTransfer(nullptr);
    vb::onPinChange(nullptr);
    vb::onProgress(vb::seconds(1), nullptr);
    return {player.played, vb::pulsesEmitted(), vb::pulsesCounted()};
}
