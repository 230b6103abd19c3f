// Above 1,256,000 pulses a second the emulated chip takes the random pulses
// that start while the line is low ahead of the core, and takes back those
// after a standby's start or a change of rate. Every pulse must still be
// emitted exactly when an independent model of the stream says: across the
// rate at which taking ahead starts, with pulses short enough that the line
// rises between them, after a change between two events, and through a
// standby.
#include "image_fixture.h"
#include "support/pulse_stream_model.h"

namespace {

constexpr uint64_t kSeed = 11;
constexpr double kTopRate = 12560000;  // 100,000 uSv/h

struct AheadCase {
    const char* name;
    double rate, laterRate;
    vb::Cycles width;
};

class TakenAhead : public ::testing::TestWithParam<AheadCase> {};

TEST_P(TakenAhead, EveryPulseIsEmittedAsTheStreamSays)
{
    const AheadCase& c = GetParam();
    // Change and stop at odd times, inside low stretches at the high rates.
    const vb::Cycles change = vb::milliseconds(2345) + 17;
    const vb::Cycles end = vb::milliseconds(4321) + 5;
    Outcome o = runOn(image(), [&](Device& d) {
        d.setPulseWidth(c.width);
        d.setPulseRate(c.rate, kSeed);
        d.at(change, [&d, &c] { d.changePulseRate(c.laterRate); });
        d.stopAt(end);
    });
    EXPECT_TRUE(o.faults.empty()) << o.faults.front();
    EXPECT_EQ(o.emitted, modelledPulsesBefore(kSeed, end, c.rate, {{StreamChange::Kind::Rate, change, c.laterRate}}));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, TakenAhead,
    ::testing::Values(AheadCase{"TopOfTheRangeThenFree", kTopRate, 100, vb::microseconds(25)},
                      AheadCase{"FreeThenTopOfTheRange", 1000, kTopRate, vb::microseconds(25)},
                      AheadCase{"AcrossWhereTakingAheadStarts", 1300000, 1256000, vb::microseconds(25)},
                      AheadCase{"ShortPulsesRisingBetween", 3000000, kTopRate, vb::microseconds(1)}),
    [](const ::testing::TestParamInfo<AheadCase>& info) { return std::string(info.param.name); });

TEST(TakenAhead, AChangeOfRateBetweenEventsTakesBackThePulsesAfterIt)
{
    // Made by the firmware's own run (a breakpoint's action), not at a
    // scheduled time: the pulses taken ahead past it go back to the stream.
    const vb::Cycles end = vb::milliseconds(3500);
    vb::Cycles changedAt = 0;
    Outcome o = runOn(image(), [&](Device& d) {
        d.setPulseRate(kTopRate, kSeed);
        emu::atAddress(emu::symbolAddress("_Z8keyParsev"), [&d, &changedAt] {
            if (changedAt == 0 && d.now() > vb::seconds(2)) {
                changedAt = d.now();
                d.changePulseRate(1000);
            }
        });
        d.stopAt(end);
    });
    EXPECT_TRUE(o.faults.empty()) << o.faults.front();
    ASSERT_GT(changedAt, 0u);
    EXPECT_EQ(o.emitted, modelledPulsesBefore(kSeed, end, kTopRate, {{StreamChange::Kind::Rate, changedAt, 1000}}));
}

TEST(TakenAheadThroughStandby, PulsesUpToItsStartAreEmittedAndNoneOfIt)
{
    // Switched off at 3 s, asleep at the next cycle; switched on and woken at 7 s.
    vb::Cycles asleepAt = 0, awakeAt = 0;
    Device& d = image();
    Outcome o = runOn(d, [&](Device& dev) {
        dev.onProbe([&](vb::Cycles t, vb::Probe p, bool level) {
            if (p == vb::Probe::Standby) (level ? asleepAt : awakeAt) = t;
        });
        dev.setPulseRate(kTopRate, kSeed);
        dev.at(vb::seconds(3), [&dev] { dev.setPowerSwitch(false); });
        dev.at(vb::seconds(7), [&dev] {
            dev.setPowerSwitch(true);
            dev.wakeUp();
        });
        dev.stopAt(vb::seconds(9));
    });
    d.onProbe(nullptr);
    EXPECT_TRUE(o.faults.empty()) << o.faults.front();
    ASSERT_EQ(o.standbys, 1u);
    ASSERT_GT(asleepAt, vb::seconds(3));
    ASSERT_EQ(awakeAt, vb::seconds(7));
    EXPECT_EQ(o.emitted, modelledPulsesBefore(kSeed, vb::seconds(9), kTopRate,
                                              {{StreamChange::Kind::Standby, asleepAt}, {StreamChange::Kind::Wake, awakeAt}}));
    EXPECT_EQ(o.counted, 0u) << "the line is held low from the first pulse on";
}

}  // namespace
