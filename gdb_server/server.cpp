/*
 * Announces the listener, waits for one debugger and runs a session over its channel.
 */
#include "gdb_server/server.h"

namespace gdb {

std::string listeningLine(const TcpListener& listener)
{
    return "waiting for GDB on " + listener.where() + " (target remote " + listener.where() + ")";
}

SessionEnd serveDebugger(TcpListener& listener, DebugTarget& target, std::ostream& note, const std::string& prefix)
{
    note << prefix << listeningLine(listener) << std::endl;
    std::unique_ptr<TcpChannel> channel = listener.accept();
    // The session keeps a reference to the channel, so the channel must outlive it.
    Session session(target, *channel);
    return session.serve();
}

}  // namespace gdb
