// The long-run checker must see each kind of fault: a healthy transcript
// passes, and each one-step corruption of it is caught and named.
#include <gtest/gtest.h>

#include <functional>

#include "longrun/invariant_checker.h"

namespace {

// Feeds the checker what a healthy device does, step by step; a test bends
// one step.
struct FakeDevice {
    // Revision A's pacing unless a test says otherwise, whichever firmware
    // this test is linked with.
    explicit FakeDevice(CyclePacing pacing = CyclePacing::TickCountedSeconds) : checker(pacing) {}

    // Each device owns its checker, so every test and every table row starts with no violations
    // and no remembered cycles.
    InvariantChecker checker;
    // The clock lives in here as c.now. Helpers stamp their events from it, so a step has to move
    // the time before it sends or switches a pin, not after.
    BoardCounters c{};

    void at(vb::Cycles t) { c.now = t; }
    void later(vb::Cycles dt) { c.now += dt; }
    // The transfer's time and the counters passed beside it agree because both come from c. The
    // "transfer dated back" row builds its own transfer to break exactly that.
    void send(const std::string& text, bool raw = false) { checker.transfer({c.now, raw, text, true}, c); }
    void pin(char port, uint8_t pin, int8_t level) { checker.pinChange({c.now, port, pin, level}, c); }
    void sample() { checker.sample(c); }

    // The default of 303 periods is three beeps of 101, and 202 leaves one out. At 1030 us a
    // period, 303 take about 312 ms, so the second display reset comes about 1.02 s after the
    // restart.
    void powerOn(int beepPeriods = 303, bool rails = true)
    {
        // Nothing is reported at this moment. The checker first sees the raised count with the
        // next pin change, 700 ms later.
        c.powerOns++;
        later(vb::milliseconds(700));
        if (rails) {
            pin('A', 15, 1);
            pin('A', 8, 1);
        }
        pin('C', 13, 0);
        for (int i = 0; i < beepPeriods; i++) {
            later(vb::microseconds(1030));
            // Both edges carry the same time; the length of a period comes from the step before
            // them.
            pin('B', 3, 1);
            pin('B', 3, 0);
        }
        later(vb::milliseconds(5));
        send("rest");
        later(vb::milliseconds(7));
        send("rest");
    }

    // One measurement cycle, started a second and a bit after the last.
    void cycle(uint64_t number, bool timeText = true)
    {
        // With the 40 ms further down, cycles start 1050 ms apart, so cycle n starts 1010 + (n -
        // 1) * 1050 ms after the second display reset.
        later(vb::milliseconds(1010));
        sample();
        // The number has to count from the latest start-up, since it alone decides when the time
        // is sent: cycle 60 gives 00:01, cycle 3600 gives 01:00, and cycle 86400 wraps to 00:00.
        if (timeText && number % 60 == 0) {
            char text[32];
            snprintf(text, sizeof text, "time.txt=\"%02d:%02d\"", int(number / 3600 % 24), int(number / 60 % 60));
            send(text);
        }
        send("batmeter.val=85");
        later(vb::milliseconds(40));
        send("mainVal.txt=\"0.118\"");
        send("add 2,0,3");
    }

    void cycles(uint64_t from, uint64_t to)
    {
        for (uint64_t n = from; n <= to; n++) cycle(n);
    }

    void standby()
    {
        later(vb::milliseconds(1400));
        // The count rises before the pin change because that call is what carries it to the
        // checker.
        c.standbyEntries++;
        pin('A', 15, -1);
    }

    // Joins all violations, one per line, so a test can search them for a phrase wherever it was
    // reported and print them when it fails.
    std::string problems() const
    {
        std::string all;
        for (const std::string& v : checker.violations()) all += v + "\n";
        return all;
    }
};

}  // namespace

TEST(InvariantChecker, HealthyRunsPass)
{
    FakeDevice d;
    d.powerOn();
    d.cycles(1, 130);
    d.standby();
    // An hour without a cycle is no stall while the device is in standby; the same silence in a
    // running device would be reported.
    d.later(vb::seconds(3600));
    d.sample();
    // The wake-up is announced before the restart. The start-up then shows its first pin change
    // 700 ms later, inside the second after which the "wake ignored" row expects a complaint.
    d.checker.wakeUp(d.c);
    d.powerOn();
    d.cycles(1, 61);
    // A redraw re-sends the time as it stands, then redraws the graph.
    d.send("time.txt=\"00:01\"");
    // The last number announces how many raw bytes follow, here two, and the very next transfer
    // has to deliver them.
    d.send("addt 2,0,2");
    d.send("\x01\x02", true);
    d.cycle(62);
    d.checker.finish(d.c);
    EXPECT_EQ(d.checker.violationCount(), 0u) << d.problems();
    EXPECT_EQ(d.checker.startUpsChecked(), 2u);
    // 130 cycles before standby, 61 after it and the one after the redraw make 192; the redraw
    // itself does not count as a cycle.
    EXPECT_EQ(d.checker.cyclesChecked(), 192u);
}

TEST(InvariantChecker, EachFaultIsCaught)
{
    static const struct {
        const char* name;
        std::function<void(FakeDevice&)> fault;
        // Only a part of the message, so a row does not depend on the times and counts printed
        // around it.
        const char* problem;
    } faults[] = {
        {"clock back", [](FakeDevice& d) { d.c.now -= vb::milliseconds(5); d.sample(); }, "time went back"},
        {"transfer dated back", [](FakeDevice& d) { d.checker.transfer({d.c.now - vb::seconds(2), false, "add 2,0,1", true}, d.c); },
         "dated before"},
        {"stalled loop", [](FakeDevice& d) { d.later(vb::milliseconds(2500)); d.sample(); }, "no measurement cycle for"},
        {"cycle too soon", [](FakeDevice& d) { d.send("batmeter.val=85"); }, "less than 99 ticks"},
        {"minute skipped", [](FakeDevice& d) { d.send("time.txt=\"00:02\""); }, "time text 00:02 in cycle"},
        {"time without redraw", [](FakeDevice& d) { d.cycle(60); d.send("time.txt=\"00:01\""); d.send("add 2,0,1"); },
         "outside a minute step"},
        {"long number", [](FakeDevice& d) { d.send("mainVal.txt=\"10000.\""); }, "longer than five"},
        {"unknown command", [](FakeDevice& d) { d.send("page 9"); }, "out of range"},
        {"short raw", [](FakeDevice& d) { d.send("addt 2,0,3"); d.send("\x01", true); }, "announced 3 bytes, 1 followed"},
        {"raw missing", [](FakeDevice& d) { d.send("addt 2,0,3"); d.send("add 2,0,1"); }, "raw bytes belong"},
        {"stray raw", [](FakeDevice& d) { d.send("\x01", true); }, "without an announcing addt"},
        {"stray reset", [](FakeDevice& d) { d.send("rest"); }, "outside the start-up"},
        {"more counted than emitted", [](FakeDevice& d) { d.c.pulsesCounted = d.c.pulsesEmitted + 1; d.sample(); },
         "exceed pulses emitted"},
        {"board fault", [](FakeDevice& d) { d.checker.boardFault(d.c.now, "USART_SendData with the transmitter off"); },
         "board fault: USART"},
        {"silent start-up", [](FakeDevice& d) { d.standby(); d.powerOn(0); }, "three beeps did not sound"},
        {"two beeps", [](FakeDevice& d) { d.standby(); d.powerOn(202); }, "three beeps did not sound"},
        {"no rails", [](FakeDevice& d) { d.standby(); d.powerOn(303, false); }, "the 5 V bus off"},
        {"restart without standby", [](FakeDevice& d) { d.powerOn(); }, "without going to standby"},
        {"cycle before reset", [](FakeDevice& d) { d.standby(); d.c.powerOns++; d.later(vb::seconds(1)); d.send("batmeter.val=85"); },
         "before the two display resets"},
        {"start-up hangs", [](FakeDevice& d) { d.standby(); d.c.powerOns++; d.sample(); d.later(vb::seconds(4)); d.sample(); },
         "has not reset the display"},
        {"wake ignored", [](FakeDevice& d) { d.standby(); d.checker.wakeUp(d.c); d.later(vb::seconds(1)); d.sample(); },
         "did not restart the device"},
        {"counts in standby", [](FakeDevice& d) { d.standby(); d.c.pulsesEmitted += 5; d.c.pulsesCounted++; d.sample(); },
         "pulses counted in standby"},
        {"sends in standby", [](FakeDevice& d) { d.standby(); d.send("add 2,0,1"); }, "while in standby"},
        {"first cycle late", [](FakeDevice& d) { d.standby(); d.later(vb::seconds(9)); d.powerOn(); d.later(vb::seconds(3)); d.cycle(1); },
         "no measurement cycle for"},
    };
    for (const auto& f : faults) {
        FakeDevice d;
        d.powerOn();
        // Stops one short of the minute, so cycle 60 with the text 00:01 is what the checker
        // expects next. The rows about the time text rely on this.
        d.cycles(1, 59);
        f.fault(d);
        // Finishing comes before the search, so a problem reported only at the end of a run counts
        // too.
        d.checker.finish(d.c);
        // Other violations beside the named one are accepted, as one bent step may break several
        // rules.
        EXPECT_NE(d.problems().find(f.problem), std::string::npos) << f.name << " gave:\n" << d.problems();
    }
}

// Revision B's pacing: a cycle per second its tick closed. Its first cycle
// starts at the first close after the start-up and waits for the next; a
// cycle that ran late is followed at once by the ones it owes, but the
// cycles never get ahead of the seconds since the display reset.
TEST(InvariantChecker, ClosedWindowsPacingAllowsCatchingUpNotRunningAhead)
{
    const struct {
        const char* name;
        std::function<void(FakeDevice&)> run;
        const char* problem;  // nullptr: none
    } cases[] = {
        {"first cycle soon, then its wait", [](FakeDevice& d) {
             d.later(vb::milliseconds(300));
             d.send("batmeter.val=85");
             d.send("add 2,0,3");
             // The second cycle starts 1500 + 1010 = 2510 ms after the first. That passes only as
             // the first cycle's wait; the last row expects a similar gap later in the run to be
             // reported.
             d.later(vb::milliseconds(1500));
             d.sample();
             d.cycles(2, 70);
         }, nullptr},
        {"a late cycle and two at once after it", [](FakeDevice& d) {
             d.cycles(1, 10);
             // Cycle 11 now starts 12.41 s after the second reset instead of 11.51 s. Cycles 12
             // and 13 follow together at 12.45 s, and the run must still pass.
             d.later(vb::milliseconds(900));
             d.cycles(11, 11);
             d.send("batmeter.val=85");
             d.send("add 2,0,3");
             d.send("batmeter.val=85");
             d.send("add 2,0,3");
         }, nullptr},
        {"more cycles than seconds", [](FakeDevice& d) {
             d.cycles(1, 10);
             // Time stands still in this loop, so cycles 11 to 13 all start 10.5 s after the
             // second reset, and cycle 12 is too far ahead.
             for (int i = 0; i < 3; i++) {
                 d.send("batmeter.val=85");
                 d.send("add 2,0,3");
             }
         }, "measurement cycle 12 sooner than that many seconds after the display reset"},
        {"no cycle for over two seconds after the first wait", [](FakeDevice& d) {
             d.cycles(1, 3);
             d.later(vb::milliseconds(2500));
             d.sample();
         }, "no measurement cycle for"},
    };
    for (const auto& c : cases) {
        // The pacing is named here because the default is the other one, under which cycles sent
        // back to back are a fault.
        FakeDevice d(CyclePacing::ClosedWindows);
        d.powerOn();
        c.run(d);
        d.checker.finish(d.c);
        // A row without a problem demands no violations at all, while a row with one only needs
        // its text to appear.
        if (c.problem) {
            EXPECT_NE(d.problems().find(c.problem), std::string::npos) << c.name << " gave:\n" << d.problems();
        } else {
            EXPECT_EQ(d.checker.violationCount(), 0u) << c.name << ":\n" << d.problems();
        }
    }
}
