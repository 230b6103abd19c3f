// The same scenarios on the virtual board and on the chip image: what the
// display receives, the beeper's edges and the standby entries must be the
// same; times may differ by the two cost models' disagreement, which is
// reported and bounded.
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "image_fixture.h"
#include "sim/scenario/inputs.h"
#include "sim/scenario/schedule.h"

namespace {

// Bound of the offset of any command's time between the two runs. The
// offset measures the virtual board's cost model against the image's
// instructions; docs/emulated-chip.md gives the figures. The virtual board
// charges nothing for the code between two board operations: the time the
// measurement's arithmetic takes in a cycle at 32 MHz (revision B's
// estimates, in software double) adds to it.
constexpr double kLargestOffsetMs = 40 + ORVANE_ESTIMATES_MS;

void report(const char* name, const Offsets& off)
{
    printf("%s: command time offset, image minus virtual board: largest %.3f ms, mean %.3f ms\n", name,
           off.largestMs, off.meanMs);
}

struct WindowCase {
    const char* name;
    const char* counts;  // as --window-counts takes them
    uint32_t cycles;
};

// Every alarm and its label, redraws on every rescale, the top of the scale
// ladder and values held there, and the fall back to background.
const WindowCase kWindowCases[] = {
    {"background, then each alarm level", "13*8,45*6,160*6,13*4,400*3", 27},
    {"up the scale ladder to its top and held there", "0*2,300*4,3000*4,12000*4,20000*4,30000*8,0*6", 32},
    {"a jump from nothing, the count-rate alarm alone", "0*6,30*3,0*3,30*2", 14},
};

TEST(Differential, ExactWindowCountsGiveTheSameDisplayBytesAndBeeps)
{
    for (const WindowCase& c : kWindowCases) {
        SCOPED_TRACE(c.name);
        auto setup = [&c](Device& d) {
            d.setWindowRuns(parseWindowCounts(c.counts));
            d.stopAfterCycles(c.cycles);
        };
        Outcome board = runOn(virtualBoard(), setup);
        Outcome chip = runOn(image(), setup);
        EXPECT_TRUE(board.faults.empty()) << board.faults.front();
        EXPECT_TRUE(chip.faults.empty()) << chip.faults.front();
        EXPECT_EQ(chip.cycles, c.cycles);
        EXPECT_EQ(contents(chip), contents(board));
        EXPECT_EQ(chip.beeps, board.beeps);
        EXPECT_EQ(chip.counted, board.counted);
        Offsets off = offsetsBetween(board, chip);
        report(c.name, off);
        EXPECT_LT(off.largestMs, kLargestOffsetMs);
    }
}

// With the crystal missing the core stays on the 2.097 MHz reset
// oscillator: the same bytes reach the display at the same baud rate, and
// the cycles at the same pace on both (what the pace is, is the
// measurement's own; it is about 15 times slower in revision A, whose tick
// slows down with the clock). A crystal that starts before the last of the
// clock set-up's 1280 polls gives the normal run. Both boards get the same
// crystal. The pulses are long here:
// at the slow clock a 25 us pulse that comes during the tick handler is gone
// before the pulse handler looks, on either board, but not at the same
// moments.
TEST(Differential, CrystalMissingOrLateGivesTheSameBytesAtItsOwnPace)
{
    struct Case {
        const char* name;
        emu::CrystalKind kind;
        uint32_t polls;
        bool slowClock;  // the core on the reset oscillator
    } cases[] = {
        {"crystal ok", emu::CrystalKind::Ok, 0, false},
        {"ready after 1279 polls", emu::CrystalKind::Late, 1279, false},
        {"not ready within 1280 polls", emu::CrystalKind::Late, 1280, true},
        {"missing", emu::CrystalKind::Missing, 0, true},
    };
    auto period = [](const Outcome& o) {
        std::vector<vb::Cycles> points;
        for (const vb::Transfer& t : o.transfers) {
            if (!t.raw && t.bytes.rfind("add 2,0,", 0) == 0) points.push_back(t.time);
        }
        if (points.size() < 2) {
            ADD_FAILURE() << "only " << points.size() << " measurement cycles";
            return 0.0;
        }
        return double(points.back() - points.front()) / double(points.size() - 1) / double(vb::kCoreHz);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto setup = [&c](Device& d) {
            emu::Crystal x;
            x.kind = c.kind;
            x.polls = c.polls;
            d.setCrystal(x);
            d.setPulseWidth(vb::milliseconds(1));
            d.setWindowRuns(parseWindowCounts("20*4,200*2"));
            d.stopAfterCycles(6);
        };
        Outcome board = runOn(virtualBoard(), setup);
        Outcome chip = runOn(image(), setup);
        EXPECT_TRUE(chip.faults.empty()) << chip.faults.front();
        EXPECT_EQ(contents(chip), contents(board));
        EXPECT_EQ(chip.beeps, board.beeps);
        // The arithmetic the virtual board does not charge makes each cycle
        // of the image longer by as much, 15.3 times more on the slow clock.
        double arithmeticS = (c.slowClock ? 15.3 : 1.0) * ORVANE_ESTIMATES_MS / 1000.0;
        EXPECT_NEAR(period(chip), period(board), 0.05 * period(board) + arithmeticS);
        // The two resets are seven bytes apart: 7.29 ms at 9600 baud, whatever the clock.
        ASSERT_GE(chip.transfers.size(), 2u);
        double resetGapMs = double(chip.transfers[1].time - chip.transfers[0].time) / 32000.0;
        EXPECT_NEAR(resetGapMs, 7 * 10 * 1000.0 / 9600, 0.2);
        Offsets off = offsetsBetween(board, chip);
        report(c.name, off);
        EXPECT_LT(off.largestMs, c.slowClock ? kLargestOffsetMs * 15.3 : kLargestOffsetMs);
    }
}

// The example session: menu, mute, screen off and on, switch off, wake-up.
TEST(Differential, TheExampleSessionGivesTheSameDisplayBytesBeepsAndStandby)
{
    std::vector<Event> events = readEventsFile(ORVANE_SESSION);
    auto setup = [&events](Device& d) {
        d.setWindowRuns(parseWindowCounts("0"));
        scheduleEvents(d, events);
        d.stopAt(vb::seconds(30));
    };
    Outcome board = runOn(virtualBoard(), setup);
    Outcome chip = runOn(image(), setup);
    EXPECT_TRUE(chip.faults.empty()) << chip.faults.front();
    EXPECT_EQ(contents(chip), contents(board));
    // No pulses here: every edge is a beep's.
    EXPECT_EQ(chip.beeperEdges, board.beeperEdges);
    // Three start-up beeps, the standby beep (the switch's three are muted),
    // three start-up beeps after the wake-up.
    EXPECT_EQ(chip.beeps, 7u);
    EXPECT_EQ(chip.beeps, board.beeps);
    EXPECT_EQ(chip.standbys, 1u);
    EXPECT_EQ(chip.standbys, board.standbys);
    EXPECT_EQ(chip.powerOns, board.powerOns);
    Offsets off = offsetsBetween(board, chip);
    report("example session", off);
    EXPECT_LT(off.largestMs, kLargestOffsetMs);
}

// The transfers of each cycle: up to and including its graph point.
std::vector<std::vector<vb::Transfer>> cyclesOf(const Outcome& o)
{
    std::vector<std::vector<vb::Transfer>> cycles(1);
    for (const vb::Transfer& t : o.transfers) {
        cycles.back().push_back(t);
        if (!t.raw && t.bytes.rfind("add 2,0,", 0) == 0) cycles.emplace_back();
    }
    return cycles;
}

// A command without its value: what it sets or draws where.
std::string form(const vb::Transfer& t)
{
    return t.raw ? "raw" : t.bytes.substr(0, t.bytes.find_first_of("=\""));
}

// The transfers of the cycles in which both runs sent the same forms, into
// `a` and `b`; how many cycles those are.
size_t alikeCycles(const Outcome& board, const Outcome& chip, Outcome& a, Outcome& b)
{
    auto x = cyclesOf(board), y = cyclesOf(chip);
    size_t alike = 0;
    for (size_t i = 0; i < std::min(x.size(), y.size()); i++) {
        bool same = x[i].size() == y[i].size() &&
                    std::equal(x[i].begin(), x[i].end(), y[i].begin(),
                               [](const vb::Transfer& p, const vb::Transfer& q) { return form(p) == form(q); });
        if (same && !x[i].empty()) {
            a.transfers.insert(a.transfers.end(), x[i].begin(), x[i].end());
            b.transfers.insert(b.transfers.end(), y[i].begin(), y[i].end());
            alike++;
        }
    }
    return alike;
}

double meanShownDoseRate(const Outcome& o)
{
    double sum = 0;
    int n = 0;
    for (const vb::Transfer& t : o.transfers) {
        if (!t.raw && t.bytes.rfind("mainVal.txt=\"", 0) == 0) {
            sum += atof(t.bytes.c_str() + 13);
            n++;
        }
    }
    return n ? sum / n : 0;
}

// An hour of random pulses at a rate that keeps both dose alarms on: the
// two timings put pulses into different windows, so only totals compare.
TEST(Differential, AnHourOfRandomPulsesAgreesWithinTolerance)
{
    auto setup = [](Device& d) {
        d.setPulseRate(400, 7);
        d.stopAt(vb::seconds(3600));
    };
    Outcome board = runOn(virtualBoard(), setup);
    Outcome chip = runOn(image(), setup);
    EXPECT_TRUE(chip.faults.empty()) << chip.faults.front();
    printf("an hour at 400/s: cycles %u / %u, pulses counted %llu / %llu of %llu / %llu, mean dose rate %.4f / %.4f\n",
           chip.cycles, board.cycles, (unsigned long long)chip.counted, (unsigned long long)board.counted,
           (unsigned long long)chip.emitted, (unsigned long long)board.emitted, meanShownDoseRate(chip),
           meanShownDoseRate(board));
    // The same seed: the same pulses reach the input.
    EXPECT_EQ(chip.emitted, board.emitted);
    // Cycles last a second plus the loop's latency, which the two models
    // charge differently; the dead time after each pulse likewise.
    EXPECT_NEAR(double(chip.cycles), double(board.cycles), 0.01 * board.cycles);
    EXPECT_NEAR(double(chip.counted), double(board.counted), 0.005 * board.counted);
    EXPECT_NEAR(meanShownDoseRate(chip), meanShownDoseRate(board), 0.01 * meanShownDoseRate(board));
    // Counts that differ may send different commands (a redraw in one run
    // only takes 0.4 s longer): times compare over the cycles that sent the
    // same commands but for their values.
    Outcome a, b;
    size_t alike = alikeCycles(board, chip, a, b);
    Offsets off = offsetsBetween(a, b);
    printf("an hour at 400/s: %zu of %u cycles sent alike commands\n", alike, board.cycles);
    report("an hour at 400/s, alike cycles", off);
    EXPECT_GT(alike, 0.8 * board.cycles);
    EXPECT_LT(off.largestMs, kLargestOffsetMs);
}

}  // namespace
