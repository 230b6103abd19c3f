// The saturation warning's percentage against the fraction --stats counts,
// over rates and pulse widths, pulses shorter than the handler's run among
// them.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "sim/sim_run.h"

namespace {

struct Measured {
    double warned = -1;  // the warning's percentage, -1 if none
    double counted = 0;  // of the pulses emitted, %
    unsigned long long got = 0, of = 0;
    std::string err;
};

Measured measure(double rate, const std::string& width, int seconds = 100)
{
    char args[160];
    snprintf(args, sizeof args, "--for %ds --cps %.0f --pulse-width %s --log /dev/null --stats", seconds, rate,
             width.c_str());
    SimRun r = runSimulator(args);
    Measured m;
    m.err = r.err;
    size_t about = r.err.find("can take only about ");
    if (about != std::string::npos) m.warned = atof(r.err.c_str() + about + 20);
    size_t counted = r.err.find("pulses counted: ");
    if (counted != std::string::npos) {
        sscanf(r.err.c_str() + counted, "pulses counted: %llu of %llu", &m.got, &m.of);
        m.counted = m.of ? 100.0 * double(m.got) / double(m.of) : 0;
    }
    return m;
}

}  // namespace

TEST(SaturationWarning, ItsPercentageIsTheFractionCounted)
{
    // About 2 % of a run's pulses come before the input is set up (the
    // start-up's first two seconds of 100): counted a little below the
    // estimate; and the warning gives one decimal.
    const struct {
        double rate;
        const char* width;
    } cases[] = {
        {100000, "2us"}, {300000, "2us"}, {1256000, "2us"},  // shorter than the handler's run
        {300000, "5us"}, {1256000, "5us"}, {100000, "10us"}, {300000, "10us"},
        {30000, "25us"}, {100000, "25us"}, {20000, "100us"}, {1000, "1ms"},
    };
    std::vector<std::future<Measured>> runs;
    for (const auto& c : cases) runs.push_back(std::async(std::launch::async, measure, c.rate, c.width, 100));
    for (size_t i = 0; i < runs.size(); i++) {
        Measured m = runs[i].get();
        ASSERT_GE(m.warned, 0) << cases[i].rate << " " << cases[i].width << ": " << m.err;
        EXPECT_NEAR(m.warned, m.counted, 0.06 + 0.03 * m.counted) << cases[i].rate << " per second, " << cases[i].width;
    }
}

TEST(SaturationWarning, PulsesOfAMicrosecondAreCountedMoreThanWarned)
{
    // The estimate takes a pulse gone before the handler reads the pin as
    // lost; at 1 us some of them are still counted: the warning says less
    // than is counted, by up to half (see saturation.h).
    for (double rate : {20000.0, 100000.0, 300000.0, 1256000.0}) {
        Measured m = measure(rate, "1us");
        ASSERT_GE(m.warned, 0) << rate << ": " << m.err;
        EXPECT_LE(m.warned, m.counted + 0.06) << rate;
        EXPECT_GE(m.warned, m.counted / 2) << rate;
    }
}

TEST(SaturationWarning, AtTheTopOfTheRangeTheLineIsHeldLow)
{
    // 100,000 uSv/h: a gap long enough to let the line up after a 25 us
    // pulse has odds of e^-314. Not one pulse makes an edge.
    Measured m = measure(12560000, "25us", 5);
    EXPECT_EQ(m.warned, 0) << m.err;
    EXPECT_EQ(m.got, 0u) << m.err;
    EXPECT_GT(m.of, 5 * 12560000ull) << "every pulse is still emitted";
}

TEST(SaturationWarning, ADetectorSilentInTheFieldIsSaidInstead)
{
    std::string events = tempFile("silent.events", "2s dose-rate 2000\n4s dose-rate 0.5\n");
    SimRun r = runSimulator("--for 5s --events " + events + " --detector-saturation silent:1000 --log /dev/null --stats");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: at 251200 pulses per second (the highest rate of --events) the detector is silent: "
                         "above 1000 uSv/h (--detector-saturation) it gives no pulses"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("can take only"), std::string::npos) << r.err;
    // At the field itself it still pulses, and saturates.
    Measured m = measure(125600, "25us", 5);
    SimRun at = runSimulator("--for 5s --dose-rate 1000 --detector-saturation silent:1000 --log /dev/null --stats");
    EXPECT_NE(at.err.find("can take only about"), std::string::npos) << at.err;
    EXPECT_NE(at.err.find("pulses counted: " + std::to_string(m.got) + " of " + std::to_string(m.of)), std::string::npos)
        << at.err;
}
