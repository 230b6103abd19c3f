// The beeper pin heard as beeps and clicks, from changes at given times:
// a tone is no click, however it starts or ends; a short pulse of either
// level is one click at its start; a change that belongs to no tone is a
// click, known once the pin has been quiet long enough.
#include <gtest/gtest.h>

#include <vector>

#include "sim/expect/expect_beeper.h"

namespace {

struct Change {
    double us;
    bool high;
};

struct Heard {
    std::vector<vb::Cycles> beeps, clicks;
};

Heard hear(const std::vector<Change>& changes, double quietUntilUs)
{
    Heard heard;
    BeeperSounds sounds([&](vb::Cycles t) { heard.beeps.push_back(t); },
                        [&](vb::Cycles t) { heard.clicks.push_back(t); });
    for (const Change& c : changes) sounds.changed(vb::Cycles(c.us * vb::microseconds(1)), c.high);
    sounds.quietUntil(vb::Cycles(quietUntilUs * vb::microseconds(1)));
    return heard;
}

vb::Cycles us(double t)
{
    return vb::Cycles(t * vb::microseconds(1));
}

// `changes` changes 410 us apart (the tone's pitch) from `start`.
std::vector<Change> tone(double start, int changes, bool firstHigh = true)
{
    std::vector<Change> t;
    for (int i = 0; i < changes; i++) t.push_back({start + 410.0 * i, (i % 2 == 0) == firstHigh});
    return t;
}

std::vector<Change> operator+(std::vector<Change> a, const std::vector<Change>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(BeeperSounds, TonesAndClicksApart)
{
    const struct {
        const char* what;
        std::vector<Change> changes;
        double quietUntil;
        std::vector<vb::Cycles> clicks;
        bool beep;
    } cases[] = {
        {"a tone, begun from low and ended low", tone(10000, 20), 100000, {}, true},
        {"low pulses from high: the first rise alone, each pulse's start",
         {{0, true}, {10000, false}, {10008, true}, {20000, false}, {20008, true}},
         100000,
         {us(0), us(10000), us(20000)},
         false},
        {"high pulses from low", {{10000, true}, {10008, false}, {20000, true}, {20008, false}}, 100000,
         {us(10000), us(20000)}, false},
        {"a lone change after a tone", tone(10000, 20) + std::vector<Change>{{50000, true}}, 100000, {us(50000)}, true},
        {"a lone change a millisecond before a pulse", {{5000, true}, {6000, false}, {6008, true}}, 100000,
         {us(5000), us(6000)}, false},
        {"a pulse in a tone's high half",
         tone(1000, 11) + std::vector<Change>{{5300, false}, {5308, true}} + tone(5510, 11, false), 100000, {us(5300)},
         true},
        {"halves of a tone's pitch, too few for a tone", tone(1000, 5), 100000,
         {us(1000), us(1410), us(1820), us(2230), us(2640)}, false},
        {"a lone change not yet known: quiet for less than the longest half", {{5000, true}}, 5000 + 2000, {}, false},
        {"a lone change known after the longest half of quiet", {{5000, true}}, 5000 + 2001, {us(5000)}, false},
        {"the same level again is no change", {{5000, true}, {5400, true}, {5800, true}}, 100000, {us(5000)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Heard heard = hear(c.changes, c.quietUntil);
        EXPECT_EQ(heard.clicks, c.clicks);
        EXPECT_EQ(!heard.beeps.empty(), c.beep);
    }
}

// A tone is heard from its first change, whatever level the pin rested at.
TEST(BeeperSounds, ABeepIsHeardAtItsFirstChange)
{
    Heard fromLow = hear(tone(10000, 20), 100000);
    ASSERT_FALSE(fromLow.beeps.empty());
    EXPECT_EQ(fromLow.beeps.front(), us(10000));
    // After a click the pin rests high: the tone's first change is a fall.
    Heard heard = hear(std::vector<Change>{{0, true}} + tone(10000, 20, false), 100000);
    ASSERT_FALSE(heard.beeps.empty());
    EXPECT_EQ(heard.beeps.front(), us(10000));
    EXPECT_EQ(heard.clicks, std::vector<vb::Cycles>{us(0)});
}
