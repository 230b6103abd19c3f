#include "gdb_server/debugger_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <stdexcept>
#include <vector>

#include "gdb_server/packet.h"

namespace gdb {

namespace {

// Clients kept open at once besides the debugger (waiting to speak, or
// refused and not yet gone); past it the oldest is closed.
constexpr size_t kMostCallers = 16;

struct Caller {
    int fd;
    PacketReader reader;
    bool refused = false;
};

}  // namespace

DebuggerPort::DebuggerPort(const ListenAddress& address) : listener_(address)
{
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot listen: no pipe to stop the server with");
    }
    fcntl(listener_.fd(), F_SETFL, fcntl(listener_.fd(), F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this] { watch(); });
}

DebuggerPort::~DebuggerPort()
{
    stop();
    thread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (debugger_ >= 0) {
            close(debugger_);  // came, and never taken
        }
    }
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

std::unique_ptr<TcpChannel> DebuggerPort::waitForDebugger()
{
    std::unique_lock<std::mutex> lock(mutex_);
    came_.wait(lock, [this] { return debugger_ >= 0 || stopped_; });
    if (stopped_ || debugger_ < 0) {
        return nullptr;
    }
    int fd = debugger_;
    debugger_ = -1;
    return std::make_unique<TcpChannel>(fd, stopPipe_[0]);
}

void DebuggerPort::debuggerGone()
{
    std::lock_guard<std::mutex> lock(mutex_);
    gone_ = true;
}

void DebuggerPort::stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_) {
        stopped_ = true;
        // Left unread: readable from now on, for every poll that includes it.
        ssize_t written;
        do {
            written = write(stopPipe_[1], "x", 1);
        } while (written < 0 && errno == EINTR);
        came_.notify_all();
    }
}

std::string DebuggerPort::refusal()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return gone_ ? "this run's debugger has gone; the run goes on to its end without one and takes no other"
                 : "another debugger is attached to this run (one at a time)";
}

void DebuggerPort::watch()
{
    std::deque<Caller> callers;
    for (;;) {
        std::vector<pollfd> polled = {{stopPipe_[0], POLLIN, 0}, {listener_.fd(), POLLIN, 0}};
        for (const Caller& c : callers) {
            polled.push_back({c.fd, POLLIN, 0});
        }
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (polled[0].revents) {
            break;
        }
        // Those that spoke or left first, then the newcomer (not yet polled).
        std::deque<Caller> kept;
        for (size_t i = 0; i < callers.size(); ++i) {
            Caller& c = callers[i];
            if (polled[i + 2].revents == 0) {
                kept.push_back(std::move(c));
                continue;
            }
            bool taken;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                taken = taken_;
            }
            char buffer[4096];
            if (!taken) {
                // The first to say anything is the debugger; its bytes stay
                // for the session to read.
                ssize_t peeked = recv(c.fd, buffer, 1, MSG_PEEK);
                if (peeked > 0) {
                    fcntl(c.fd, F_SETFL, fcntl(c.fd, F_GETFL) & ~O_NONBLOCK);
                    std::lock_guard<std::mutex> lock(mutex_);
                    taken_ = true;
                    debugger_ = c.fd;
                    came_.notify_all();
                } else if (peeked == 0 || (errno != EAGAIN && errno != EINTR)) {
                    close(c.fd);  // gone without a byte: a probe, not a debugger
                } else {
                    kept.push_back(std::move(c));
                }
                continue;
            }
            ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                close(c.fd);
                continue;
            }
            for (ssize_t b = 0; b < got && !c.refused; ++b) {
                std::optional<PacketEvent> event = c.reader.feed(uint8_t(buffer[b]));
                if (event && event->kind != PacketEvent::Kind::Ack && event->kind != PacketEvent::Kind::Nack) {
                    // Acknowledged and answered with an error GDB shows
                    // (its text), then our side closed; what it sends next
                    // is read and passed over until it closes its side.
                    std::string reply = "+" + framePacket("E." + refusal());
                    send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                    shutdown(c.fd, SHUT_WR);
                    c.refused = true;
                }
            }
            kept.push_back(std::move(c));
        }
        callers = std::move(kept);
        if (polled[1].revents) {
            // Every client waiting to be accepted, so that none waits for
            // its connection to be retried.
            for (int fd; (fd = accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                callers.push_back(Caller{fd, {}, false});
                if (callers.size() > kMostCallers) {
                    close(callers.front().fd);
                    callers.pop_front();
                }
            }
        }
    }
    for (const Caller& c : callers) {
        close(c.fd);
    }
}

}  // namespace gdb
