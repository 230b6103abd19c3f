// The beeper and the power rails called directly. No interrupt source is set
// up, so every busy-wait takes exactly its iterations and times are exact.
#include <string>
#include <vector>

#include "board/board.h"
#include "power/beeper.h"
#include "power/rails.h"
#include "shared.h"
#include "support/board_fixture.h"
#include "virtual_board/costs.h"

namespace {

using vb::kBoardOpCycles;
using vb::kDelayIterationCycles;

// A set or reset operation, then the 1000-iteration half period.
constexpr vb::Cycles kHalfPeriod = kBoardOpCycles + 1000 * kDelayIterationCycles;
// A wait without a pin operation: the set that ends the pause is already counted in the half
// period beside it.
constexpr vb::Cycles kPause = 100000 * kDelayIterationCycles;

// Puts the beeper pin in its working state and notes the time and edge count at that point, so
// that the tests measure only what the beeper calls themselves add.
class Beeper : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        // PB3 as the start-up sequence leaves it.
        RCC_AHBPeriphClockCmd(RCC_AHBPeriph_GPIOB, ENABLE);
        // Not initialised by its declaration, so the fields must be filled in before GPIO_Init
        // reads them.
        GPIO_InitTypeDef pins;
        pins.GPIO_Pin = GPIO_Pin_3 | GPIO_Pin_4;
        pins.GPIO_Mode = GPIO_Mode_OUT;
        pins.GPIO_Speed = GPIO_Speed_40MHz;
        pins.GPIO_OType = GPIO_OType_PP;
        pins.GPIO_PuPd = GPIO_PuPd_NOPULL;
        GPIO_Init(GPIOB, &pins);
        // Taken last, after the register set-up, so that the cycles and edges of the set-up stay
        // out of the measurements.
        start = vb::now();
        edgesAtStart = edgesOf('B', 3).size();
    }

    // PB3's changes since the set-up.
    std::vector<vb::Edge> beeperEdges() const
    {
        // The record covers the whole test, so the edges from before the set-up ended are skipped.
        std::vector<vb::Edge> all = edgesOf('B', 3);
        return std::vector<vb::Edge>(all.begin() + static_cast<long>(edgesAtStart), all.end());
    }

    // Checks a burst of square-wave periods starting at `from` in `edges`;
    // returns the index after it.
    static size_t expectPeriods(const std::vector<vb::Edge>& edges, size_t from, uint32_t periods)
    {
        // Stands on a rising edge at the top of each round, with its falling edge at i + 1.
        // Starting from 0, 101 periods use 202 edges and 202 is returned, the first edge of the
        // next burst.
        size_t i = from;
        for (uint32_t p = 0; p < periods; p++, i += 2) {
            // With too few edges this reports how far the burst got and returns, so that nothing
            // past the end is read.
            if (i + 1 >= edges.size()) {
                ADD_FAILURE() << "only " << p << " of " << periods << " periods";
                return i;
            }
            EXPECT_EQ(edges[i].level, 1);
            EXPECT_EQ(edges[i + 1].level, 0);
            EXPECT_EQ(edges[i + 1].time - edges[i].time, kHalfPeriod) << "high half of period " << p;
            // The low time before the first period belongs to whatever came earlier, such as a
            // pause, and is left to the caller. The last low half has no edge after it here; the
            // tests cover it through the total time.
            if (p > 0) {
                EXPECT_EQ(edges[i].time - edges[i - 1].time, kHalfPeriod) << "low half of period " << p;
            }
        }
        return i;
    }

    vb::Cycles start = 0;
    size_t edgesAtStart = 0;
};

// The parameter is 16 bits wide, so the lengths can include 65535.
class BeepLength : public Beeper, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(BeepLength, GivesLengthPlusOnePeriodsAndEndsLow)
{
    const uint16_t length = GetParam();
    // Length 65535 would record 2 * 65536 = 131072 edges. Recording is switched off for it, and
    // the test relies on the elapsed time and the final level alone.
    if (length > 1000) {
        vb::recordEdges(false);
    }
    beep(length);
    // Length 0 still gives one period, and 65535 gives 65536, a number that 16 bits cannot hold.
    const vb::Cycles periods = vb::Cycles(length) + 1;
    EXPECT_EQ(vb::now() - start, periods * 2 * kHalfPeriod);
    EXPECT_FALSE(vb::pinLevel('B', 3));
    if (length <= 1000) {
        std::vector<vb::Edge> edges = beeperEdges();
        ASSERT_EQ(edges.size(), 2 * periods);
        expectPeriods(edges, 0, static_cast<uint32_t>(periods));
    }
}

// 65535 would never end with a 16-bit period counter; it must end too.
INSTANTIATE_TEST_SUITE_P(Lengths, BeepLength, ::testing::Values(0, 1, 20, 100, 65535));

TEST_F(Beeper, MutedBeepLeavesThePinAndTakesNoTime)
{
    Mute = true;
    beep(100);
    // Exact equality: a muted beep does not even spend the cycles of one pin operation.
    EXPECT_EQ(vb::now(), start);
    EXPECT_TRUE(beeperEdges().empty());
}

TEST_F(Beeper, ThreeBeepsEachFollowedByAPause)
{
    beepbeepbeep();
    std::vector<vb::Edge> edges = beeperEdges();
    // Each beep has length 100, thus 101 periods of two edges, 606 edges in all. The test stops on
    // a wrong count, since the loop indexes the edges directly.
    ASSERT_EQ(edges.size(), 3u * 2 * 101);
    size_t i = 0;
    for (int b = 0; b < 3; b++) {
        if (b > 0) {
            // The last low half, the pause, then the set of the next beep.
            EXPECT_EQ(edges[i].time - edges[i - 1].time, kHalfPeriod + kPause) << "pause before beep " << b;
        }
        // Moves on to the first rising edge of the next beep, where the pause before it is
        // measured.
        i = expectPeriods(edges, i, 101);
    }
    // Three pauses, although the edges show only the two between beeps: the one after the last
    // beep appears only in the total time.
    EXPECT_EQ(vb::now() - start, 3 * (101 * 2 * kHalfPeriod + kPause));
    EXPECT_FALSE(vb::pinLevel('B', 3));
}

TEST_F(Beeper, MutedThreeBeepsKeepOnlyThePauses)
{
    Mute = true;
    beepbeepbeep();
    EXPECT_TRUE(beeperEdges().empty());
    // Muting removes the square waves but not the waits, so the call still holds up its caller for
    // 300000 delay iterations.
    EXPECT_EQ(vb::now() - start, 3 * kPause);
}

// ------------------------------------------------------------ rails

constexpr uint8_t railPin[3] = {15, 8, 1};  // BUS5V, DISP, GNSS on port A

class Rails : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        initPowerCtl();
    }

    // Goes through powerCtl itself, so switching the display on here also spends its wait. Tests
    // that measure time read the clock after this call.
    static void setRails(bool bus, bool disp, bool gnss)
    {
        powerCtl(BUS5V, bus ? ON : OFF);
        powerCtl(DISP, disp ? ON : OFF);
        powerCtl(GNSS, gnss ? ON : OFF);
    }

    // Reads the pin levels in the order of railPin. The tests index the result with a tPowerCtl
    // value, so the two orders must agree.
    static std::vector<bool> rails()
    {
        return {vb::pinLevel('A', railPin[0]), vb::pinLevel('A', railPin[1]), vb::pinLevel('A', railPin[2])};
    }
};

TEST_F(Rails, InitLeavesAllRailsOffAndTheSenseInputsFree)
{
    EXPECT_EQ(rails(), (std::vector<bool>{false, false, false}));
    vb::PortConfig a = vb::portConfig('A');
    // Mode, speed and pull take two bits per pin and the output type one, so PA15 has its mode in
    // bits 30 and 31 and its type in bit 15.
    for (uint8_t pin : railPin) {
        EXPECT_EQ((a.moder >> (2 * pin)) & 3u, unsigned(GPIO_Mode_OUT)) << "PA" << int(pin);
        EXPECT_EQ((a.otyper >> pin) & 1u, unsigned(GPIO_OType_PP)) << "PA" << int(pin);
        EXPECT_EQ((a.ospeedr >> (2 * pin)) & 3u, unsigned(GPIO_Speed_400KHz)) << "PA" << int(pin);
        EXPECT_EQ((a.pupdr >> (2 * pin)) & 3u, unsigned(GPIO_PuPd_NOPULL)) << "PA" << int(pin);
    }
    vb::PortConfig b = vb::portConfig('B');
    // These must stay inputs without a pull resistor, which would shift the level being sensed.
    for (uint8_t pin : {1, 13}) {
        EXPECT_EQ((b.moder >> (2 * pin)) & 3u, unsigned(GPIO_Mode_IN)) << "PB" << int(pin);
        EXPECT_EQ((b.pupdr >> (2 * pin)) & 3u, unsigned(GPIO_PuPd_NOPULL)) << "PB" << int(pin);
    }
}

TEST_F(Rails, OnlyOnSwitchesTheAddressedRailOn)
{
    const tPowerCtl destinations[] = {BUS5V, DISP, GNSS};
    // LO and HI are values of the same type but count as off here: ON alone raises a rail.
    const tSwitch states[] = {OFF, ON, LO, HI};
    for (tPowerCtl d : destinations) {
        for (tSwitch s : states) {
            // From all on and from all off: the other two must not move.
            for (bool others : {true, false}) {
                setRails(others, others, others);
                // Read back from the pins and then altered in one place, so a change in either of
                // the other two rails fails the comparison.
                std::vector<bool> expected = rails();
                expected[d] = s == ON;
                // Read after setRails, whose own wait for the display must not be counted.
                vb::Cycles before = vb::now();
                powerCtl(d, s);
                std::string what = "rail " + std::to_string(d) + " state " + std::to_string(s) +
                                   (others ? ", others on" : ", others off");
                EXPECT_EQ(rails(), expected) << what;
                // Only switching the display on waits for it to come up.
                vb::Cycles wait = d == DISP && s == ON ? 200000 * kDelayIterationCycles : 0;
                EXPECT_EQ(vb::now() - before, kBoardOpCycles + wait) << what;
            }
        }
    }
}

TEST_F(Rails, DisplayOnAgainDrivesHighAgainAndWaitsAgain)
{
    powerCtl(DISP, ON);
    vb::Cycles before = vb::now();
    // The rail is already on, yet the call is not cut short: it costs the pin operation and the
    // full 200000 iterations again.
    powerCtl(DISP, ON);
    EXPECT_TRUE(vb::pinLevel('A', 8));
    EXPECT_EQ(vb::now() - before, kBoardOpCycles + 200000 * kDelayIterationCycles);
}

TEST_F(Rails, DestinationOutsideTheTableChangesNothing)
{
    for (bool on : {true, false}) {
        // The two rounds use opposite patterns, so each rail is seen both on and off and a stray
        // write in either direction would show.
        setRails(on, !on, on);
        const std::vector<bool> before = rails();
        const size_t edgesBefore = vb::edges().size();
        const vb::Cycles timeBefore = vb::now();
        // 3 is the first value past the table; 127 and 255 are the largest signed and unsigned
        // bytes.
        for (int d : {3, 4, 127, 255}) {
            for (tSwitch s : {OFF, ON}) {
                powerCtl(static_cast<tPowerCtl>(d), s);
            }
        }
        EXPECT_EQ(rails(), before);
        EXPECT_EQ(vb::edges().size(), edgesBefore);
        // No time passes at all, so the call returns without a pin operation or a wait.
        EXPECT_EQ(vb::now(), timeBefore);
    }
}

}  // namespace
