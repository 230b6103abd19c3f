// A key held down: one action at the press, then the hold wait up to 64
// counted ticks, then one action per pass of the main loop; the power key
// held outside the menu ends in standby once held past 200 ticks.
#include "display/menu.h"
#include "virtual_board/costs.h"
#include "keys_power/key_script.h"
#include "shared.h"

namespace {

class HeldKey : public KeyScript {
protected:
    // A measurement cycle ran between a and b (it holds up the loop, so the
    // next repeat comes later than one pass).
    static bool cycleBetween(vb::Cycles a, vb::Cycles b)
    {
        for (const vb::Transfer& t : vb::transfers()) {
            if (!t.raw && t.time > a && t.time < b && t.bytes.rfind("batmeter.val=", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // Successive repeats are one loop pass apart, unless a cycle came between.
    static void expectOnePerPass(const std::vector<vb::Cycles>& times, size_t from, vb::Cycles pass)
    {
        for (size_t i = from; i < times.size(); i++) {
            if (!cycleBetween(times[i - 1], times[i])) {
                EXPECT_LT(times[i] - times[i - 1], pass) << "repeat " << i << " waited";
            }
        }
    }
};

TEST_F(HeldKey, DownKeyStepsAtThePressThenOncePerPassAfterTheHoldBound)
{
    vb::Cycles pressed = 0;
    afterCycle(1, tap(vb::Key::Menu));
    afterCycle(2, press({vb::Key::Down}, vb::seconds(2), &pressed));
    runCycles(6);

    // Each step starts with the un-highlight of the item it leaves.
    std::vector<vb::Cycles> steps;
    for (int item = 0; item < 4; item++) {
        vb::Cycles t = firstCommand("item" + std::to_string(item) + ".bco=65535", pressed);
        ASSERT_NE(t, vb::kNever) << "no step from item " << item;
        steps.push_back(t);
    }
    EXPECT_LT(steps[0] - pressed, vb::milliseconds(20)) << "the press acts at once";
    EXPECT_GE(steps[1] - pressed, vb::milliseconds(640)) << "no repeat before 64 counted ticks";
    EXPECT_LT(steps[1] - pressed, vb::milliseconds(1200));
    expectOnePerPass(steps, 2, vb::milliseconds(60));

    // On the last item the held key goes on passing but sends nothing.
    std::vector<std::string> expected = {"page 1", "item0.bco=65535", "item0.bco=64520"};
    for (int item = 0; item < 4; item++) {
        expected.push_back("item" + std::to_string(item) + ".bco=65535");
        expected.push_back("item" + std::to_string(item + 1) + ".bco=64520");
    }
    EXPECT_EQ(keyCommands(), expected);
    EXPECT_EQ(menuPos, 4);
    EXPECT_EQ(oldMenuPos, 4);
}

TEST_F(HeldKey, PowerKeyOutsideTheMenuTogglesThenGoesToStandby)
{
    vb::Cycles pressed = 0;
    afterCycle(1, press({vb::Key::Power}, vb::seconds(3), &pressed));
    EXPECT_EQ(vb::run(), vb::RunEnd::NothingToWake);

    ASSERT_EQ(vb::standbyAttempts().size(), 1u);
    EXPECT_EQ(vb::standbyEntries(), 1u);
    EXPECT_EQ(vb::powerOns(), 1u);
    vb::Cycles standby = vb::standbyAttempts()[0];
    EXPECT_GE(standby, pressed + vb::milliseconds(2010)) << "standby needs keyTime above 200";
    // Noticed within a pass or two, one of them with a screen toggle.
    EXPECT_LT(standby, pressed + vb::milliseconds(2400));

    std::vector<vb::Cycles> toggles;
    int level = 1;
    for (const vb::Edge& e : edgesOf('A', 8)) {
        if (e.time < pressed || e.time >= standby) {
            continue;
        }
        EXPECT_EQ(e.level, 1 - level) << "the screen toggles on every repeat";
        level = e.level;
        toggles.push_back(e.time);
    }
    ASSERT_GE(toggles.size(), 3u);
    EXPECT_LT(toggles[0] - pressed, vb::milliseconds(20));
    EXPECT_GE(toggles[1] - pressed, vb::milliseconds(640));
    // Switching on waits 200000 iterations for the display.
    expectOnePerPass(toggles, 2, vb::milliseconds(100));

    // Standby: the bus off, one beep, then every pin let go.
    std::vector<vb::Edge> bus = edgesOf('A', 15);
    ASSERT_GE(bus.size(), 2u);
    const vb::Edge& busOff = bus[bus.size() - 2];
    EXPECT_EQ(busOff.level, 0);
    EXPECT_GT(busOff.time, toggles.back());
    EXPECT_EQ(beeperPeriods(busOff.time, standby), 101);
    EXPECT_EQ(bus.back().level, -1);
    EXPECT_EQ(edgesOf('A', 8).back().level, -1);
    EXPECT_TRUE(keyCommands().empty());
}

TEST_F(HeldKey, PowerKeyInTheMenuLeavesItThenTogglesTheScreen)
{
    vb::Cycles pressed = 0;
    afterCycle(1, tap(vb::Key::Menu));
    afterCycle(2, press({vb::Key::Power}, vb::milliseconds(1200), &pressed));
    runCycles(5);

    EXPECT_EQ(keyCommands(pressed), (std::vector<std::string>{"page 0"}));
    EXPECT_FALSE(inMenu);
    std::vector<vb::Edge> rail;
    for (const vb::Edge& e : edgesOf('A', 8)) {
        if (e.time >= pressed) {
            rail.push_back(e);
        }
    }
    ASSERT_GE(rail.size(), 2u);
    EXPECT_GE(rail[0].time, pressed + vb::milliseconds(640)) << "the first toggle is a repeat";
    EXPECT_EQ(rail[0].level, 0);
    EXPECT_EQ(vb::standbyAttempts().size(), 0u);
}

// Mute silences every beep until standby, whose own beep always sounds.
struct MuteCase {
    int downTaps;
    int periods;  // beeper periods from the switch going off to standby
    int audibleOfThree;  // beeps of beepbeepbeep that sound
};

class MuteOnPowerOff : public KeyScript, public ::testing::WithParamInterface<MuteCase> {};

TEST_P(MuteOnPowerOff, SilencesTheThreeBeepsButNotTheStandbyBeep)
{
    const MuteCase& c = GetParam();
    uint32_t n = 1;
    for (int i = 0; i < c.downTaps; i++) {
        afterCycle(n++, tap(vb::Key::Down));
    }
    bool mutedBefore = false;
    vb::Cycles off = 0;
    afterCycle(n, [&] {
        mutedBefore = Mute;
        off = vb::now();
        vb::setPowerSwitch(false);
    });
    // The next cycle falls due at the end of the tick that counts its
    // second, whichever revision's timebase counts it.
    vb::Cycles due = vb::kNever;
    vb::onProbe([&](vb::Cycles t, vb::Probe p, bool level) {
        if (p == vb::Probe::TickHandler && !level && off != 0 && due == vb::kNever && second >= 1) {
            due = t;
        }
    });
    EXPECT_EQ(vb::run(), vb::RunEnd::NothingToWake);

    EXPECT_EQ(mutedBefore, c.downTaps % 2 == 1);
    ASSERT_EQ(vb::standbyEntries(), 1u);
    EXPECT_EQ(beeperPeriods(off, vb::kNever), c.periods);
    EXPECT_FALSE(Mute) << "standby clears it";

    // The bus goes off after beepbeepbeep, whose three pauses remain when
    // muted.
    const vb::Cycles beep = 101 * (2 * vb::kBoardOpCycles + 2 * 1000 * vb::kDelayIterationCycles);
    const vb::Cycles pauses = 3 * 100000 * vb::kDelayIterationCycles;
    ASSERT_NE(due, vb::kNever);
    vb::Cycles expected = due + pauses + c.audibleOfThree * beep;
    std::vector<vb::Edge> bus = edgesOf('A', 15);
    ASSERT_GE(bus.size(), 2u);
    vb::Cycles busOff = bus[bus.size() - 2].time;
    EXPECT_GE(busOff, expected);
    EXPECT_LT(busOff, expected + vb::milliseconds(25));
    EXPECT_TRUE(keyCommands().empty()) << "down outside the menu only mutes";
}

void PrintTo(const MuteCase& c, std::ostream* os)
{
    *os << c.downTaps << " taps of the down key";
}

INSTANTIATE_TEST_SUITE_P(Taps, MuteOnPowerOff,
                         ::testing::Values(MuteCase{0, 4 * 101, 3}, MuteCase{1, 101, 0}, MuteCase{2, 4 * 101, 3}),
                         [](const ::testing::TestParamInfo<MuteCase>& info) {
                             return "DownTapped" + std::to_string(info.param.downTaps);
                         });

}  // namespace
