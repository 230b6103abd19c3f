// orvane-sim --gdb and the clients of its port, with Debian's gdb-multiarch
// and plain sockets: one debugger per run, a port probe passed over, every
// other client refused at once with its reason; how the run ended, as GDB
// is told it; a stop signal served whatever the server waits for; and
// what --gdb says of its address.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gdb_image/gdb_run.h"
#include "sim/sim_run.h"
#include "support/loopback_client.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits (10 s at most) until `ready` holds, looking every 10 ms.
bool waitUntil(const std::function<bool()>& ready)
{
    for (int i = 0; i < 1000; i++) {
        if (ready()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

// orvane-sim on the image with --gdb on a port the system picks, from the
// line saying where it listens.
class Simulator {
public:
    Simulator(const std::string& name, const std::string& args, const std::string& gdbAddress = "0")
        : base_(::testing::TempDir() + "gdb_clients_" + std::to_string(getpid()) + "_" + name)
    {
        pid_ = spawnShell(std::string("exec ") + ORVANE_SIM + " --image " + ORVANE_IMAGE + " " + args + " --gdb " +
                          gdbAddress + " --log " + base_ + ".log 2>" + base_ + ".err");
        waitUntil([&] { return !(where_ = listeningAt(err())).empty(); });
    }
    ~Simulator()
    {
        if (status_ == kRunning) {
            kill(pid_, SIGKILL);
            waitFor(pid_, 10);
        }
        unlink((base_ + ".log").c_str());
        unlink((base_ + ".err").c_str());
    }

    const std::string& where() const { return where_; }
    uint16_t port() const { return uint16_t(std::stoi(where_.substr(where_.rfind(':') + 1))); }
    std::string err() const { return readFile(base_ + ".err"); }
    std::string log() const { return readFile(base_ + ".log"); }
    pid_t pid() const { return pid_; }
    int wait(int seconds)
    {
        if (status_ == kRunning) {
            status_ = waitFor(pid_, seconds);
        }
        return status_;
    }
    bool running()
    {
        int status = 0;
        if (status_ == kRunning && waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return status_ == kRunning;
    }

private:
    static constexpr int kRunning = -2;
    std::string base_, where_;
    pid_t pid_ = -1;
    int status_ = kRunning;
};

std::string gdbCommand(const std::string& where, const std::string& scriptPath)
{
    return std::string(ORVANE_GDB) + " -q -batch -nx " + ORVANE_IMAGE + " -ex 'target remote " + where + "' -x " +
           scriptPath;
}

// gdb-multiarch attached to `where` with `script`, in the background; its
// output is in output().
class Gdb {
public:
    Gdb(const std::string& name, const std::string& where, const std::string& script)
        : base_(::testing::TempDir() + "gdb_clients_" + std::to_string(getpid()) + "_" + name + ".gdb")
    {
        std::ofstream(base_ + ".x") << script;
        pid_ = spawnShell("exec " + gdbCommand(where, base_ + ".x") + " >" + base_ + ".out 2>&1 </dev/null");
    }
    ~Gdb()
    {
        finish(10);
        unlink((base_ + ".x").c_str());
        unlink((base_ + ".out").c_str());
    }
    std::string output() const { return readFile(base_ + ".out"); }
    // Waits for GDB to end (killed past `seconds`); how long it took in all.
    double finish(int seconds)
    {
        if (pid_ > 0) {
            waitFor(pid_, seconds);
            pid_ = -1;
            took_ = secondsSince(start_);
        }
        return took_;
    }

private:
    std::string base_;
    pid_t pid_ = -1;
    Clock::time_point start_ = Clock::now();
    double took_ = 0;
};

// Every line ends in a newline (nothing cut), and the last one is `last...`.
void expectWholeLinesEndingWith(const std::string& text, const std::string& last)
{
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << text;
    size_t start = text.rfind('\n', text.size() - 2);
    std::string lastLine = text.substr(start == std::string::npos ? 0 : start + 1);
    EXPECT_EQ(lastLine.rfind(last, 0), 0u) << text;
}

const char kAttached[] = "another debugger is attached to this run (one at a time)";
const char kGone[] = "this run's debugger has gone; the run goes on to its end without one and takes no other";

// A probe first, which the run does not take for the debugger: GDB finds
// the chip before its first instruction. A second GDB while it is attached,
// and a third after it has detached, are refused at once, saying why; the
// run goes on without a debugger until stopped.
TEST(GdbClients, OneDebuggerPerRunAProbePassedOverEveryOtherRefusedWithItsReason)
{
    Simulator sim("one", "");  // paced, until stopped
    ASSERT_NE(sim.where(), "") << sim.err();
    {
        LoopbackClient probe(sim.port());
        ASSERT_TRUE(probe.connected());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string second = ::testing::TempDir() + "gdb_clients_" + std::to_string(getpid()) + "_second.out";
    std::string secondScript = second + ".x";
    std::ofstream(secondScript) << "info registers pc\n";
    Gdb first("first", sim.where(),
              "monitor time\n"
              "shell " + gdbCommand(sim.where(), secondScript) + " >" + second + " 2>&1 </dev/null\n"
              "monitor time\n"
              "detach\n");
    double firstTook = first.finish(120);
    Gdb third("third", sim.where(), "info registers pc\n");
    double thirdTook = third.finish(120);
    std::string secondOut = readFile(second);
    unlink(second.c_str());
    unlink(secondScript.c_str());
    SCOPED_TRACE(first.output() + "\n--- second:\n" + secondOut + "\n--- third:\n" + third.output() + "\n--- sim:\n" +
                 sim.err());
    EXPECT_EQ(deviceTimes(first.output()), (std::vector<double>{0, 0}));
    EXPECT_TRUE(has(first.output(), "detached"));
    EXPECT_TRUE(has(secondOut, std::string("Remote failure reply: E.") + kAttached + "\n"));
    EXPECT_TRUE(has(secondOut, "Remote connection closed"));
    EXPECT_TRUE(has(third.output(), std::string("Remote failure reply: E.") + kGone + "\n"));
    EXPECT_TRUE(has(third.output(), "Remote connection closed"));
    // At once, where a client left unanswered waits until GDB gives up.
    EXPECT_LT(firstTook, 20);
    EXPECT_LT(thirdTook, 10);
    EXPECT_TRUE(sim.running());
    kill(sim.pid(), SIGTERM);
    EXPECT_EQ(sim.wait(20), 128 + SIGTERM);
    expectWholeLinesEndingWith(sim.err(), "orvane-sim: stopped by SIGTERM at ");
}

// GDB waiting in `continue` hears how the run ended as the shell sees it:
// its exit status (a failed expectation makes it 1), or the stop signal.
TEST(GdbClients, GdbIsToldTheExitStatusOrTheSignalThatEndedTheRun)
{
    std::string events = tempFile("failing.events", "1s expect page 99\n");
    struct Case {
        std::string name, args;
        int signal;  // sent to the simulator once GDB continues
        std::string shown;
        int status;
    };
    for (const Case& c : std::vector<Case>{
             {"end", "--for 2s", 0, "[Inferior 1 (Remote target) exited normally]", 0},
             {"expect", "--for 2s --events " + events, 0, "[Inferior 1 (Remote target) exited with code 01]", 1},
             {"term", "--for 100d", SIGTERM, "Program terminated with signal SIGTERM, Terminated.", 128 + SIGTERM},
             {"int", "--for 100d", SIGINT, "Program terminated with signal SIGINT, Interrupt.", 128 + SIGINT},
         }) {
        Simulator sim(c.name, c.args);
        ASSERT_NE(sim.where(), "") << sim.err();
        Gdb gdb(c.name, sim.where(), "echo continuing\\n\ncontinue\ninfo registers pc\n");
        if (c.signal) {
            EXPECT_TRUE(waitUntil([&] { return has(gdb.output(), "continuing"); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the continue
            kill(sim.pid(), c.signal);
        }
        gdb.finish(120);
        SCOPED_TRACE(c.name + ":\n" + gdb.output() + "\n--- sim:\n" + sim.err());
        EXPECT_TRUE(has(gdb.output(), c.shown));
        EXPECT_TRUE(has(gdb.output(), "The program has no registers now."));
        EXPECT_EQ(sim.wait(60), c.status);
    }
    unlink(events.c_str());
}

// A stop signal while the server waits for the debugger (with a client
// connected that says nothing, or none), for a packet of one at its prompt,
// or refuses another: the run stops within a fraction of a second, every
// output whole, as without GDB.
TEST(GdbClients, AStopSignalIsServedWhateverTheServerWaitsFor)
{
    struct Case {
        const char* name;
        bool silentClient, debugger, refusedClient;
        int signal;
    };
    for (const Case& c : {Case{"no client", false, false, false, SIGINT},
                          Case{"a silent client", true, false, false, SIGTERM},
                          Case{"at its prompt", false, true, false, SIGTERM},
                          Case{"refusing another", false, true, true, SIGINT}}) {
        SCOPED_TRACE(c.name);
        Simulator sim("signal", "--for 100d");
        ASSERT_NE(sim.where(), "") << sim.err();
        std::unique_ptr<LoopbackClient> silent, refused;
        std::unique_ptr<Gdb> gdb;
        if (c.silentClient) {
            silent = std::make_unique<LoopbackClient>(sim.port());
        }
        if (c.debugger) {
            // Holding the connection, at its prompt, for longer than the test waits.
            gdb = std::make_unique<Gdb>("prompt", sim.where(),
                                        "echo attached\\n\npython import time; time.sleep(60)\n");
            EXPECT_TRUE(waitUntil([&] { return has(gdb->output(), "attached"); }));
        }
        if (c.refusedClient) {
            refused = std::make_unique<LoopbackClient>(sim.port());
            refused->send("+$qSupported#37");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Clock::time_point sent = Clock::now();
        kill(sim.pid(), c.signal);
        int status = sim.wait(60);
        EXPECT_LT(secondsSince(sent), 5);
        EXPECT_EQ(status, 128 + c.signal);
        std::string name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
        expectWholeLinesEndingWith(sim.err(), "orvane-sim: stopped by " + name + " at ");
        std::string log = sim.log();
        EXPECT_TRUE(log.empty() || log.back() == '\n');
        if (gdb) {
            gdb->finish(0);  // still in its sleep
        }
    }
}

// IPv6 loopback served as IPv4's is; an IPv6 address without its brackets
// or its port refused by name; a port open beyond this machine said once,
// as the command line is checked, before anything runs (here, before an
// output that cannot be written refuses the run).
TEST(GdbOption, IPv6FormsAndAPortOpenToTheNetwork)
{
    Simulator sim("ipv6", "--for 1s", "'[::1]:0'");
    if (has(sim.err(), "cannot listen on ::1")) {
        GTEST_SKIP() << "no IPv6 loopback here: " << sim.err();
    }
    ASSERT_EQ(sim.where().rfind("[::1]:", 0), 0u) << sim.err();
    Gdb gdb("ipv6", sim.where(), "continue\n");
    gdb.finish(120);
    EXPECT_TRUE(has(gdb.output(), "exited normally")) << gdb.output();
    EXPECT_EQ(sim.wait(60), 0);

    const std::string image = std::string("--image ") + ORVANE_IMAGE + " --for 1s ";
    struct Case {
        std::string address, err;
    };
    const std::string warning = "orvane-sim: warning: --gdb 0.0.0.0:0 is open to the network: whoever reaches it "
                                "can read and write all of the device's memory and run or stop it, with no password\n";
    const std::string badLog = "orvane-sim: --log: cannot write '/nonexistent/x.log' (No such file or directory)\n";
    for (const Case& c : std::vector<Case>{
             {"'[::1]'", "orvane-sim: --gdb: no port after '[::1]': give [::1]:PORT\n"},
             {"::1", "orvane-sim: --gdb: an IPv6 address goes in brackets before its port ([::1]:PORT), not '::1'\n"},
             {"0.0.0.0:0", warning + badLog},
             {"127.0.0.1:0", badLog},
             {"localhost:0", badLog},
         }) {
        SimRun r = runSimulator(image + "--log /nonexistent/x.log --gdb " + c.address);
        EXPECT_EQ(r.status, 2) << c.address;
        EXPECT_EQ(r.err, c.err) << c.address;
    }
}

}  // namespace
