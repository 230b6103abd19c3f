/*
 * Turns a listen text into a host and port, binds a TCP socket there, and carries bytes to and
 * from one debugger per connection. parseListenAddress() fills the ListenAddress that TcpListener
 * resolves and binds, and accept() wraps each connected socket in a TcpChannel that owns it.
 * Parsing and set-up failures are thrown with a message, while a channel reports a lost connection
 * by returning false. Interrupted system calls are retried, so a signal alone does not end a
 * connection.
 */
#include "gdb_server/tcp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace gdb {

ListenAddress parseListenAddress(std::string_view text)
{
    ListenAddress address;
    std::string_view port = text;
    const std::string quoted = "'" + std::string(text) + "'";
    if (!text.empty() && text.front() == '[') {
        // An IPv6 address, in brackets because of its own colons.
        size_t close = text.find(']');
        if (close == std::string_view::npos) {
            throw std::invalid_argument("no ']' after the IPv6 address in " + quoted);
        }
        if (close == 1) {
            throw std::invalid_argument("no host between '[' and ']' in " + quoted);
        }
        address.host = std::string(text.substr(1, close - 1));
        std::string_view rest = text.substr(close + 1);
        if (rest.empty()) {
            throw std::invalid_argument("no port after " + quoted + ": give " + std::string(text) + ":PORT");
        }
        if (rest.front() != ':') {
            throw std::invalid_argument("':PORT' comes after ']', not '" + std::string(rest) + "' in " + quoted);
        }
        port = rest.substr(1);
    } else if (size_t colon = text.find(':'); colon != std::string_view::npos) {
        if (text.find(':', colon + 1) != std::string_view::npos) {
            throw std::invalid_argument("an IPv6 address goes in brackets before its port ([::1]:PORT), not " +
                                        quoted);
        }
        if (colon == 0) {
            throw std::invalid_argument("no host before ':' in " + quoted);
        }
        address.host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
    }
    unsigned long value = 0;
    // Five characters at most keep an accepted value within 99999, so it cannot wrap past the
    // range check below. A non-digit spoils value too, but digits is then false and the text is
    // refused.
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) {
        digits = digits && c >= '0' && c <= '9';
        value = value * 10 + unsigned(c - '0');
    }
    if (!digits || value > 65535) {
        throw std::invalid_argument("a port is 0 to 65535, not '" + std::string(port) + "'");
    }
    address.port = uint16_t(value);
    return address;
}

std::string addressText(const ListenAddress& address)
{
    // The host is kept without brackets, so they are put back here and the port's colon stays
    // distinct.
    bool ipv6 = address.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

bool onlyThisMachine(const ListenAddress& address)
{
    if (address.host == "localhost") {
        return true;
    }
    in_addr v4;
    if (inet_pton(AF_INET, address.host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6;
    if (inet_pton(AF_INET6, address.host.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            return v6.s6_addr[12] == 127;
        }
        return IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;  // a name: whatever it stands for may be reached from elsewhere
}

TcpChannel::TcpChannel(int fd, int stopFd) : fd_(fd), stopFd_(stopFd)
{
    // Packets are small and answered one by one: send each at once.
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TcpChannel::~TcpChannel()
{
    close(fd_);
}

bool TcpChannel::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a closed connection raises SIGPIPE, which by default
        // ends the process.
        ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        // The kernel may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(size_t(sent));
    }
    return true;
}

bool TcpChannel::receive(std::string& out, bool wait)
{
    pollfd p[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    int ready;
    do {
        ready = poll(p, stopFd_ >= 0 ? 2 : 1, wait ? -1 : 0);
    } while (ready < 0 && errno == EINTR);
    // Any event on stopFd_ counts, hang-up and error included, and it wins over data already
    // waiting from the debugger.
    if (ready < 0 || (stopFd_ >= 0 && p[1].revents != 0)) {
        return false;  // the server is stopping: as if the debugger had gone
    }
    // Only a call with wait false gets here: nothing has arrived, the connection stands and out is
    // unchanged.
    if (ready == 0) {
        return true;
    }
    char buffer[4096];
    ssize_t got;
    do {
        got = recv(fd_, buffer, sizeof buffer, 0);
    } while (got < 0 && errno == EINTR);
    // Zero bytes means the peer closed its side.
    if (got <= 0) {
        return false;
    }
    out.append(buffer, size_t(got));
    return true;
}

TcpListener::TcpListener(const ListenAddress& address) : host_(address.host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string port = std::to_string(address.port);
    int status = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found);
    if (status != 0) {
        throw std::runtime_error("cannot listen on " + address.host + ": " + gai_strerror(status));
    }
    std::string error = "no address";
    // Stops at the first address that binds, so a name with several addresses is served on one of
    // them.
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = strerror(errno);
            continue;
        }
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
            // Saved before close(), which may overwrite errno.
            error = strerror(errno);
            close(fd);
            continue;
        }
        fd_ = fd;
    }
    freeaddrinfo(found);
    if (fd_ < 0) {
        throw std::runtime_error("cannot listen on " + address.host + ":" + port + ": " + error);
    }
    // Port 0 lets the system choose, so the real port is read back from the bound socket for
    // port() and where().
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

TcpListener::~TcpListener()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string TcpListener::where() const
{
    return addressText(ListenAddress{host_, port_});
}

std::unique_ptr<TcpChannel> TcpListener::accept()
{
    for (;;) {
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            return std::make_unique<TcpChannel>(fd);
        }
        // A client that gave up before being accepted is no failure of the listener; wait for the
        // next one.
        if (errno != EINTR && errno != ECONNABORTED) {
            throw std::runtime_error(std::string("cannot accept a debugger: ") + strerror(errno));
        }
    }
}

}  // namespace gdb
