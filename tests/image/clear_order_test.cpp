// The counting window is opened by clearing subsecond and then second: at
// the end of the start-up, and in each measurement cycle. A tick that lands
// between the two stores, with subsecond at 99, must not leave second at 1:
// the next cycle would run a few milliseconds later over an almost empty
// window. The tick is delivered at exactly that instruction of the image.
#include <algorithm>

#include "image_fixture.h"
#include "sim/scenario/inputs.h"

namespace {

// Where the counters are cleared, and in which cycle the tick is planted
// (the cycles completed when the clears run).
struct Place {
    const char* name;
    const char* function;
    uint32_t cyclesBefore;
};
const Place kStartUp{"start-up", "main", 0};
const Place kCycle{"measurement cycle", "_Z14measureAndShowPcS_", 2};

// The two stores of the function that clear the window counters, in the
// order they run.
std::vector<uint32_t> counterClears(const Place& place)
{
    image();
    std::vector<uint32_t> stores = emu::storesTo(place.function, "second");
    std::vector<uint32_t> more = emu::storesTo(place.function, "subsecond");
    stores.insert(stores.end(), more.begin(), more.end());
    std::sort(stores.begin(), stores.end());
    return stores;
}

struct Cycles {
    vb::Cycles cleared = 0;          // when the planted place's clears ran
    std::vector<vb::Cycles> points;  // each cycle's graph point
    std::vector<int> rates;          // each cycle's counts per second
};

// Five cycles of random pulses; with `tick`, subsecond reads 99 just before
// the clears at `place` and the tick falls due at the instruction between
// them.
Cycles runCycles(const Place& place, bool tick)
{
    std::vector<uint32_t> clears = counterClears(place);
    EXPECT_EQ(clears.size(), 2u);
    emu::reset();
    emu::setPulseRate(200, 11);
    Cycles c;
    bool armed = false, delivered = false;
    if (clears.size() == 2) {
        emu::atAddress(clears[0], [&] {
            if (emu::completedCycles() == place.cyclesBefore && !armed) {
                c.cleared = emu::now();
                if (tick) {
                    emu::writeMemory(emu::symbolAddress("subsecond"), 1, 99);
                }
                armed = true;
            }
        });
        emu::atAddress(clears[1], [&] {
            if (tick && armed && !delivered) {
                emu::raiseTimerUpdate();
                delivered = true;
            }
        });
    }
    emu::stopAfterCycles(5);
    emu::run();
    EXPECT_TRUE(armed);
    EXPECT_EQ(delivered, tick);
    EXPECT_TRUE(emu::faults().empty()) << emu::faults().front();
    for (const vb::Transfer& t : emu::transfers()) {
        if (t.raw) continue;
        if (t.bytes.rfind("add 2,0,", 0) == 0) c.points.push_back(t.time);
        if (t.bytes.rfind("cpsVal.txt=\"", 0) == 0) c.rates.push_back(atoi(t.bytes.c_str() + 12));
    }
    return c;
}

TEST(CounterClear, ATickBetweenTheTwoClearsLosesNoSecond)
{
    for (const Place& place : {kStartUp, kCycle}) {
        SCOPED_TRACE(place.name);
        Cycles plain = runCycles(place, false);
        Cycles ticked = runCycles(place, true);
        ASSERT_EQ(ticked.points.size(), 5u);
        ASSERT_EQ(plain.rates.size(), 5u);
        ASSERT_EQ(ticked.rates.size(), 5u);
        // Each cycle a tick-counted second after the one before (the first
        // after the start-up's clears), give or take the tick that came early.
        if (place.cyclesBefore == 0) {
            EXPECT_GT(ticked.points[0] - ticked.cleared, vb::milliseconds(900)) << "cycle 1";
        }
        for (size_t i = 0; i < 5; i++) {
            if (i > 0) {
                EXPECT_GT(ticked.points[i] - ticked.points[i - 1], vb::milliseconds(900)) << "cycle " << i + 1;
            }
            // The window after the tick is a full second: the fast average
            // is not pulled down by a window of a few milliseconds.
            EXPECT_NEAR(ticked.rates[i], plain.rates[i], 0.1 * plain.rates[i] + 2) << "cycle " << i + 1;
        }
    }
}

}  // namespace
