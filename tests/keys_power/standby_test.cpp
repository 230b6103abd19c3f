// The power switch into standby, wake-up as a full restart, and the rare
// return of standBy when an interrupt is pending as the chip goes down.
#include "keys_power/key_script.h"
#include "measure/dose.h"
#include "measure/history.h"
#include "shared.h"

namespace {

class Standby : public KeyScript {
protected:
    // Beeper periods from `from` on (falling edges: a pulse click leaves the
    // pin high, so a beep right after one starts without a rising edge),
    // split into beeps wherever the pin rests for longer than a few periods.
    static std::vector<int> beepsFrom(vb::Cycles from, vb::Cycles to = vb::kNever)
    {
        std::vector<int> beeps;
        vb::Cycles last = 0;
        int8_t before = -1;
        for (const vb::Edge& e : edgesOf('B', 3)) {
            bool falling = before == 1 && e.level == 0;
            before = e.level;
            if (!falling || e.time < from || e.time >= to) {
                continue;
            }
            if (beeps.empty() || e.time - last > 10 * 2000 * 11) {
                beeps.push_back(0);
            }
            beeps.back()++;
            last = e.time;
        }
        return beeps;
    }

    static void expectEveryPinReleased()
    {
        const std::pair<char, uint8_t> pins[] = {{'A', 1}, {'A', 8}, {'A', 15}, {'B', 3}, {'B', 4}, {'B', 14}, {'C', 13}};
        for (auto [port, pin] : pins) {
            std::vector<vb::Edge> e = edgesOf(port, pin);
            if (!e.empty()) {
                EXPECT_EQ(e.back().level, -1) << "P" << port << int(pin) << " still driven in standby";
            }
        }
    }
};

TEST_F(Standby, PowerSwitchGivesFourBeepsThenStandby)
{
    vb::Cycles off = 0;
    afterCycle(2, [&] {
        off = vb::now();
        vb::setPowerSwitch(false);
    });
    EXPECT_EQ(vb::run(), vb::RunEnd::NothingToWake);

    ASSERT_EQ(vb::standbyEntries(), 1u);
    vb::Cycles standby = vb::standbyAttempts().at(0);
    EXPECT_EQ(beepsFrom(off), (std::vector<int>{101, 101, 101, 101}));
    // The bus goes off between the three beeps and the standby beep.
    std::vector<vb::Edge> bus = edgesOf('A', 15);
    ASSERT_GE(bus.size(), 2u);
    EXPECT_EQ(bus[bus.size() - 2].level, 0);
    EXPECT_EQ(beepsFrom(bus[bus.size() - 2].time, standby), (std::vector<int>{101}));
    // The check comes before the battery step: nothing more is sent.
    EXPECT_TRUE(commands(off).empty());
    EXPECT_EQ(vb::completedCycles(), 2u);
    expectEveryPinReleased();
}

TEST_F(Standby, WakeUpRestartsWithTheStartUpBeepsAndAnEmptyGraph)
{
    vb::setWindowCounts({13, 13, 13, 13});
    uint16_t samplesBefore = 0;
    uint16_t newestBefore = 0;
    vb::Cycles wake = 0;
    afterCycle(4, [&] {
        samplesBefore = ringHead;
        newestBefore = ringBuf[3];
        Mute = true;  // a setting that must not survive
        vb::setPowerSwitch(false);
        vb::at(vb::now() + vb::seconds(3), [&] {
            wake = vb::now();
            vb::setPowerSwitch(true);
            vb::wakeUp();
        });
    });
    runCycles(6);

    EXPECT_EQ(samplesBefore, 4);
    EXPECT_GT(newestBefore, 0) << "the history held dose rates before standby";
    EXPECT_EQ(vb::standbyEntries(), 1u);
    EXPECT_EQ(vb::powerOns(), 2u);

    std::vector<std::string> after = commands(wake);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], "rest");
    EXPECT_EQ(after[1], "rest");
    EXPECT_EQ(beepsFrom(wake, firstCommand("rest", wake)), (std::vector<int>{101, 101, 101}));

    // Two cycles since the restart, nothing from before it.
    EXPECT_EQ(ringHead, 2);
    EXPECT_FALSE(isRingFull);
    for (uint16_t slot = 0; slot < ringSlots; slot++) {
        ASSERT_EQ(ringBuf[slot], 0) << "slot " << slot;
    }
    EXPECT_EQ(integDose, 0.0f);
    EXPECT_EQ(oldEmaCPSMin, 0.0f);
    EXPECT_EQ(Time.sec, 2);
    EXPECT_FALSE(Mute);
    for (const std::string& c : after) {
        EXPECT_NE(c.rfind("addt", 0), 0u) << "a fresh graph is only appended to";
        EXPECT_NE(c, "cle 2,0");
    }
    EXPECT_EQ(after.back(), "add 2,0,0");
}

TEST_F(Standby, ALiveRunsListenerWakesItBeforeTheNextScheduledEvent)
{
    // As a person at a live window does: a wake between the scheduled events
    // (here only the run's end) is taken when it comes, not at the next one.
    vb::at(vb::seconds(3), [] { vb::setPowerSwitch(false); });
    bool woken = false;
    vb::onProgress(vb::milliseconds(10), [&woken](vb::Cycles now) {
        if (!woken && vb::standbyEntries() == 1 && now >= vb::seconds(8)) {
            woken = true;
            vb::setPowerSwitch(true);
            vb::wakeUp();
        }
    }, true);
    runFor(vb::seconds(30));
    ASSERT_TRUE(woken);
    EXPECT_EQ(vb::powerOns(), 2u);
    EXPECT_LT(vb::standbyAttempts().size(), 3u);
    bool restartedSoon = false;
    for (const vb::Transfer& t : vb::transfers()) {
        restartedSoon |= !t.raw && t.bytes == "rest" && t.time > vb::seconds(8) && t.time < vb::seconds(10);
    }
    EXPECT_TRUE(restartedSoon) << "the display reset of the restart, about a second after the wake";
}

TEST_F(Standby, SwitchStillOffAtWakeUpGoesBackToStandbyAtTheFirstCycle)
{
    vb::Cycles wake = 0;
    afterCycle(1, [&] {
        vb::setPowerSwitch(false);
        vb::at(vb::now() + vb::seconds(3), [&] {
            wake = vb::now();
            vb::wakeUp();
        });
    });
    EXPECT_EQ(vb::run(), vb::RunEnd::NothingToWake);

    EXPECT_EQ(vb::powerOns(), 2u);
    EXPECT_EQ(vb::standbyEntries(), 2u);
    EXPECT_EQ(commands(wake), (std::vector<std::string>{"rest", "rest"}));
    EXPECT_EQ(beepsFrom(wake), (std::vector<int>{101, 101, 101, 101, 101, 101, 101}));
}

// standBy comes back when an interrupt falls due while the chip goes down.
// A first run finds when PWR_EnterSTANDBYMode is called; the same run is
// then replayed with a detector pulse inside that call.
class RareReturn : public Standby {
protected:
    vb::Cycles probeStandbyCall(const std::function<void()>& script)
    {
        script();
        EXPECT_EQ(vb::run(), vb::RunEnd::NothingToWake);
        EXPECT_EQ(vb::standbyEntries(), 1u);
        vb::Cycles call = vb::standbyAttempts().at(0);
        resetBoard();
        script();
        vb::addPulses({call + 5});
        return call;
    }
};

TEST_F(RareReturn, AfterThePowerSwitchTheCycleGoesOnWithTheBatteryStep)
{
    auto script = [this] { afterCycle(2, [] { vb::setPowerSwitch(false); }); };
    vb::Cycles call = probeStandbyCall(script);
    EXPECT_EQ(vb::run(), vb::RunEnd::NothingToWake);

    ASSERT_EQ(vb::standbyAttempts().size(), 2u);
    EXPECT_EQ(vb::standbyAttempts()[0], call) << "the replay must match the probe";
    EXPECT_EQ(vb::standbyEntries(), 1u);
    EXPECT_EQ(vb::pulsesEmitted(), 1u);
    // The returning cycle sends from its battery step on, to its graph point.
    std::vector<std::string> rest = commands(call, vb::standbyAttempts()[1]);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.front(), "batmeter.val=85");
    EXPECT_EQ(rest.back().rfind("add 2,0,", 0), 0u);
    EXPECT_EQ(vb::completedCycles(), 3u);
    // The next cycle checks the switch again: four more beeps, then standby.
    EXPECT_EQ(beepsFrom(call + vb::milliseconds(1)), (std::vector<int>{101, 101, 101, 101})) << "after the click";
}

TEST_F(RareReturn, AfterALongPressTheHeldKeyRepeatsIntoStandby)
{
    auto script = [this] { afterCycle(1, press({vb::Key::Power}, vb::seconds(3))); };
    vb::Cycles call = probeStandbyCall(script);
    EXPECT_EQ(vb::run(), vb::RunEnd::NothingToWake);

    ASSERT_EQ(vb::standbyAttempts().size(), 2u);
    EXPECT_EQ(vb::standbyAttempts()[0], call);
    EXPECT_EQ(vb::standbyEntries(), 1u);
    vb::Cycles again = vb::standbyAttempts()[1];
    // keyParse went on through its hold wait (over at once, the key being
    // held past the bound); the next pass toggled the screen and went down.
    int toggles = 0;
    for (const vb::Edge& e : edgesOf('A', 8)) {
        toggles += e.time > call && e.time < again && e.level >= 0;
    }
    EXPECT_EQ(toggles, 1);
    EXPECT_LT(again - call, vb::milliseconds(200));
    EXPECT_EQ(beepsFrom(call + vb::milliseconds(1)), (std::vector<int>{101})) << "after the click";
}

}  // namespace
