// The 100 Hz tick on its own: key codes, press, hold and release tracking,
// and the timebase. Only the keypad and the tick are set up, so every
// spinPoint() is exactly one tick.
#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "input/tick.h"
#include "shared.h"
#include "support/board_fixture.h"

namespace {

// One bit per key, in the order of vb::Key (PB5..PB9).
constexpr uint8_t P = 1, M = 2, U = 4, D = 8, S = 16;

void setKeys(uint8_t down)
{
    for (int k = 0; k < 5; k++) {
        vb::setKey(static_cast<vb::Key>(k), (down >> k) & 1);
    }
}

struct KeyState {
    int code;
    bool released;
    int time;
    bool operator==(const KeyState& o) const
    {
        return code == o.code && released == o.released && time == o.time;
    }
};

std::ostream& operator<<(std::ostream& os, const KeyState& s)
{
    return os << "{code " << s.code << ", released " << s.released << ", time " << s.time << "}";
}

KeyState keyState()
{
    return {keyPressed, keyReleased, keyTime};
}

class TickFixture : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        RCC_AHBPeriphClockCmd(RCC_AHBPeriph_GPIOB, ENABLE);
        initKeypad();
    }

    // Lets exactly one tick pass.
    static void tick()
    {
        int before = subsecond;
        spinPoint();
        EXPECT_EQ(int(subsecond), (before + 1) % 100) << "not exactly one tick";
    }
};

struct Step {
    uint8_t keysDown;
    KeyState after;
};

struct KeyCase {
    const char* name;
    std::vector<Step> steps;
};

class KeySequence : public TickFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeySequence, TickByTick)
{
    // At reset no key is seen: both codes 31, released, no hold time.
    EXPECT_EQ(keyState(), (KeyState{31, true, 0}));
    EXPECT_EQ(int(oldKeyPressed), 31);
    int n = 0;
    for (const Step& step : GetParam().steps) {
        setKeys(step.keysDown);
        tick();
        EXPECT_EQ(keyState(), step.after) << "after tick " << ++n;
    }
}

const KeyCase keyCases[] = {
    {"NoKeyChangesNothing", {{0, {31, true, 0}}, {0, {31, true, 0}}}},
    {"PowerKey", {{P, {30, false, 0}}, {P, {30, false, 1}}, {P, {30, false, 2}}, {0, {31, true, 0}}}},
    {"MenuKey", {{M, {29, false, 0}}, {M, {29, false, 1}}, {0, {31, true, 0}}}},
    {"UpKey", {{U, {27, false, 0}}, {U, {27, false, 1}}, {0, {31, true, 0}}}},
    {"DownKey", {{D, {23, false, 0}}, {D, {23, false, 1}}, {0, {31, true, 0}}}},
    {"SelectKey", {{S, {15, false, 0}}, {S, {15, false, 1}}, {0, {31, true, 0}}}},
    {"OneTickPress", {{M, {29, false, 0}}, {0, {31, true, 0}}, {0, {31, true, 0}}}},
    {"MenuWithPowerGives28", {{P | M, {28, false, 0}}, {P | M, {28, false, 1}}, {0, {31, true, 0}}}},
    // Up, then down as well, then up let go: no release in between, so the
    // hold time runs on from the first press.
    {"CodeChangeWithoutReleaseKeepsCounting",
     {{U, {27, false, 0}},
      {U, {27, false, 1}},
      {U | D, {19, false, 2}},
      {D, {23, false, 3}},
      {S, {15, false, 4}},
      {0, {31, true, 0}}}},
    {"PressAfterReleaseStartsFromZero",
     {{U, {27, false, 0}}, {U, {27, false, 1}}, {0, {31, true, 0}}, {D, {23, false, 0}}, {D, {23, false, 1}}}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeySequence, ::testing::ValuesIn(keyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

using Tick = TickFixture;

TEST_F(Tick, EveryCombinationOfKeysGivesItsCode)
{
    for (int down = 0; down < 32; down++) {
        setKeys(static_cast<uint8_t>(down));
        tick();
        EXPECT_EQ(int(keyPressed), 31 ^ down) << "keys down " << down;
    }
}

TEST_F(Tick, HoldTimeStopsAt254)
{
    setKeys(S);
    for (int ticks = 1; ticks <= 300; ticks++) {
        tick();
        ASSERT_EQ(int(keyTime), ticks - 1 < 254 ? ticks - 1 : 254) << "tick " << ticks << " of the hold";
        ASSERT_FALSE(bool(keyReleased));
    }
    setKeys(0);
    tick();
    EXPECT_EQ(keyState(), (KeyState{31, true, 0}));
}

TEST_F(Tick, TicksEvery10msAndCountsSeconds)
{
    // The set-up leaves the update flag set: the first tick came at once.
    EXPECT_EQ(int(subsecond), 1);
    EXPECT_EQ(int(second), 0);
    tick();
    vb::Cycles before = vb::now();
    tick();
    EXPECT_EQ(vb::now() - before, vb::milliseconds(10));
    for (int i = 0; i < 96; i++) {
        tick();
    }
    EXPECT_EQ(int(subsecond), 99);
    EXPECT_EQ(int(second), 0);
    tick();
    EXPECT_EQ(int(subsecond), 0);
    EXPECT_EQ(int(second), 1);

    // Nobody clears it here: it wraps.
    second = 65535;
    subsecond = 99;
    tick();
    EXPECT_EQ(int(second), 0);
    EXPECT_EQ(int(subsecond), 0);
}

TEST_F(Tick, EntryWithoutTheUpdateFlagChangesNothing)
{
    setKeys(U);
    tick();
    tick();
    const KeyState held = keyState();
    const int sub = subsecond;
    // Between ticks the flag is clear; a stray entry must leave it all.
    TIM4_IRQHandler();
    EXPECT_EQ(keyState(), held);
    EXPECT_EQ(int(oldKeyPressed), 27);
    EXPECT_EQ(int(subsecond), sub);
    // And the next real tick still comes and counts.
    tick();
    EXPECT_EQ(int(keyTime), held.time + 1);
}

}  // namespace
