// Where the server listens: loopback unless a host is given, and a clear
// line for an address it cannot take; one debugger per port, every other
// client refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

namespace {

TEST(ListenAddress, PortAloneIsLoopbackAndAHostIsTaken)
{
    struct Case {
        const char* text;
        const char* host;
        uint16_t port;
    };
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
    same.port = first.port();
    try {
        gdb::TcpListener second(same);
        ADD_FAILURE() << "a second listener on the same port";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot listen on 127.0.0.1:" + std::to_string(first.port()) +
                                             ": Address already in use");
    }
    gdb::ListenAddress unknown;
    unknown.host = "no-such-host.invalid";
    EXPECT_THROW(gdb::TcpListener{unknown}, std::runtime_error);
}

// A client on a plain socket: what it reads within a deadline.
class RawClient {
public:
    explicit RawClient(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        timeval deadline{10, 0};  // a server that never answers fails the test
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { close(fd_); }
    bool connected() const { return connected_; }
    // The server closed its side: the end of the stream (not the deadline).
    bool endOfStream()
    {
        char byte;
        return recv(fd_, &byte, 1, 0) == 0;
    }
    void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads until `count` bytes have come (or the deadline passes).
    std::string read(size_t count)
    {
        std::string got;
        char buffer[256];
        while (got.size() < count) {
            ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
            if (n <= 0) {
                break;
            }
            got.append(buffer, size_t(n));
        }
        return got;
    }

private:
    int fd_;
    bool connected_ = false;
};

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
        RawClient gdb(listener.port());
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
        RawClient probe(port.port());
        ASSERT_TRUE(probe.connected());
    }
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(std::make_unique<RawClient>(port.port()));
    }
    // The port keeps a few of them, not all: the oldest are closed.
    EXPECT_TRUE(silent.front()->endOfStream());
    {
        RawClient gdb(port.port());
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
        RawClient other(port.port());
        other.send("+$qSupported:multiprocess+#c6");
        std::string reply = "+" + gdb::framePacket("E." + reason);
        EXPECT_EQ(other.read(reply.size()), reply);
        EXPECT_TRUE(other.endOfStream());
    };
    {
        RawClient gdb(port.port());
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
        std::unique_ptr<RawClient> gdb;
        if (debuggerCame) {
            gdb = std::make_unique<RawClient>(port.port());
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
