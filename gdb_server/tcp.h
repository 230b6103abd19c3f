// The server's TCP side: where it listens, and one connection.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>

#include "gdb_server/channel.h"

namespace gdb {

struct ListenAddress {
    // Loopback unless asked: whoever reaches the port can read and write
    // all of the device's memory.
    std::string host = "127.0.0.1";
    uint16_t port = 0;  // 0: one the system picks
};

// "PORT", "HOST:PORT" or "[IPV6]:PORT"; throws std::invalid_argument with
// a one-line message otherwise (an IPv6 address without brackets or port
// is refused by name).
ListenAddress parseListenAddress(std::string_view text);

// "127.0.0.1:3333", "[::1]:3333".
std::string addressText(const ListenAddress& address);

// True when only this machine can reach the address: a loopback address
// (127.x.x.x, ::1) or "localhost". A name or any other address may be
// reached from the network.
bool onlyThisMachine(const ListenAddress& address);

class TcpChannel : public Channel {
public:
    // Owns `fd`. While `stopFd` (when given) is readable, receive() says
    // the debugger is gone: the server is being stopped.
    explicit TcpChannel(int fd, int stopFd = -1);
    ~TcpChannel() override;
    TcpChannel(const TcpChannel&) = delete;
    TcpChannel& operator=(const TcpChannel&) = delete;

    bool send(std::string_view bytes) override;
    bool receive(std::string& out, bool wait) override;

private:
    int fd_;
    int stopFd_;
};

class TcpListener {
public:
    // Binds and listens; throws std::runtime_error with a one-line message.
    explicit TcpListener(const ListenAddress& address);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    uint16_t port() const { return port_; }
    // "127.0.0.1:3333", "[::1]:3333": for the line that says where it listens.
    std::string where() const;
    // Blocks until a client connects.
    std::unique_ptr<TcpChannel> accept();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string host_;
    uint16_t port_ = 0;
};

}  // namespace gdb
