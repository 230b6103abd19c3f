// Where the server listens: loopback unless a host is given, and a clear
// line for an address it cannot take.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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

}  // namespace
