// The graph once the ring has filled: redraws send all 278 older samples
// and no clear, and the scale follows the maximum down as it leaves.
#include <algorithm>

#include "measure/cycle_log.h"
#include "measure/history.h"
#include "virtual_board/costs.h"
#include "support/board_fixture.h"

using namespace cyclelog;
using FullRing = BoardTest;
using Strings = std::vector<std::string>;

static std::vector<uint32_t> counts(std::initializer_list<std::pair<uint32_t, uint32_t>> runs)
{
    std::vector<uint32_t> out;
    for (auto [count, cycles] : runs) {
        out.insert(out.end(), cycles, count);
    }
    return out;
}

static bool clears(const Strings& cycle)
{
    for (const std::string& cmd : cycle) {
        if (cmd == "cle 2,0") {
            return true;
        }
    }
    return false;
}

TEST_F(FullRing, RaisingTheRateRedrawsAll278OlderSamplesWithoutAClear)
{
    // A low rate until the ring is full, a jump to sample 216 (factor 2),
    // then 352 (still 2) and 447 (5), then low again.
    vb::setWindowCounts(counts({{7, 300}, {210, 3}, {7, 10}}));
    runCycles(313);
    const auto cycles = transfersByCycle();
    ASSERT_EQ(cycles.size(), 313u);
    for (int k = 0; k < 300; k++) {
        ASSERT_FALSE(redraws(cycles[k])) << "cycle " << k + 1;
    }
    const int factors[] = {2, 2, 5};
    for (int k = 300; k < 303; k++) {
        const Strings tail(cycles[k].end() - 5, cycles[k].end() - 1);
        const Strings redraw = {scaleLabel(factors[k - 300]), "time.txt=\"00:05\"", "addt 2,0,278", "raw 278"};
        EXPECT_EQ(tail, redraw) << "cycle " << k + 1;
        EXPECT_FALSE(clears(cycles[k])) << "cycle " << k + 1;
    }
    EXPECT_EQ(cycles[300].back(), "add 2,0,108");

    // The first redraw sends cycles 23 to 300 oldest first; they were
    // appended at factor 1, so each byte is that point halved.
    const Strings raw = rawTransfers();
    ASSERT_EQ(raw.size(), 3u);
    std::string expected;
    for (int k = 22; k < 300; k++) {
        expected += char(pointOf(cycles[k]) / 2);
    }
    EXPECT_EQ(raw[0], expected);
    // Each later redraw has moved on by one sample, the newest at the end.
    EXPECT_EQ(raw[1].substr(0, 277), expected.substr(1));
    EXPECT_EQ(uint8_t(raw[1][277]), pointOf(cycles[300]));
    EXPECT_EQ(uint8_t(raw[2][277]), 352 / 5);

    // Lower again: the maximum stays in the ring, so no more redraws.
    for (int k = 303; k < 313; k++) {
        EXPECT_FALSE(redraws(cycles[k])) << "cycle " << k + 1;
        EXPECT_EQ(cycles[k][cycles[k].size() - 2], scaleLabel(5));
    }
}

TEST_F(FullRing, MaximumLeavingTheRingRedrawsAndShrinksTheFactor)
{
    // One burst: samples 573, 401, 280, 196, 137, ... then 0. Sample 573 is
    // overwritten by the 280th push, 401 by the 281st, 280 by the 282nd.
    vb::setWindowCounts(counts({{600, 1}, {0, 284}}));
    runCycles(284);
    const auto cycles = transfersByCycle();
    ASSERT_EQ(cycles.size(), 284u);
    struct Expect {
        int cycle;
        int factor;
        bool redraw;
    };
    for (Expect e : {Expect{2, 5, false}, Expect{279, 5, false}, Expect{280, 5, true}, Expect{281, 2, true},
                     Expect{282, 1, true}, Expect{283, 1, false}, Expect{284, 1, false}}) {
        const Strings& cycle = cycles[e.cycle - 1];
        EXPECT_EQ(redraws(cycle), e.redraw) << "cycle " << e.cycle;
        EXPECT_FALSE(clears(cycle)) << "cycle " << e.cycle;
        const auto label = std::find(cycle.begin(), cycle.end(), scaleLabel(e.factor));
        EXPECT_NE(label, cycle.end()) << "cycle " << e.cycle << " factor " << e.factor;
    }
    // The first of them sends cycles 2 to 279, which were appended at the
    // same factor 5: byte for byte their points.
    const Strings raw = rawTransfers();
    ASSERT_EQ(raw.size(), 3u);
    std::string expected;
    for (int k = 1; k < 279; k++) {
        expected += char(pointOf(cycles[k]));
    }
    EXPECT_EQ(raw[0], expected);
    EXPECT_EQ(raw[0].substr(0, 3), std::string("\x50\x38\x27"));
    EXPECT_EQ(raw[2].substr(0, 2), std::string("\xc4\x89"));
}

// The display gets no answer read back: only the busy-waits after the clear
// and after the transfer command give it time, so they must show on the link
// as gaps of their full length (and not much more) before the next byte.
// The display's own readiness answer is never awaited.
TEST(GraphRedraw, WaitsAfterTheClearAndTheTransferCommandShowOnTheLink)
{
    vb::reset();
    // The third sample needs factor 2; no pulses while it is redrawn.
    vb::setWindowCounts({7, 7, 300, 0});
    std::vector<vb::Cycles> byteStarts;
    vb::onWireByte([&](vb::Cycles start, uint8_t) { byteStarts.push_back(start); });
    vb::stopAfterCycles(3);
    vb::run();
    EXPECT_TRUE(vb::takeFaults().empty());

    const vb::Cycles byteTime = 10 * 3333;  // 9600 baud at 32 MHz
    const struct {
        const char* command;
        uint32_t wait;  // Delay iterations
    } gaps[] = {
        {"cle 2,0", 2000},
        {"addt 2,0,2", 200000},
    };
    for (const auto& g : gaps) {
        // The command's last byte (its third terminator byte) on the wire.
        size_t last = 0;
        bool found = false;
        for (const vb::Transfer& t : vb::transfers()) {
            last += t.bytes.size() + (t.raw ? 0 : 3);
            if (!t.raw && t.bytes == g.command) {
                found = true;
                break;
            }
        }
        ASSERT_TRUE(found) << g.command;
        ASSERT_LT(last, byteStarts.size()) << "nothing after " << g.command;
        vb::Cycles gap = byteStarts[last] - (byteStarts[last - 1] + byteTime);
        vb::Cycles waited = g.wait * vb::kDelayIterationCycles;
        EXPECT_GE(gap, waited) << "after " << g.command;
        // Ticks that fall into the wait lengthen it a little.
        EXPECT_LE(gap, waited + waited / 100 + 4 * vb::kBoardOpCycles) << "after " << g.command;
    }
}
