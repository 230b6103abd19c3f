// One debugger connection: packets in, replies out, the target held
// between them and run only for c, s and vCont.
#pragma once

#include <stdint.h>

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "gdb_server/channel.h"
#include "gdb_server/packet.h"
#include "gdb_server/target.h"

namespace gdb {

// How a session ended, and so what the run does next.
enum class SessionEnd {
    Detached,        // `D`: the run goes on to its end without the debugger
    Killed,          // `k`: the run ends here
    TargetExited,    // the run ended while GDB watched (told W with its status, or X)
    ConnectionLost,  // the debugger went away: as for a detach
};

class Session : private StopCheck {
public:
    Session(DebugTarget& target, Channel& channel);

    // Serves the debugger until the session ends. The target is held (at
    // its first instruction, or wherever it is) when this is called.
    // Breakpoints and watchpoints set by GDB are removed before it returns.
    SessionEnd serve();

    // What one packet's payload gives: the packets to send (monitor output
    // first, then the reply; none for `k`) and whether the session ends.
    struct Response {
        std::vector<std::string> packets;
        std::optional<SessionEnd> end;
    };
    Response handle(std::string_view payload);

private:
    bool stopRequested() override;
    // The next event from the debugger, or nothing when it is gone.
    std::optional<PacketEvent> nextEvent();
    bool takeIn(bool wait);
    void send(const std::string& payload);
    void removeAllStops();

    std::string query(std::string_view payload, Response& response);
    enum class Run { Continue, Step, ReverseContinue, ReverseStep };
    std::string resume(Run how, std::optional<uint32_t> address);
    std::string vCont(std::string_view actions);
    std::string stopReply(const StopReason& reason) const;
    std::string readMemory(std::string_view args);
    std::string writeMemory(std::string_view args, bool binary);
    std::string readRegister(std::string_view args);
    std::string writeRegister(std::string_view args);
    std::string writeAllRegisters(std::string_view hex);
    std::string breakOrWatch(std::string_view args, bool insert);
    std::string monitor(std::string_view hexCommand, Response& response);

    DebugTarget& target_;
    Channel& channel_;
    PacketReader reader_;
    std::deque<PacketEvent> pending_;
    bool ackMode_ = true;
    bool connected_ = true;
    bool running_ = false;
    bool interruptWhileHeld_ = false;  // a 0x03 not yet answered by a stop
    bool gdbTakesSwbreak_ = false;
    bool gdbTakesHwbreak_ = false;
    std::string lastSent_;
    StopReason lastStop_;
    std::set<std::pair<BreakpointKind, uint32_t>> breakpoints_;
    std::set<std::tuple<WatchKind, uint32_t, uint32_t>> watchpoints_;
};

}  // namespace gdb
