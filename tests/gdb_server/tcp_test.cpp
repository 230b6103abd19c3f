// Where the server listens: loopback unless a host is given, and a clear
// line for an address it cannot take; one debugger per port, every other
// client refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_target.h"
#include "gdb_server/packet.h"
#include "gdb_server/server.h"
#include "gdb_server/session.h"
#include "gdb_server/tcp.h"
#include "support/loopback_client.h"

namespace {

// Checks how listen addresses are parsed, how TcpListener binds, and one whole session over a real
// loopback socket. In that last test the server accepts and serves in its own thread while
// RawClient plays the debugger in the test's thread. The listener exists before both, so the
// client can connect before accept is reached.
TEST(ListenAddress, PortAloneIsLoopbackAndAHostIsTaken)
{
    struct Case {
        const char* text;
        const char* host;
        uint16_t port;
    };
    // Port 0 is taken as valid, and the brackets, which part an IPv6 address's own colons from the
    // port, are not kept in the host.
    for (const Case& c : {Case{"3333", "127.0.0.1", 3333}, Case{"0", "127.0.0.1", 0},
                          Case{"0.0.0.0:2331", "0.0.0.0", 2331}, Case{"localhost:65535", "localhost", 65535},
                          Case{"[::1]:3333", "::1", 3333}}) {
        gdb::ListenAddress address = gdb::parseListenAddress(c.text);
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
}

TEST(ListenAddress, BadTextIsRefusedInOneLine)
{
    // 65536 is one past the highest port, and 99999999999 does not even fit 32 bits.
    for (const char* text : {"", "65536", "99999999999", "-1", "33a", ":3333", "host:", "host:port", "[]:1"}) {
        try {
            gdb::parseListenAddress(text);
            ADD_FAILURE() << "taken: '" << text << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
}

// An IPv6 address needs its brackets and a port: refused saying so, never
// read as a port made of the address's last piece.
TEST(ListenAddress, IPv6FormsAreTakenOrRefusedByName)
{
    struct Case {
        const char* text;
        const char* refusal;  // nullptr: taken
    };
    for (const Case& c : {Case{"[::1]:0", nullptr}, Case{"[fe80::1%lo]:2331", nullptr},
                          Case{"[::1]", "no port after '[::1]': give [::1]:PORT"},
                          Case{"::1", "an IPv6 address goes in brackets before its port ([::1]:PORT), not '::1'"},
                          Case{"::1:3333",
                               "an IPv6 address goes in brackets before its port ([::1]:PORT), not '::1:3333'"},
                          Case{"[::1", "no ']' after the IPv6 address in '[::1'"},
                          Case{"[::1]3333", "':PORT' comes after ']', not '3333' in '[::1]3333'"},
                          Case{"[::1]:", "a port is 0 to 65535, not ''"},
                          Case{"[::1]:65536", "a port is 0 to 65535, not '65536'"}}) {
        try {
            gdb::ListenAddress address = gdb::parseListenAddress(c.text);
            EXPECT_EQ(c.refusal, nullptr) << c.text << " taken as " << address.host;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal ? c.refusal : "(taken)") << c.text;
        }
    }
    EXPECT_EQ(gdb::parseListenAddress("[fe80::1%lo]:2331").host, "fe80::1%lo");
    EXPECT_EQ(gdb::addressText(gdb::parseListenAddress("[::1]:3333")), "[::1]:3333");
}

TEST(ListenAddress, OnlyLoopbackAddressesAreThisMachinesAlone)
{
    struct Case {
        const char* text;
        bool alone;
    };
    for (const Case& c : {Case{"3333", true}, Case{"127.0.0.1:1", true}, Case{"127.1.2.3:1", true},
                          Case{"localhost:1", true}, Case{"[::1]:1", true}, Case{"[::ffff:127.0.0.1]:1", true},
                          Case{"0.0.0.0:1", false}, Case{"[::]:1", false}, Case{"192.168.1.5:1", false},
                          Case{"[::ffff:10.0.0.1]:1", false}, Case{"128.0.0.1:1", false},
                          Case{"some-host:1", false}}) {
        EXPECT_EQ(gdb::onlyThisMachine(gdb::parseListenAddress(c.text)), c.alone) << c.text;
    }
}

TEST(TcpListener, ListensOnLoopbackByDefaultAndRefusesATakenPort)
{
    gdb::TcpListener first(gdb::ListenAddress{});
    ASSERT_NE(first.port(), 0);
    EXPECT_EQ(first.where(), "127.0.0.1:" + std::to_string(first.port()));
    gdb::ListenAddress same;
    // first is still in scope and holds this port, so the second listener has to fail.
    same.port = first.port();
    try {
        gdb::TcpListener second(same);
        ADD_FAILURE() << "a second listener on the same port";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot listen on 127.0.0.1:" + std::to_string(first.port()) +
                                             ": Address already in use");
    }
    gdb::ListenAddress unknown;
    // The .invalid domain is reserved and never resolves.
    unknown.host = "no-such-host.invalid";
    EXPECT_THROW(gdb::TcpListener{unknown}, std::runtime_error);
}

TEST(TcpSession, CtrlCOverTheSocketStopsARunningTargetAndDetachLetsItGo)
{
    FakeCortexM target;  // runs for ever unless stopped
    gdb::TcpListener listener(gdb::ListenAddress{});
    gdb::SessionEnd end = gdb::SessionEnd::Killed;
    std::thread server([&] {
        std::unique_ptr<gdb::TcpChannel> channel = listener.accept();
        gdb::Session session(target, *channel);
        end = session.serve();
    });
    {
        LoopbackClient gdb(listener.port());
        ASSERT_TRUE(gdb.connected());
        gdb.send("$c#63");
        EXPECT_EQ(gdb.read(1), "+");
        gdb.send("\x03");
        EXPECT_EQ(gdb.read(7), "$T02#b6");
        gdb.send("+$D#44");
        EXPECT_EQ(gdb.read(7), "+$OK#9a");
    }
    server.join();
    EXPECT_EQ(end, gdb::SessionEnd::Detached);
}

// A client that connects and leaves without a byte is not the debugger;
// clients that only hold a connection open do not keep it out either.
TEST(DebuggerPort, APortProbeOrASilentClientIsNotTheDebugger)
{
    FakeCortexM target;
    gdb::DebuggerPort port(gdb::ListenAddress{});
    std::optional<gdb::SessionEnd> end;
    std::thread server([&] {
        std::unique_ptr<gdb::TcpChannel> channel = port.waitForDebugger();
        ASSERT_TRUE(channel);
        gdb::Session session(target, *channel);
        end = session.serve();
    });
    {
        LoopbackClient probe(port.port());
        ASSERT_TRUE(probe.connected());
    }
    std::vector<std::unique_ptr<LoopbackClient>> silent;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(std::make_unique<LoopbackClient>(port.port()));
    }
    // The port keeps a few of them, not all: the oldest are closed.
    EXPECT_TRUE(silent.front()->endOfStream());
    {
        LoopbackClient gdb(port.port());
        gdb.send("+$?#3f");
        EXPECT_EQ(gdb.read(8), "+$T05#b9");
        gdb.send("+$D#44");
        EXPECT_EQ(gdb.read(7), "+$OK#9a");
    }
    server.join();
    EXPECT_EQ(end, gdb::SessionEnd::Detached);
}

// Every client after the debugger gets an error GDB shows for its first
// packet, and is disconnected: while the debugger is served, and after it
// has gone. A refused client is not served.
TEST(DebuggerPort, EveryOtherClientIsRefusedAtOnceWithItsReason)
{
    FakeCortexM target;
    gdb::DebuggerPort port(gdb::ListenAddress{});
    std::optional<gdb::SessionEnd> end;
    std::ostringstream note;
    std::thread server([&] { end = gdb::serveDebugger(port, target, note, ""); });
    auto refusedWith = [&](const std::string& reason) {
        LoopbackClient other(port.port());
        other.send("+$qSupported:multiprocess+#c6");
        std::string reply = "+" + gdb::framePacket("E." + reason);
        EXPECT_EQ(other.read(reply.size()), reply);
        EXPECT_TRUE(other.endOfStream());
    };
    {
        LoopbackClient gdb(port.port());
        gdb.send("+$?#3f");
        EXPECT_EQ(gdb.read(8), "+$T05#b9");
        refusedWith("another debugger is attached to this run (one at a time)");
        refusedWith("another debugger is attached to this run (one at a time)");
        // The debugger is served as before.
        gdb.send("+$?#3f");
        EXPECT_EQ(gdb.read(8), "+$T05#b9");
        gdb.send("+$D#44");
        EXPECT_EQ(gdb.read(7), "+$OK#9a");
    }
    server.join();
    EXPECT_EQ(end, gdb::SessionEnd::Detached);
    refusedWith("this run's debugger has gone; the run goes on to its end without one and takes no other");
    EXPECT_EQ(target.instructions, 0u);
}

// The run ended from outside: whatever the server waits for, for the
// debugger or for its next packet, it stops waiting.
TEST(DebuggerPort, StopEndsTheWaitForTheDebuggerAndForItsPackets)
{
    for (bool debuggerCame : {false, true}) {
        FakeCortexM target;
        gdb::DebuggerPort port(gdb::ListenAddress{});
        std::ostringstream note;
        std::promise<gdb::SessionEnd> ended;
        std::future<gdb::SessionEnd> end = ended.get_future();
        std::thread server([&] { ended.set_value(gdb::serveDebugger(port, target, note, "")); });
        std::unique_ptr<LoopbackClient> gdb;
        if (debuggerCame) {
            gdb = std::make_unique<LoopbackClient>(port.port());
            gdb->send("+$?#3f");
            EXPECT_EQ(gdb->read(8), "+$T05#b9");
        }
        port.stop();
        if (end.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the server still waits " << (debuggerCame ? "for a packet" : "for the debugger");
            _exit(1);  // a thread that never ends cannot be joined
        }
        server.join();
        EXPECT_EQ(end.get(), gdb::SessionEnd::ConnectionLost);
        if (gdb) {
            EXPECT_TRUE(gdb->endOfStream());
        }
    }
}

}  // namespace
