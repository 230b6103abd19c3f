// A client on a plain socket to a port on this machine's IPv4 loopback,
// for the tests of the GDB server's port: it says only what a test asks of
// it, and a server that never answers fails the test at a deadline.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

class LoopbackClient {
public:
    explicit LoopbackClient(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        timeval deadline{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LoopbackClient() { close(fd_); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool connected() const { return connected_; }
    // Whether every byte went.
    bool send(const std::string& bytes)
    {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // The server closed its side: the end of the stream (not the deadline).
    bool endOfStream()
    {
        char byte;
        return recv(fd_, &byte, 1, 0) == 0;
    }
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
    // What has come within `milliseconds` ("" if nothing has), or nothing
    // once the stream has ended.
    std::optional<std::string> readWithin(int milliseconds)
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, milliseconds) <= 0) {
            return std::string();
        }
        char buffer[4096];
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return std::nullopt;
        }
        return std::string(buffer, size_t(n));
    }

private:
    int fd_;
    bool connected_ = false;
};
