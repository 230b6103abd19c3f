/*
 * Takes one debugger through its whole stay on the port: announce, wait, serve, then mark it gone.
 */
#include "gdb_server/server.h"

namespace gdb {

std::string listeningLine(const DebuggerPort& port)
{
    return "waiting for GDB on " + port.where() + " (target remote " + port.where() + ")";
}

SessionEnd serveDebugger(DebuggerPort& port, DebugTarget& target, std::ostream& note, const std::string& prefix)
{
    note << prefix << listeningLine(port) << std::endl;
    std::unique_ptr<TcpChannel> channel = port.waitForDebugger();
    if (!channel) {
        return SessionEnd::ConnectionLost;
    }
    SessionEnd end;
    {
        // The inner scope ends the session before the channel it refers to is destroyed.
        Session session(target, *channel);
        end = session.serve();
    }
    channel.reset();
    port.debuggerGone();
    return end;
}

}  // namespace gdb
