// The key commands as a state table: from a given menu state, one key gives
// exactly these commands and this state. keyParse is called directly, on a
// repeat pass (key down, already past the hold bound) so that it returns at
// once; the paths through the tick are in the run-based tests below.
#include <algorithm>
#include <ostream>

#include "display/link.h"
#include "display/menu.h"
#include "input/tick.h"
#include "keys_power/key_script.h"
#include "power/rails.h"
#include "shared.h"

namespace {

struct MenuState {
    bool inMenu;
    uint8_t menuNum, menuPos, maxPos, oldMenuPos;
};

bool operator==(const MenuState& a, const MenuState& b)
{
    return a.inMenu == b.inMenu && a.menuNum == b.menuNum && a.menuPos == b.menuPos && a.maxPos == b.maxPos &&
           a.oldMenuPos == b.oldMenuPos;
}

std::ostream& operator<<(std::ostream& os, const MenuState& s)
{
    return os << "{inMenu " << s.inMenu << ", page " << int(s.menuNum) + 1 << ", pos " << int(s.menuPos)
              << ", max " << int(s.maxPos) << ", old " << int(s.oldMenuPos) << "}";
}

struct Row {
    const char* name;
    MenuState before;
    bool muteBefore;
    uint8_t code;
    std::vector<std::string> sent;
    MenuState after;
    bool restore;  // isNeedRestore afterwards (false before)
    bool muteAfter;
};

std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << r.name;
}

const std::string col(int item)
{
    return "item" + std::to_string(item) + ".bco=65535";
}
const std::string hl(int item)
{
    return "item" + std::to_string(item) + ".bco=64520";
}

constexpr MenuState mainPage{false, 0, 0, 4, 0};

const Row rows[] = {
    {"MenuFromMainPage", mainPage, false, keyMenu, {"page 1", col(0), hl(0)}, {true, 0, 0, 4, 0}, false, false},
    {"MenuFromPage1Item3", {true, 0, 3, 4, 2}, false, keyMenu, {"page 1", col(2), hl(0)}, {true, 0, 0, 4, 2}, false, false},
    {"MenuFromPage2UnhighlightsOldPos", {true, 1, 5, 7, 7}, false, keyMenu, {"page 1", col(7), hl(0)}, {true, 0, 0, 4, 7}, false, false},
    {"MenuFromPage3", {true, 2, 2, 3, 1}, false, keyMenu, {"page 1", col(1), hl(0)}, {true, 0, 0, 4, 1}, false, false},
    {"MenuFromMainPageKeepsOldPosOfLastMenu", {false, 2, 2, 3, 3}, false, keyMenu, {"page 1", col(3), hl(0)}, {true, 0, 0, 4, 3}, false, false},
    {"PowerInMenuLeavesAndKeepsPosition", {true, 1, 3, 7, 2}, false, keyPower, {"page 0"}, {false, 1, 3, 7, 2}, true, false},
    {"SelectItem0Page1Leaves", {true, 0, 0, 4, 1}, false, keySelect, {"page 0"}, {false, 0, 0, 4, 1}, true, false},
    {"SelectItem4Page1StopsAtPage2", {true, 0, 4, 4, 3}, false, keySelect, {"page 2", col(3), hl(0)}, {true, 1, 0, 7, 3}, false, false},
    {"SelectItem0Page2OpensPage3", {true, 1, 0, 7, 1}, false, keySelect, {"page 3", col(1), hl(0)}, {true, 2, 0, 3, 1}, false, false},
    {"SelectItem2Page1", {true, 0, 2, 4, 1}, false, keySelect, {}, {true, 0, 2, 4, 1}, false, false},
    {"SelectItem7Page2", {true, 1, 7, 7, 6}, false, keySelect, {}, {true, 1, 7, 7, 6}, false, false},
    {"SelectItem0Page3", {true, 2, 0, 3, 1}, false, keySelect, {}, {true, 2, 0, 3, 1}, false, false},
    {"SelectItem3Page3", {true, 2, 3, 3, 2}, false, keySelect, {}, {true, 2, 3, 3, 2}, false, false},
    {"UpMoves", {true, 1, 3, 7, 0}, false, keyUp, {col(3), hl(2)}, {true, 1, 2, 7, 3}, false, false},
    {"UpOnItem0StaysAndSetsOldPos", {true, 0, 0, 4, 3}, false, keyUp, {}, {true, 0, 0, 4, 0}, false, false},
    {"DownMoves", {true, 1, 6, 7, 5}, true, keyDown, {col(6), hl(7)}, {true, 1, 7, 7, 6}, false, true},
    {"DownOnLastItemStaysAndSetsOldPos", {true, 1, 7, 7, 3}, false, keyDown, {}, {true, 1, 7, 7, 7}, false, false},
    {"DownOnLastItemPage3", {true, 2, 3, 3, 2}, false, keyDown, {}, {true, 2, 3, 3, 3}, false, false},
    {"DownOnMainPageMutes", mainPage, false, keyDown, {}, mainPage, false, true},
    {"DownOnMainPageUnmutes", mainPage, true, keyDown, {}, mainPage, false, false},
    {"UpOnMainPage", {false, 1, 3, 7, 2}, false, keyUp, {}, {false, 1, 3, 7, 2}, false, false},
    {"SelectOnMainPage", {false, 0, 0, 4, 0}, false, keySelect, {}, {false, 0, 0, 4, 0}, false, false},
    {"PowerAndMenuInMenu", {true, 0, 2, 4, 1}, false, 28, {}, {true, 0, 2, 4, 1}, false, false},
    {"PowerAndMenuOnMainPage", mainPage, false, 28, {}, mainPage, false, false},
    {"UpAndDownInMenu", {true, 1, 3, 7, 2}, true, 19, {}, {true, 1, 3, 7, 2}, false, true},
    {"AllKeys", {true, 0, 0, 4, 0}, false, 0, {}, {true, 0, 0, 4, 0}, false, false},
    {"NoKey", {true, 0, 4, 4, 3}, false, keyNone, {}, {true, 0, 4, 4, 3}, false, false},
};

class KeyTable : public BoardTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        SetupUSART();
        initPowerCtl();
        powerCtl(DISP, ON);
    }
};

TEST_P(KeyTable, OneKeyGivesItsCommandsAndState)
{
    const Row& r = GetParam();
    inMenu = r.before.inMenu;
    menuNum = r.before.menuNum;
    menuPos = r.before.menuPos;
    maxPos = r.before.maxPos;
    oldMenuPos = r.before.oldMenuPos;
    Mute = r.muteBefore;
    keyPressed = r.code;
    keyReleased = r.code == keyNone;
    keyTime = r.code == keyNone ? 0 : 64;
    size_t railEdges = edgesOf('A', 8).size();

    keyParse();

    EXPECT_EQ(commands(), r.sent);
    EXPECT_EQ((MenuState{inMenu, menuNum, menuPos, maxPos, oldMenuPos}), r.after);
    EXPECT_EQ(isNeedRestore, r.restore);
    EXPECT_EQ(Mute, r.muteAfter);
    EXPECT_TRUE(screenOn);
    EXPECT_EQ(edgesOf('A', 8).size(), railEdges) << "no key here may switch the display";
}

INSTANTIATE_TEST_SUITE_P(Rows, KeyTable, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The power key outside the menu toggles the display rail, sends nothing,
// and asks for a redraw only when the screen comes on (after the rail's
// settle wait of 200000 iterations). Held 200 ticks is not yet standby.
TEST_F(KeyTable, PowerOnMainPageTogglesTheScreen)
{
    keyPressed = keyPower;
    keyReleased = false;
    keyTime = 200;

    keyParse();
    EXPECT_FALSE(screenOn);
    EXPECT_FALSE(vb::pinLevel('A', 8));
    EXPECT_FALSE(isNeedRestore);

    vb::Cycles before = vb::now();
    keyParse();
    EXPECT_TRUE(screenOn);
    EXPECT_TRUE(vb::pinLevel('A', 8));
    EXPECT_TRUE(isNeedRestore);
    EXPECT_GE(vb::now() - before, vb::Cycles(200000) * 11);

    EXPECT_TRUE(commands().empty());
    EXPECT_FALSE(inMenu);
    EXPECT_EQ(vb::standbyAttempts().size(), 0u);
}

// ------------------------------------------------------------------ runs

using MenuRun = KeyScript;

// The down key on item 7 of page 2 leaves 7 in oldMenuPos; page 1 then
// un-highlights an item it does not have.
TEST_F(MenuRun, PageOneReopenedFromPageTwoUnhighlightsTheOldPosition)
{
    uint32_t n = 1;
    afterCycle(n++, tap(vb::Key::Menu));
    for (int i = 0; i < 4; i++) {
        afterCycle(n++, tap(vb::Key::Down));
    }
    afterCycle(n++, tap(vb::Key::Select));
    for (int i = 0; i < 8; i++) {
        afterCycle(n++, tap(vb::Key::Down));  // the eighth is on item 7
    }
    afterCycle(n++, tap(vb::Key::Menu));
    runCycles(n + 1);

    std::vector<std::string> expected = {"page 1", col(0), hl(0)};
    for (int i = 0; i < 4; i++) {
        expected.insert(expected.end(), {col(i), hl(i + 1)});
    }
    expected.insert(expected.end(), {"page 2", col(3), hl(0)});
    for (int i = 0; i < 7; i++) {
        expected.insert(expected.end(), {col(i), hl(i + 1)});
    }
    expected.insert(expected.end(), {"page 1", col(7), hl(0)});
    EXPECT_EQ(keyCommands(), expected);
    EXPECT_EQ((MenuState{inMenu, menuNum, menuPos, maxPos, oldMenuPos}), (MenuState{true, 0, 0, 4, 7}));
}

// Keys act whatever the screen shows: the menu opens on a dark display, its
// commands go to the unpowered display, and leaving it keeps the rail off.
TEST_F(MenuRun, MenuOnADarkDisplay)
{
    afterCycle(1, tap(vb::Key::Power));
    afterCycle(2, tap(vb::Key::Menu));
    afterCycle(3, tap(vb::Key::Down));
    afterCycle(4, tap(vb::Key::Power));
    bool restoreAfterLeaving = false;
    afterCycle(4, [&] { restoreAfterLeaving = isNeedRestore; }, vb::milliseconds(300));
    runCycles(6);

    std::vector<std::string> sent;
    for (const vb::Transfer& t : vb::transfers()) {
        if (!t.raw && isKeyCommand(t.bytes)) {
            sent.push_back(t.bytes);
            EXPECT_FALSE(t.displayPowered) << t.bytes;
        }
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"page 1", col(0), hl(0), col(0), hl(1), "page 0"}));
    EXPECT_TRUE(restoreAfterLeaving);
    EXPECT_FALSE(screenOn);
    EXPECT_FALSE(inMenu);
    std::vector<vb::Edge> rail = edgesOf('A', 8);
    ASSERT_FALSE(rail.empty());
    EXPECT_EQ(rail.back().level, 0) << "leaving the menu must not switch the screen on";
}

// The screen comes back on page 0 by itself: the power key sends no page
// command, and the next cycle redraws the time and the graph.
TEST_F(MenuRun, ScreenOnAgainRestoresAtTheNextCycle)
{
    afterCycle(2, tap(vb::Key::Power));
    afterCycle(3, tap(vb::Key::Power));
    runCycles(5);

    EXPECT_TRUE(keyCommands().empty());
    std::vector<std::vector<std::string>> cycles = transfersByCycle();
    ASSERT_EQ(cycles.size(), 5u);
    auto has = [](const std::vector<std::string>& c, const std::string& s) {
        return std::find(c.begin(), c.end(), s) != c.end();
    };
    EXPECT_FALSE(has(cycles[2], "cle 2,0"));
    EXPECT_TRUE(has(cycles[3], "time.txt=\"00:00\"")) << "the redraw starts with the time text";
    EXPECT_TRUE(has(cycles[3], "cle 2,0"));
    EXPECT_FALSE(has(cycles[4], "cle 2,0"));
    EXPECT_TRUE(screenOn);
    EXPECT_TRUE(vb::pinLevel('A', 8));
}

// Two keys together have no action, yet the call still holds the loop until
// the hold bound: a cycle falling due meanwhile waits, and is not skipped.
TEST_F(MenuRun, TwoKeysTogetherOnlyWait)
{
    vb::Cycles pressed = 0;
    // 800 ms after the third cycle's counting window opened: its successor
    // falls due 200 ms into the press.
    afterCommand("batmeter.bco=", 3, press({vb::Key::Power, vb::Key::Menu}, vb::milliseconds(1500), &pressed),
                 vb::milliseconds(800));
    runCycles(6);

    EXPECT_TRUE(keyCommands().empty());
    EXPECT_FALSE(inMenu);
    EXPECT_TRUE(screenOn);
    EXPECT_FALSE(Mute);
    EXPECT_EQ(edgesOf('A', 8).size(), 2u) << "only the start-up drove the display rail (low, then on)";
    vb::Cycles nextCycle = firstCommand("batmeter.bco=65535", pressed);
    ASSERT_NE(nextCycle, vb::kNever);
    EXPECT_GE(nextCycle, pressed + vb::milliseconds(640)) << "the cycle ran while the keys were in the hold wait";
    EXPECT_LT(nextCycle, pressed + vb::milliseconds(800));
    EXPECT_EQ(Time.sec, 6) << "no cycle was skipped";
}

}  // namespace
