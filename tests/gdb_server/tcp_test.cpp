// Where the server listens: loopback unless a host is given, and a clear
// line for an address it cannot take.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "fake_target.h"
#include "gdb_server/session.h"
#include "gdb_server/tcp.h"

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
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // end the test program.
    void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads until `count` bytes have come (or the deadline passes).
    std::string read(size_t count)
    {
        std::string got;
        char buffer[256];
        while (got.size() < count) {
            // Asks for no more than is still missing, so bytes of a later reply stay in the socket
            // for the next read.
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
    // Starts as a value the test does not expect, so Detached can only come from serve().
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
        // Waiting for the + makes sure that the server has taken c before the interrupt byte is
        // sent.
        EXPECT_EQ(gdb.read(1), "+");
        gdb.send("\x03");
        EXPECT_EQ(gdb.read(7), "$T02#b6");
        gdb.send("+$D#44");
        EXPECT_EQ(gdb.read(7), "+$OK#9a");
    }
    // After the join, end can be read without a race.
    server.join();
    EXPECT_EQ(end, gdb::SessionEnd::Detached);
}

}  // namespace
