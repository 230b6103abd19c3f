// One debugger per run on a listening port: the first client that says
// anything is the debugger, a client that connects and closes without a
// byte (a port probe) is passed over, and every other client is refused
// at its first packet with a reason GDB shows, then disconnected.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "gdb_server/tcp.h"

namespace gdb {

class DebuggerPort {
public:
    // Binds and listens (throws std::runtime_error with a one-line message);
    // the port is watched on a thread of its own from here on.
    explicit DebuggerPort(const ListenAddress& address);
    // Stops, and closes every connection.
    ~DebuggerPort();
    DebuggerPort(const DebuggerPort&) = delete;
    DebuggerPort& operator=(const DebuggerPort&) = delete;

    uint16_t port() const { return listener_.port(); }
    std::string where() const { return listener_.where(); }

    // Blocks until the debugger has come; nullptr once stopped. Its channel
    // reads as gone once stopped, too.
    std::unique_ptr<TcpChannel> waitForDebugger();
    // The debugger has gone: clients are told so from now on.
    void debuggerGone();
    // Ends every wait on the port (for the debugger, for its packets) and
    // refuses no more. From any thread, any number of times.
    void stop();

private:
    void watch();
    std::string refusal();

    TcpListener listener_;
    int stopPipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable came_;
    int debugger_ = -1;
    bool taken_ = false;
    bool gone_ = false;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace gdb
