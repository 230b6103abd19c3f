// Delay's countdown and the polls of a flag are skipped in whole iterations
// up to the next event: the run must be the same, to the cycle, as stepping
// every instruction.
#include "image_fixture.h"
#include "sim/scenario/inputs.h"

namespace {

struct Record {
    std::vector<vb::Transfer> transfers;
    std::vector<vb::Edge> edges;
    uint64_t counted = 0;
    vb::Cycles end = 0;
};

Record runWithSkipping(bool delayLoop, bool pollLoops)
{
    image();
    emu::reset();
    emu::setLoopSkipping(delayLoop, pollLoops);
    // Ticks, random pulses (each with its 20-iteration click) and a key held
    // across a cycle: interrupts land inside skipped stretches.
    emu::setPulseRate(300, 3);
    emu::at(vb::milliseconds(2500), [] { emu::setKey(vb::Key::Down, true); });
    emu::at(vb::milliseconds(2800), [] { emu::setKey(vb::Key::Down, false); });
    emu::stopAfterCycles(3);
    emu::run();
    Record r{emu::transfers(), emu::edges(), emu::pulsesCounted(), emu::now()};
    emu::setLoopSkipping(true, true);
    return r;
}

TEST(LoopSkipping, GivesTheSameRunAsSteppingEveryInstruction)
{
    Record stepped = runWithSkipping(false, false);
    ASSERT_GE(stepped.transfers.size(), 30u);
    struct Case {
        const char* name;
        bool delayLoop, pollLoops;
    } cases[] = {{"Delay's loop", true, false}, {"polling loops", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record skipped = runWithSkipping(c.delayLoop, c.pollLoops);
        ASSERT_EQ(skipped.transfers.size(), stepped.transfers.size());
        for (size_t i = 0; i < stepped.transfers.size(); i++) {
            EXPECT_EQ(skipped.transfers[i].time, stepped.transfers[i].time) << stepped.transfers[i].bytes;
            EXPECT_EQ(skipped.transfers[i].bytes, stepped.transfers[i].bytes);
        }
        ASSERT_EQ(skipped.edges.size(), stepped.edges.size());
        for (size_t i = 0; i < stepped.edges.size(); i++) {
            EXPECT_EQ(skipped.edges[i].time, stepped.edges[i].time);
            EXPECT_EQ(skipped.edges[i].level, stepped.edges[i].level);
        }
        EXPECT_EQ(skipped.counted, stepped.counted);
        EXPECT_EQ(skipped.end, stepped.end);
    }
}

TEST(LoopSkipping, SkipsMostOfTheWork)
{
    image();
    emu::reset();
    emu::setWindowRuns(parseWindowCounts("100*5"));
    emu::stopAfterCycles(5);
    emu::run();
    emu::Figures f = emu::figures();
    EXPECT_GT(f.delayLoopsSkipped, 100u);
    EXPECT_GT(f.pollLoopsSkipped, 100u);
    // Without skipping, seven seconds take some 50 million instructions;
    // what is left is the firmware's own work, and what it waits for in a
    // loop the emulator does not skip.
    EXPECT_LT(f.instructions, 2000000u + ORVANE_UNSKIPPED_INSTRUCTIONS);
}

}  // namespace
