// The measurement cycle opens a new counting window by clearing subsecond
// and then second. A tick that lands between the two stores, with subsecond
// at 99, must not leave second at 1: the next cycle would run a few
// milliseconds later over an almost empty window. The tick is delivered at
// exactly that instruction of the image.
#include <algorithm>

#include "image_fixture.h"
#include "sim/inputs.h"

namespace {

// The two stores of measureAndShow that clear the window counters, in the
// order they run.
std::vector<uint32_t> counterClears()
{
    image();
    const char* cycle = "_Z14measureAndShowPcS_";
    std::vector<uint32_t> stores = emu::storesTo(cycle, "second");
    std::vector<uint32_t> more = emu::storesTo(cycle, "subsecond");
    stores.insert(stores.end(), more.begin(), more.end());
    std::sort(stores.begin(), stores.end());
    return stores;
}

struct Cycles {
    std::vector<vb::Cycles> points;  // each cycle's graph point
    std::vector<int> rates;          // each cycle's counts per second
};

// Five cycles of random pulses; with `tick`, in the third cycle subsecond
// reads 99 just before the clears and the tick falls due at the
// instruction between them.
Cycles runCycles(bool tick)
{
    std::vector<uint32_t> clears = counterClears();
    EXPECT_EQ(clears.size(), 2u);
    emu::reset();
    emu::setPulseRate(200, 11);
    bool armed = false, delivered = false;
    if (tick && clears.size() == 2) {
        emu::atAddress(clears[0], [&] {
            if (emu::completedCycles() == 2 && !delivered) {
                emu::writeMemory(emu::symbolAddress("subsecond"), 1, 99);
                armed = true;
            }
        });
        emu::atAddress(clears[1], [&] {
            if (armed && !delivered) {
                emu::raiseTimerUpdate();
                delivered = true;
            }
        });
    }
    emu::stopAfterCycles(5);
    emu::run();
    EXPECT_EQ(delivered, tick);
    EXPECT_TRUE(emu::faults().empty()) << emu::faults().front();
    Cycles c;
    for (const vb::Transfer& t : emu::transfers()) {
        if (t.raw) continue;
        if (t.bytes.rfind("add 2,0,", 0) == 0) c.points.push_back(t.time);
        if (t.bytes.rfind("cpsVal.txt=\"", 0) == 0) c.rates.push_back(atoi(t.bytes.c_str() + 12));
    }
    return c;
}

TEST(CounterClear, ATickBetweenTheTwoClearsLosesNoSecond)
{
    Cycles plain = runCycles(false);
    Cycles ticked = runCycles(true);
    ASSERT_EQ(ticked.points.size(), 5u);
    ASSERT_EQ(plain.rates.size(), 5u);
    ASSERT_EQ(ticked.rates.size(), 5u);
    for (size_t i = 1; i < 5; i++) {
        // Each cycle a tick-counted second after the one before, give or
        // take the tick that came early.
        EXPECT_GT(ticked.points[i] - ticked.points[i - 1], vb::milliseconds(900)) << "cycle " << i + 1;
        // The window after the tick is a full second: the fast average is
        // not pulled down by a window of a few milliseconds.
        EXPECT_NEAR(ticked.rates[i], plain.rates[i], 0.1 * plain.rates[i] + 2) << "cycle " << i + 1;
    }
}

}  // namespace
