// An events file far longer than the part of it held at a time: every
// event takes effect, in its turn.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "sim/sim_run.h"

TEST(LongEventsFile, EveryEventOfThousandsTakesEffect)
{
    // A battery change every 3 s (each measurement cycle, about a second
    // apart, shows the battery as it is then), cycling through three levels
    // so that an event lost leaves the one before it showing.
    const int kEvents = 3000;
    const char* levels[] = {"3300", "4100", "3500"};
    const char* shown[] = {"0", "100", "28"};
    std::ostringstream events;
    for (int i = 0; i < kEvents; i++) {
        events << 3 * (i + 1) << "s battery " << levels[i % 3] << "\n";
    }
    std::string path = tempFile("battery.events", events.str());
    SimRun r = runSimulator("--for " + std::to_string(3 * (kEvents + 1)) + "s --window-counts 0 --log - --events " + path);
    ASSERT_EQ(r.status, 0) << r.err;
    // The battery gauge last shown before each next event.
    std::vector<std::string> lastShown(kEvents, "none");
    std::istringstream log(r.out);
    for (std::string line; std::getline(log, line);) {
        size_t at = line.find(" batmeter.val=");
        if (at == std::string::npos) continue;
        double ms = atof(line.c_str());
        int event = int(ms / 3000) - 1;  // the last event at or before this time
        if (event >= 0 && event < kEvents) lastShown[size_t(event)] = line.substr(at + 14);
    }
    int wrong = 0;
    for (int i = 0; i < kEvents; i++) {
        if (lastShown[size_t(i)] != shown[i % 3] && wrong++ < 5) {
            ADD_FAILURE() << "event " << i + 1 << " (battery " << levels[i % 3] << " at " << 3 * (i + 1)
                          << " s): the gauge showed " << lastShown[size_t(i)];
        }
    }
    EXPECT_EQ(wrong, 0);
}
