// A whole session by the keys and the power switch, checked command for
// command: menu walk to page 3 and back, mute, screen off and on, power
// switch off, wake-up. No pulses, battery 3900 mV (85 %), not charging.
#include "keys_power/key_script.h"
#include "shared.h"

namespace {

struct Sent {
    std::string text;  // a command, or "raw N" for N raw graph bytes
    bool powered;

    bool operator==(const Sent& o) const { return text == o.text && powered == o.powered; }
};

std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    return os << s.text << (s.powered ? "" : " (display off)");
}

class Session : public KeyScript {
protected:
    void add(std::initializer_list<std::string> texts)
    {
        for (const std::string& t : texts) {
            expected.push_back({t, powered});
        }
    }

    // One measurement cycle with no pulses; `samples` is the history's
    // length after this cycle's push.
    void cycle(bool menuOpen, bool restore, int samples)
    {
        const std::string blank = "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"\"";
        add({"batmeter.val=85", "batmeter.bco=65535", blank, blank, blank, "cpsVal.txt=\"0\"",
             "mainVal.txt=\"0.000\"", "avgVal.txt=\"0.000\""});
        if (!menuOpen) {
            add({"xstr 220,133,95,30,1,1024,WHITE,1,1,1,\"0.000\"", "xstr 220,162,95,30,5,33808,WHITE,1,1,1,\"uSv\"",
                 "xstr 6,195,100,30,5,BLUE,WHITE,0,1,1,\"x1\""});
        }
        if (restore) {
            int bytes = samples - 1;
            add({"time.txt=\"00:00\"", "cle 2,0", "addt 2,0," + std::to_string(bytes)});
            if (bytes > 0) {
                add({"raw " + std::to_string(bytes)});
            }
        }
        add({"add 2,0,0"});
    }

    static std::string col(int item) { return "item" + std::to_string(item) + ".bco=65535"; }
    static std::string hl(int item) { return "item" + std::to_string(item) + ".bco=64520"; }

    std::vector<Sent> expected;
    bool powered = true;
};

TEST_F(Session, MenuMuteScreenPowerSwitchAndWakeUp)
{
    using vb::Key;
    afterCycle(1, tap(Key::Menu));
    for (uint32_t n = 2; n <= 5; n++) {
        afterCycle(n, tap(Key::Down));
    }
    afterCycle(6, tap(Key::Select));  // item 4: page 2
    afterCycle(7, tap(Key::Select));  // item 0 of page 2: page 3
    afterCycle(8, tap(Key::Down));
    afterCycle(9, tap(Key::Menu));
    afterCycle(10, tap(Key::Select));  // item 0 of page 1: main page
    afterCycle(11, tap(Key::Down));    // mute
    afterCycle(12, tap(Key::Power));   // screen off
    afterCycle(13, tap(Key::Power));   // screen on
    bool mutedAtSwitchOff = false;
    vb::Cycles off = 0;
    vb::Cycles wake = 0;
    afterCycle(14, [&] {
        mutedAtSwitchOff = Mute;
        off = vb::now();
        vb::setPowerSwitch(false);
        vb::at(off + vb::seconds(3), [&] {
            wake = vb::now();
            vb::setPowerSwitch(true);
            vb::wakeUp();
        });
    });
    runCycles(16);

    add({"rest", "rest"});
    cycle(false, false, 1);
    add({"page 1", col(0), hl(0)});
    cycle(true, false, 2);
    for (int item = 0; item < 4; item++) {
        add({col(item), hl(item + 1)});
        cycle(true, false, 3 + item);
    }
    add({"page 2", col(3), hl(0)});
    cycle(true, false, 7);
    add({"page 3", col(3), hl(0)});
    cycle(true, false, 8);
    add({col(0), hl(1)});
    cycle(true, false, 9);
    add({"page 1", col(0), hl(0)});
    cycle(true, false, 10);
    add({"page 0"});
    cycle(false, true, 11);
    cycle(false, false, 12);  // muted after it
    powered = false;          // screen off after it
    cycle(false, false, 13);
    powered = true;  // screen on after it
    cycle(false, true, 14);
    // The switch goes off: the next cycle stops at its check, and the
    // restart runs from the beginning.
    add({"rest", "rest"});
    cycle(false, false, 1);
    cycle(false, false, 2);

    std::vector<Sent> sent;
    for (const vb::Transfer& t : vb::transfers()) {
        sent.push_back({t.raw ? "raw " + std::to_string(t.bytes.size()) : t.bytes, t.displayPowered});
    }
    EXPECT_EQ(sent, expected);

    EXPECT_TRUE(mutedAtSwitchOff);
    EXPECT_EQ(vb::standbyEntries(), 1u);
    EXPECT_EQ(vb::powerOns(), 2u);
    EXPECT_EQ(beeperPeriods(off, wake), 101) << "muted: only the standby beep";
    EXPECT_EQ(beeperPeriods(wake, firstCommand("rest", wake)), 303) << "the start-up beeps";
    EXPECT_FALSE(Mute);
    EXPECT_FALSE(inMenu);
}

}  // namespace
