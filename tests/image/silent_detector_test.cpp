// A detector that falls silent in an extreme field, on both backends: above
// its threshold a random rate gives no pulses at all, the run then the same
// as one in no field, and at the threshold itself it still pulses.
#include "image_fixture.h"

namespace {

constexpr uint64_t kSeed = 5;
constexpr double kSilentAbove = 125600;  // 1000 uSv/h

struct Backend {
    const char* name;
    Device& (*device)();
};

const Backend kBackends[] = {{"virtual board", virtualBoard}, {"image", image}};

// 100 pulses a second, `strong` from 2 s to 4 s, 100 again until 6 s.
Outcome run(Device& device, double silentAbove, double strong)
{
    return runOn(device, [&](Device& d) {
        d.setDetectorSilentAbove(silentAbove);
        d.setPulseRate(100, kSeed);
        d.at(vb::seconds(2), [&d, strong] { d.changePulseRate(strong); });
        d.at(vb::seconds(4), [&d] { d.changePulseRate(100); });
        d.stopAt(vb::seconds(6));
    });
}

void expectSameRun(const Outcome& a, const Outcome& b)
{
    EXPECT_EQ(a.emitted, b.emitted);
    EXPECT_EQ(a.counted, b.counted);
    EXPECT_EQ(a.beeperEdges, b.beeperEdges);
    ASSERT_EQ(a.transfers.size(), b.transfers.size());
    for (size_t i = 0; i < a.transfers.size(); i++) {
        EXPECT_EQ(a.transfers[i].time, b.transfers[i].time) << i;
        EXPECT_EQ(a.transfers[i].bytes, b.transfers[i].bytes) << i;
    }
}

TEST(SilentDetector, AboveItsFieldItIsTheRunOfNoFieldAndAtItItPulses)
{
    for (const Backend& b : kBackends) {
        SCOPED_TRACE(b.name);
        Device& d = b.device();
        Outcome silent = run(d, kSilentAbove, 2 * kSilentAbove);
        EXPECT_TRUE(silent.faults.empty()) << silent.faults.front();
        expectSameRun(silent, run(d, HUGE_VAL, 0));
        Outcome held = run(d, HUGE_VAL, 2 * kSilentAbove);
        EXPECT_GT(held.emitted, silent.emitted + 400000) << "held, the strong field's pulses are emitted";

        Outcome atIt = run(d, kSilentAbove, kSilentAbove);
        expectSameRun(atIt, run(d, HUGE_VAL, kSilentAbove));
        EXPECT_GT(atIt.emitted, 200000u);
    }
}

}  // namespace
