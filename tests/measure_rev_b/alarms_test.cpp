// Revision B's count-rate check: a window's count at or above
// mean + 4 sqrt(mean) + 2, the mean being the slow average before it; never
// in the first window; so no beeps after start-up at a steady rate.
#include "measure_rev_b/rev_b_run.h"
#include "rev_b/calibration.h"

namespace {

using revb::RevBTest;

struct EdgeCase {
    uint32_t mean;   // counts of the windows before
    uint32_t count;  // the window checked
    bool fires;
};

std::ostream& operator<<(std::ostream& os, const EdgeCase& c)
{
    return os << c.count << " after " << c.mean;
}

class CountRate : public RevBTest, public ::testing::WithParamInterface<EdgeCase> {};

// The averages start from the first window, so after windows of `mean` the
// slow average is `mean`: the threshold is 2 at 0, 32.5 at 15, 80.3 at 50.
TEST_P(CountRate, FiresFromTheThresholdOn)
{
    const EdgeCase& c = GetParam();
    std::vector<uint32_t> counts(10, c.mean);
    counts.push_back(c.count);
    vb::setWindowCounts(counts);
    runCycles(11);
    ASSERT_EQ(cycles.size(), 11u);
    for (size_t k = 0; k < 10; k++) {
        EXPECT_EQ(cycles[k].labels.substr(0, 1), "-") << "cycle " << k + 1;
    }
    EXPECT_EQ(cycles[10].window.pulses, c.count);
    EXPECT_EQ(cycles[10].labels.substr(0, 1), c.fires ? "A" : "-");
}

INSTANTIATE_TEST_SUITE_P(AtTheEdge, CountRate,
                         ::testing::Values(EdgeCase{0, 1, false}, EdgeCase{0, 2, true}, EdgeCase{15, 32, false},
                                           EdgeCase{15, 33, true}, EdgeCase{50, 80, false},
                                           EdgeCase{50, 81, true}));

class FirstWindow : public RevBTest, public ::testing::WithParamInterface<uint32_t> {};

// The first window has no average before it: not checked, however high.
TEST_P(FirstWindow, IsNeverCheckedAgainstAMean)
{
    vb::setWindowCounts({GetParam(), GetParam()});
    runCycles(2);
    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_EQ(cycles[0].labels.substr(0, 1), "-");
    EXPECT_EQ(cycles[1].labels.substr(0, 1), "-");
}

INSTANTIATE_TEST_SUITE_P(Counts, FirstWindow, ::testing::Values(0u, 13u, 100u, 5000u));

struct QuietCase {
    const char* name;
    std::vector<uint32_t> counts;  // empty: random pulses at 0.12 uSv/h
    uint64_t seed;
};

class NoStartUpBeeps : public RevBTest, public ::testing::WithParamInterface<QuietCase> {};

// A steady rate below the dose-rate alarms gives no beep at all after the
// start-up's three, from the first cycle on.
TEST_P(NoStartUpBeeps, ASteadyBackgroundIsQuietFromTheStart)
{
    const QuietCase& c = GetParam();
    if (c.counts.empty()) {
        vb::setPulseRate(0.12 * countsPerMicrosievertPerHour, c.seed);
    } else {
        vb::setWindowCounts(c.counts);
    }
    runCycles(90);
    ASSERT_EQ(cycles.size(), 90u);
    for (size_t k = 0; k < cycles.size(); k++) {
        EXPECT_EQ(cycles[k].labels, "---") << "cycle " << k + 1;
    }
    EXPECT_EQ(beepsAfter(startUpEnd()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Backgrounds, NoStartUpBeeps,
    ::testing::Values(QuietCase{"Exactly15", std::vector<uint32_t>(90, 15), 0},
                      QuietCase{"Exactly35", std::vector<uint32_t>(90, 35), 0},
                      QuietCase{"RandomSeed1", {}, 1}, QuietCase{"RandomSeed2", {}, 2}, QuietCase{"RandomSeed3", {}, 3}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

}  // namespace
