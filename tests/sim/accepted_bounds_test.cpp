// The accepted side of every bound of the input table: each runs (the
// refused side is in command_line_test.cpp).
#include <gtest/gtest.h>

#include "sim/sim_run.h"

TEST(AcceptedBounds, EveryDocumentedBoundRuns)
{
    // A run that sleeps with nothing to wake it ends there, however long
    // it was asked to be: the longest lengths can run in a test.
    std::string asleep = tempFile("asleep.events", "1s switch off\n");
    // Event times and press durations at a million days, in every unit
    // they take.
    std::string farEvents = tempFile("far.events",
                                     "2s press up 86400000000000ms\n3s press down 24000000h\n"
                                     "86400000000000ms battery 3000\n24000000h wake\n1440000000m charger chg\n"
                                     "86400000000s cps 5\n");
    std::string farPulse = tempFile("far.pulses", "1.5\n86400000000\n");
    std::string topRates = tempFile("top_rates.events", "1s dose-rate 100000\n1.5s cps 12560000\n");
    std::string longLine = tempFile("long_line.events", "#" + std::string(4095, 'x') + "\n1s wake\n");
    std::string manyPulses = ::testing::TempDir() + std::to_string(getpid()) + "_many.pulses";
    {
        std::ofstream out(manyPulses);
        for (int i = 0; i < 10000000; i++) out << "2." << i % 10 << "\n";
    }
    std::string shots = ::testing::TempDir() + std::to_string(getpid()) + "_shots";
    ASSERT_EQ(system(("rm -rf " + shots + " && mkdir " + shots).c_str()), 0);
    const char* sleeping = " --events ";
    const std::string cases[] = {
        "--for 2s --dose-rate 100000",
        "--for 2s --dose-rate 0",
        "--for 2s --cps 12560000",
        "--for 2s --cps 0",
        "--for 2s --detector-saturation held",
        "--for 2s --detector-saturation silent:0",
        "--for 2s --detector-saturation silent:100000 --dose-rate 100000",
        "--for 2s --pulse-width 1us",
        "--for 2s --pulse-width 100ms",
        "--for 2s --pulse-width 100000us",
        "--for 2s --battery-mv 0",
        "--for 2s --battery-mv 4668",
        "--for 1000000d" + std::string(sleeping) + asleep,
        "--for 24000000h" + std::string(sleeping) + asleep,
        "--for 1440000000m" + std::string(sleeping) + asleep,
        "--for 86400000000s" + std::string(sleeping) + asleep,
        "--for 4s --events " + farEvents,
        "--for 2s --events " + topRates,
        "--for 2s --pulses " + farPulse,
        "--cycles 1",
        "--cycles 4294967295" + std::string(sleeping) + asleep,
        "--cycles 1 --crystal late:1",
        "--cycles 1 --crystal late:4294967295",
        "--for 2s --seed 0",
        "--for 2s --seed 18446744073709551615",
        "--for 0.005s --screenshots " + shots + " --every 1ms",
        "--for 2s --screenshots " + shots + " --every 1000000d",
        "--cycles 2 --window-counts 79589,0",
        "--cycles 1 --window-counts 0*99999999,79589",
        "--for 3s --pulses " + manyPulses,
        "--for 2s --events " + longLine,
    };
    for (const std::string& args : cases) {
        SimRun r = runSimulator(args + " --log /dev/null");
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_EQ(r.err.find("orvane-sim: --"), std::string::npos) << args << ": " << r.err;
    }
}
