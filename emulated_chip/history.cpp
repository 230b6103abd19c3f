// The run's history: snapshots of the whole board, taken at the run loop's
// boundaries while a debugger that goes back is attached, and the count of
// outputs that keeps replayed ground quiet.
#include "emulated_chip/history.h"

#include <stdio.h>
#include <string.h>

#include <deque>
#include <map>
#include <stdexcept>

#include "emulated_chip/core_internal.h"
#include "emulated_chip/state.h"

namespace emu {

namespace {

// A snapshot each 20,000 instructions run for the first time (about 0.4 s
// of device time on average, a few ms while the display is drawn), at most
// 2,000 of them: the oldest go first. Replayed ground keeps its own every
// 100 instructions, the last 500, so that a run of steps back each replays
// a hundred or two instructions rather than a whole interval.
constexpr uint64_t kInterval = 20000;
constexpr size_t kMostKept = 2000;
constexpr uint64_t kReplayInterval = 100;
constexpr size_t kMostReplayKept = 500;

struct Snapshot {
    State state{};
    CoreRun core{};
    uc_context* cpu = nullptr;
    std::vector<uint8_t> ram;
    DebugFlags flags{};
    bool replayed = false;  // taken while replaying
    Snapshot() = default;
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot()
    {
        if (cpu) {
            uc_context_free(cpu);
        }
    }
};

bool keeping = false;
std::map<Time, Snapshot> snapshots;  // by device time
size_t replayedKept = 0;
std::deque<Time> replayedOrder;  // the replayed snapshots' times, oldest taken first
Time furthest = 0;          // the furthest point the run has reached
uint64_t outputsFurthest = 0;  // the outputs given up to there
Time restoredAt = 0;

double milliseconds(Time t) { return double(t) / double(kUnitsPerSecond) * 1000.0; }

void take(const DebugFlags& flags, bool replayed)
{
    Time t = timeNow();
    auto [it, fresh] = snapshots.try_emplace(t);
    if (!fresh) {
        return;
    }
    Snapshot& s = it->second;
    s.state = *state;
    s.core = core;
    if (uc_context_alloc(core.uc, &s.cpu) != UC_ERR_OK || uc_context_save(core.uc, s.cpu) != UC_ERR_OK) {
        throw std::runtime_error("the engine could not keep the core's registers for a snapshot");
    }
    s.ram = core.ram;
    s.flags = flags;
    s.replayed = replayed;
    if (replayed) {
        replayedKept++;
        replayedOrder.push_back(t);
        while (replayedKept > kMostReplayKept) {
            auto oldest = snapshots.find(replayedOrder.front());
            replayedOrder.pop_front();
            if (oldest != snapshots.end() && oldest->second.replayed) {
                snapshots.erase(oldest);
                replayedKept--;
            }
        }
    }
    if (!replayed && snapshots.size() - replayedKept > kMostKept) {
        // The history's start moves on: what came before the new first
        // snapshot can no longer be reached.
        auto first = snapshots.begin();
        while (first->second.replayed) {
            first = snapshots.erase(first);
            replayedKept--;
        }
        snapshots.erase(first);
        while (!snapshots.empty() && snapshots.begin()->second.replayed) {
            snapshots.erase(snapshots.begin());
            replayedKept--;
        }
    }
}

// The one before `t`, or the regular one just after a replayed one: the
// listeners and the world's progress call stay those of the run.
void restore(Snapshot& s, DebugFlags& flags)
{
    Record& now = state->record;
    State back = s.state;
    back.record.transferListener = std::move(now.transferListener);
    back.record.byteListener = std::move(now.byteListener);
    back.record.pinListener = std::move(now.pinListener);
    back.record.probeListener = std::move(now.probeListener);
    back.world.progress = std::move(state->world.progress);
    back.skipDelay = state->skipDelay;
    back.skipPolls = state->skipPolls;
    *state = std::move(back);
    static_cast<CoreRun&>(core) = s.core;
    if (uc_context_restore(core.uc, s.cpu) != UC_ERR_OK) {
        throw std::runtime_error("the engine could not take back the core's registers from a snapshot");
    }
    memcpy(core.ram.data(), s.ram.data(), core.ram.size());
    flags = s.flags;
    restoredAt = timeNow();
}

}  // namespace

void historyKeep(bool on)
{
    historyForget();
    keeping = on;
}

bool historyKept() { return keeping; }

void historyForget()
{
    snapshots.clear();
    replayedKept = 0;
    replayedOrder.clear();
    furthest = timeNow();
    outputsFurthest = state->record.outputsGiven;
}

void historyAtBoundary(const DebugFlags& flags, bool replaying)
{
    if (!keeping) {
        return;
    }
    Time t = timeNow();
    if (replaying) {
        auto next = snapshots.lower_bound(t);
        if (next == snapshots.begin() ||
            state->instructions - std::prev(next)->second.state.instructions >= kReplayInterval) {
            take(flags, true);
        }
        return;
    }
    if (t < furthest) {
        return;  // ground the history has already
    }
    furthest = t;
    uint64_t last = 0;
    for (auto i = snapshots.rbegin(); i != snapshots.rend(); ++i) {
        if (!i->second.replayed) {
            last = i->second.state.instructions;
            break;
        }
    }
    if (snapshots.empty() || state->instructions - last >= kInterval) {
        take(flags, false);
    }
}

void historyReached(Time t)
{
    if (t > furthest) {
        furthest = t;
    }
}

bool historyInThePast() { return keeping && timeNow() < furthest; }

std::string historyWhereHeld()
{
    char line[200];
    snprintf(line, sizeof line, "held in the run's past at %.6f ms (the run has been as far as %.6f ms)",
             milliseconds(timeNow()), milliseconds(furthest));
    return line;
}

bool historyRestoreBefore(Time t, DebugFlags& flags, bool firstRun)
{
    for (auto next = snapshots.lower_bound(t); next != snapshots.begin();) {
        --next;
        if (!firstRun || !next->second.replayed) {
            restore(next->second, flags);
            return true;
        }
    }
    return false;
}

Time historyRestoredAt() { return restoredAt; }

bool outputIsNew()
{
    uint64_t n = ++state->record.outputsGiven;
    if (n <= outputsFurthest) {
        return false;
    }
    outputsFurthest = n;
    return true;
}

std::string historyFigures()
{
    if (!keeping) {
        return "no history kept in this run\n";
    }
    size_t bytes = 0;
    for (const auto& [t, s] : snapshots) {
        bytes += sizeof(Snapshot) + s.ram.size() + s.state.world.detector.listed.capacity() * sizeof(Time) +
                 s.state.world.actions.capacity() * sizeof(ScheduledAction) + s.core.active.capacity() * sizeof(Active);
        (void)t;
    }
    char line[500];
    double from = snapshots.empty() ? 0 : milliseconds(snapshots.begin()->first);
    int n = 0;
    if (historyInThePast()) {
        n = snprintf(line, sizeof line, "%s: changes to the chip are refused until it is there again\n",
                     historyWhereHeld().c_str());
    }
    snprintf(line + n, sizeof line - size_t(n),
             "%zu snapshots (%zu of replayed ground), %.1f KiB, %.1f KiB each; back to %.3f ms, "
             "one each %llu instructions\n",
             snapshots.size(), replayedKept, double(bytes) / 1024.0,
             snapshots.empty() ? 0.0 : double(bytes) / 1024.0 / double(snapshots.size()), from,
             static_cast<unsigned long long>(kInterval));
    return line;
}

}  // namespace emu
