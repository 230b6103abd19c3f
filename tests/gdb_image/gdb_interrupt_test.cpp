// Ctrl-C in gdb-multiarch stops the emulated chip within a fraction of a
// second of wall time whatever GDB has it doing: breakpoints and
// watchpoints GDB passes over itself hundreds of times a second, steps
// without end, the main loop stepped over and over, a standby; and the
// interrupt byte that crossed a stop reply, sent over a socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gdb_image/gdb_run.h"
#include "sim/sim_run.h"
#include "support/loopback_client.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Interrupted {
    bool stopped = false;
    double seconds = 0;  // from the first SIGINT to GDB's report of the stop
};

// Once GDB has printed "running" (and `wait` more), sends it SIGINT, as
// Ctrl-C at its terminal does, and again every 2 s as a user would, until
// GDB reports the stop; gives up after 10 s and kills GDB, so that a
// target that never stops fails the test rather than hangs it.
std::function<void(pid_t, const std::string&)> pressCtrlC(Interrupted& result, std::chrono::milliseconds wait)
{
    return [&result, wait](pid_t gdb, const std::string& out) {
        Clock::time_point first{}, last{};
        for (auto giveUp = Clock::now() + std::chrono::seconds(60); Clock::now() < giveUp;) {
            std::string printed = readFile(out);
            size_t running = printed.find("running\n");
            if (running != std::string::npos && has(printed.substr(running), "Program received signal SIGINT")) {
                result.stopped = true;
                result.seconds = std::chrono::duration<double>(Clock::now() - first).count();
                return;
            }
            if (running != std::string::npos && first == Clock::time_point{}) {
                std::this_thread::sleep_for(wait);
                first = last = Clock::now();
                kill(gdb, SIGINT);
            } else if (first != Clock::time_point{} && Clock::now() - last > std::chrono::seconds(2)) {
                if (Clock::now() - first > std::chrono::seconds(10)) {
                    break;
                }
                last = Clock::now();
                kill(gdb, SIGINT);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(gdb, SIGKILL);
    };
}

TEST(GdbCtrlC, StopsTheChipWithinAFractionOfASecondWhateverItDoes)
{
    struct Case {
        std::string what, simArgs, before, command;
        std::chrono::milliseconds wait;
        std::string where = "";  // in the backtrace at the stop
    };
    std::string loopRound = "delay.cpp:" + std::to_string(lineOf("chip/delay.cpp", "nCount--;"));
    std::string mainLoop = "main.cpp:" + std::to_string(lineOf("firmware/main.cpp", "Delay(loopPacingWait);"));
    std::string switchOff = tempFile("ctrlc_switch_off.events", "1s switch off\n");
    for (const Case& c : std::vector<Case>{
             // GDB tests its condition at each round of Delay's loop and steps
             // over the breakpoint: its 0x03 crosses the stop replies.
             {"a breakpoint passed over at every round of a loop", "--for 60s",
              "break " + loopRound + " if nCount == 0xdeadbeef\n",
              "continue\n", std::chrono::milliseconds(500)},
             {"a watchpoint passed over at every pulse", "--for 60s --cps 3000",
              "watch counter if counter == 0xdeadbeef\n", "continue\n", std::chrono::milliseconds(500)},
             {"single steps without end", "--for 60s", "", "stepi 100000000\n", std::chrono::milliseconds(500)},
             {"the main loop stepped over line by line", "--for 60s", "break " + mainLoop + "\ncontinue\ndelete\n",
              "next 100000\n", std::chrono::milliseconds(500)},
             // Paced, so that the standby lasts: the switch is never turned on again.
             {"a standby", "--speed 10 --events " + switchOff, "", "continue\n",
              std::chrono::milliseconds(1500), " standBy () at ./firmware/power/standby.cpp:"},
         }) {
        Interrupted result;
        Debugged d = debugRun("ctrlc", c.simArgs,
                              c.before + "echo running\\n\n" + c.command + "echo stopped\\n\nbt\nmonitor time\nkill\n",
                              pressCtrlC(result, c.wait));
        SCOPED_TRACE(c.what + "\n" + d.gdb.substr(d.gdb.size() > 4000 ? d.gdb.size() - 4000 : 0) + d.simErr);
        EXPECT_TRUE(result.stopped) << c.what << ": no stop 10 s after the first Ctrl-C";
        EXPECT_LT(result.seconds, 5.0) << c.what;
        EXPECT_TRUE(has(d.gdb, "\nstopped\n")) << c.what;
        EXPECT_EQ(deviceTimes(d.gdb).size(), 1u) << c.what;
        EXPECT_TRUE(has(d.gdb.substr(d.gdb.find("\nstopped\n") + 1), c.where)) << c.what;
        EXPECT_EQ(d.simStatus, 1) << c.what << ": killed from the debugger";
    }
    unlink(switchOff.c_str());
}

// The remote protocol over a socket, as GDB speaks it: each packet framed
// and acknowledged, each reply read whole.
class RawGdb {
public:
    explicit RawGdb(const std::string& where) : link_(uint16_t(std::stoi(where.substr(where.find(':') + 1)))) {}
    bool connected() const { return link_.connected(); }

    void sendBytes(const std::string& bytes) { EXPECT_TRUE(link_.send(bytes)); }
    void sendPacket(const std::string& payload)
    {
        unsigned sum = 0;
        for (char c : payload) {
            sum += uint8_t(c);
        }
        char checksum[3];
        snprintf(checksum, sizeof checksum, "%02x", sum & 0xff);
        sendBytes("$" + payload + "#" + checksum);
    }
    // The next packet's payload (acknowledged), or "" after `seconds` without one.
    std::string reply(int seconds = 10)
    {
        for (auto giveUp = Clock::now() + std::chrono::seconds(seconds); Clock::now() < giveUp;) {
            size_t start = in_.find('$');
            size_t end = start == std::string::npos ? start : in_.find('#', start);
            if (end != std::string::npos && end + 2 < in_.size()) {
                std::string payload = in_.substr(start + 1, end - start - 1);
                in_.erase(0, end + 3);
                sendBytes("+");
                return payload;
            }
            std::optional<std::string> got = link_.readWithin(100);
            if (!got) {
                return "";
            }
            in_ += *got;
        }
        return "";
    }
    // `monitor time`'s text.
    std::string deviceTime()
    {
        sendPacket("qRcmd,74696d65");  // "time"
        std::string text, packet;
        while (!(packet = reply()).empty() && packet[0] == 'O' && packet != "OK") {
            for (size_t i = 1; i + 1 < packet.size(); i += 2) {
                text += char(std::stoi(packet.substr(i, 2), nullptr, 16));
            }
        }
        return text;
    }

private:
    LoopbackClient link_;
    std::string in_;
};

// A Ctrl-C that reaches the server with the chip held, as when it crossed
// the reply of a step GDB takes on its way: the next continue stops at
// once, before an instruction, device time where it stood.
TEST(GdbCtrlC, OneThatCrossedAStopReplyStopsTheNextContinueWhereTheChipStands)
{
    std::string err = ::testing::TempDir() + "gdb_crossed_" + std::to_string(getpid()) + ".err";
    pid_t sim = spawnShell(std::string("exec ") + ORVANE_SIM + " --image " + ORVANE_IMAGE +
                           " --for 60s --log /dev/null --gdb 0 2>" + err);
    std::string where;
    for (int i = 0; i < 6000 && (where = listeningAt(readFile(err))).empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(where, "");
    {
        RawGdb gdb(where);
        ASSERT_TRUE(gdb.connected());
        gdb.sendPacket("vCont;s");
        EXPECT_EQ(gdb.reply(), "T05");
        std::string before = gdb.deviceTime();
        gdb.sendBytes("\x03");
        gdb.sendPacket("vCont;c");
        EXPECT_EQ(gdb.reply(), "T02");
        EXPECT_EQ(gdb.deviceTime(), before);
        // Answered once: the next step is a step.
        gdb.sendPacket("vCont;s");
        EXPECT_EQ(gdb.reply(), "T05");
        gdb.sendPacket("k");
    }
    EXPECT_EQ(waitFor(sim, 60), 1);
    unlink(err.c_str());
}

}  // namespace
