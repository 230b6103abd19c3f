// Whole measurement cycles on the board: the exact commands of a cycle, the
// alarm draws over a run, and the values the main screen settles on.
#include "measure/dose.h"
#include "measure/history.h"
#include "measure/cycle_log.h"
#include "shared.h"
#include "support/board_fixture.h"

using namespace cyclelog;
using Cycle = BoardTest;
using Strings = std::vector<std::string>;

struct FirstCycleCase {
    const char* name;
    std::vector<uint32_t> counts;
    Strings commands;
};

class FirstCycle : public BoardTest, public ::testing::WithParamInterface<FirstCycleCase> {};

// Every command of the first cycle, in order.
TEST_P(FirstCycle, SendsExactlyTheseCommands)
{
    vb::setWindowCounts(GetParam().counts);
    runCycles(1);
    const auto cycles = transfersByCycle();
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(withBatteryMasked(cycles[0]), GetParam().commands);
    EXPECT_TRUE(rawTransfers().empty());
    EXPECT_FALSE(isNeedRestore);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, FirstCycle,
    ::testing::Values(
        FirstCycleCase{"NoPulses", {},
                       {"batmeter.val=*", "batmeter.bco=*", blankLabel, blankLabel, blankLabel,
                        "cpsVal.txt=\"0\"", "mainVal.txt=\"0.000\"", "avgVal.txt=\"0.000\"", doseText("0.000"),
                        doseUnit, scaleLabel(1), "add 2,0,0"}},
        // The slow average is still far below 7, so the rate-jump check fires.
        FirstCycleCase{"Seven", {7},
                       {"batmeter.val=*", "batmeter.bco=*", alarmLabel, blankLabel, blankLabel,
                        "cpsVal.txt=\"2\"", "mainVal.txt=\"0.016\"", "avgVal.txt=\"0.001\"", doseText("0.000"),
                        doseUnit, scaleLabel(1), "add 2,0,6"}},
        // Sample 199 still fits factor 1.
        FirstCycleCase{"Sample199", {209},
                       {"batmeter.val=*", "batmeter.bco=*", alarmLabel, alarmLabel, blankLabel,
                        "cpsVal.txt=\"62\"", "mainVal.txt=\"0.499\"", "avgVal.txt=\"0.049\"", doseText("0.000"),
                        doseUnit, scaleLabel(1), "add 2,0,199"}},
        // Sample 200 does not: a redraw at factor 2 with one sample in the
        // ring, so no raw bytes follow the "addt".
        FirstCycleCase{"Sample200", {210},
                       {"batmeter.val=*", "batmeter.bco=*", alarmLabel, alarmLabel, blankLabel,
                        "cpsVal.txt=\"63\"", "mainVal.txt=\"0.501\"", "avgVal.txt=\"0.050\"", doseText("0.000"),
                        doseUnit, scaleLabel(2), "time.txt=\"00:00\"", "cle 2,0", "addt 2,0,0", "add 2,0,100"}}),
    [](const ::testing::TestParamInfo<FirstCycleCase>& info) { return std::string(info.param.name); });

TEST_F(Cycle, RequestedRedrawSendsEverySampleButTheNewestAsRawBytes)
{
    vb::setWindowCounts({7, 7, 7, 7});
    uint32_t points = 0;
    vb::onTransfer([&](const vb::Transfer& t) {
        if (!t.raw && t.bytes.rfind("add 2,0,", 0) == 0 && ++points == 3) {
            isNeedRestore = true;
        }
    });
    runCycles(4);
    const auto cycles = transfersByCycle();
    ASSERT_EQ(cycles.size(), 4u);
    for (int k = 0; k < 3; k++) {
        EXPECT_FALSE(redraws(cycles[k])) << "cycle " << k + 1;
    }
    const Strings tail(cycles[3].end() - 6, cycles[3].end());
    const Strings expected = {scaleLabel(1), "time.txt=\"00:00\"", "cle 2,0", "addt 2,0,3", "raw 3", "add 2,0,16"};
    EXPECT_EQ(tail, expected);
    // At factor 1 the raw bytes are the points appended before.
    const std::string raw = rawTransfers().at(0);
    const std::string earlier = {char(pointOf(cycles[0])), char(pointOf(cycles[1])), char(pointOf(cycles[2]))};
    EXPECT_EQ(raw, earlier);
    EXPECT_EQ(raw, std::string("\x06\x0b\x0e"));
}

TEST_F(Cycle, OpenMenuLeavesOutTheDoseFieldAndScaleLabelOnly)
{
    vb::setWindowCounts({210, 0});
    vb::at(vb::milliseconds(100), [] { inMenu = true; });
    runCycles(2);
    const auto cycles = transfersByCycle();
    ASSERT_EQ(cycles.size(), 2u);
    // A rescale still redraws, and the alarm box is drawn over the page.
    const Strings first = {
        "batmeter.val=*", "batmeter.bco=*", alarmLabel, alarmLabel, blankLabel,
        "cpsVal.txt=\"63\"", "mainVal.txt=\"0.501\"", "avgVal.txt=\"0.050\"",
        "time.txt=\"00:00\"", "cle 2,0", "addt 2,0,0", "add 2,0,100",
    };
    EXPECT_EQ(withBatteryMasked(cycles[0]), first);
    const Strings second = {
        "batmeter.val=*", "batmeter.bco=*", blankLabel, alarmLabel, blankLabel,
        "cpsVal.txt=\"44\"", "mainVal.txt=\"0.351\"", "avgVal.txt=\"0.048\"", "add 2,0,70",
    };
    EXPECT_EQ(withBatteryMasked(cycles[1]), second);
}

struct ClockCase {
    const char* name;
    tTime before;
    const char* text;
};

class CycleClock : public BoardTest, public ::testing::WithParamInterface<ClockCase> {};

// The time text leads the cycle, and only when the minute changed.
TEST_P(CycleClock, MinuteChangeSendsTheTimeTextFirst)
{
    const ClockCase& c = GetParam();
    vb::at(vb::milliseconds(100), [&] { Time = c.before; });
    runCycles(2);
    const auto cycles = transfersByCycle();
    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_EQ(cycles[0].front(), c.text);
    EXPECT_EQ(cycles[1].front().rfind("batmeter.val=", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Carries, CycleClock,
                         ::testing::Values(ClockCase{"Minute", {0, 0, 59}, "time.txt=\"00:01\""},
                                           ClockCase{"Hour", {0, 59, 59}, "time.txt=\"01:00\""},
                                           ClockCase{"Day", {23, 59, 59}, "time.txt=\"00:00\""},
                                           ClockCase{"Afternoon", {14, 7, 59}, "time.txt=\"14:08\""}),
                         [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

struct SteadyAlarmCase {
    uint32_t rate;
    uint32_t cycles;
    uint32_t rateJumpCycles;  // the rate-jump check fires in cycles 1 to this
    uint32_t firstLevelFrom;  // the first dose-rate check fires from this cycle on, 0 never
};

class SteadyRate : public BoardTest, public ::testing::WithParamInterface<SteadyAlarmCase> {};

// The slow average starts from 0, so a steady rate looks like a jump for a
// while; no alarm is latched and the box is left as the last check drew it.
TEST_P(SteadyRate, RateJumpAlarmLastsWhileTheSlowAverageCatchesUp)
{
    const SteadyAlarmCase& c = GetParam();
    vb::setWindowCounts(std::vector<uint32_t>(c.cycles, c.rate));
    runCycles(c.cycles);
    const auto cycles = transfersByCycle();
    ASSERT_EQ(cycles.size(), c.cycles);
    for (uint32_t k = 1; k <= c.cycles; k++) {
        std::string want;
        want += k <= c.rateJumpCycles ? 'A' : '-';
        want += c.firstLevelFrom != 0 && k >= c.firstLevelFrom ? 'A' : '-';
        want += '-';
        EXPECT_EQ(labelsOf(cycles[k - 1]), want) << "cycle " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(FromStartUp, SteadyRate,
                         ::testing::Values(SteadyAlarmCase{13, 40, 20, 0}, SteadyAlarmCase{100, 80, 51, 2}));

TEST_F(Cycle, SteadyThirteenSettlesTheCountFieldAt12)
{
    vb::setWindowCounts(std::vector<uint32_t>(300, 13));
    runCycles(300);
    const auto cycles = transfersByCycle();
    ASSERT_EQ(cycles.size(), 300u);
    for (const Strings& cycle : cycles) {
        for (const std::string& cmd : cycle) {
            ASSERT_NE(cmd, "cpsVal.txt=\"13\"");
            ASSERT_EQ(cmd.rfind("addt", 0), std::string::npos) << "no sample reaches 200";
        }
    }
    // The 300th cycle is also the fifth minute.
    const Strings last = {
        "time.txt=\"00:05\"", "batmeter.val=*", "batmeter.bco=*", blankLabel, blankLabel, blankLabel,
        "cpsVal.txt=\"12\"", "mainVal.txt=\"0.103\"", "avgVal.txt=\"0.103\"",
        doseText("0.008"), doseUnit, scaleLabel(1), "add 2,0,41",
    };
    EXPECT_EQ(withBatteryMasked(cycles.back()), last);
    // The float one step below 13, and what follows from it.
    EXPECT_EQ(emaCPS, 0x1.9ffffep+3f);
    EXPECT_EQ(doseRate, 0x1.a7f2f2p-4f);
    EXPECT_EQ(integDose, 0x1.186f2ap-7f);
    EXPECT_TRUE(isRingFull);
}

TEST_F(Cycle, RatesAbove65535AreHeldAndTheTopFactorStopsRedrawing)
{
    vb::setWindowCounts(std::vector<uint32_t>(5, 70000));
    runCycles(5);
    const auto cycles = transfersByCycle();
    ASSERT_EQ(cycles.size(), 5u);
    // Wrapped, 70000 would read as 4464 counts and a fast average of 1339.
    const Strings first = {
        "batmeter.val=*", "batmeter.bco=*", alarmLabel, alarmLabel, alarmLabel,
        "cpsVal.txt=\"19660\"", "mainVal.txt=\"156.5\"", "avgVal.txt=\"15.65\"",
        doseText("0.043"), doseUnit, scaleLabel(255),
        "time.txt=\"00:00\"", "cle 2,0", "addt 2,0,0", "add 2,0,245",
    };
    EXPECT_EQ(withBatteryMasked(cycles[0]), first);
    // The second sample (106442) is held at 65535 and is the new maximum:
    // one redraw, then the point clips at the top of the trace.
    const Strings secondTail(cycles[1].end() - 6, cycles[1].end());
    const Strings second = {scaleLabel(255), "time.txt=\"00:00\"", "cle 2,0", "addt 2,0,1", "raw 1", "add 2,0,255"};
    EXPECT_EQ(secondTail, second);
    EXPECT_EQ(rawTransfers(), Strings{std::string(1, char(245))});
    // No factor fits 65535 below 200, yet the same maximum draws no more.
    for (int k = 2; k < 5; k++) {
        EXPECT_FALSE(redraws(cycles[k])) << "cycle " << k + 1;
        EXPECT_EQ(cycles[k][cycles[k].size() - 2], scaleLabel(255));
        EXPECT_EQ(cycles[k].back(), "add 2,0,255");
    }
    EXPECT_EQ(cps, 65535);
    EXPECT_EQ(ringBuf[0], 62613);
    for (int slot = 1; slot < 5; slot++) {
        EXPECT_EQ(ringBuf[slot], 65535) << "slot " << slot;
    }
}
