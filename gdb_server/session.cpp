#include "gdb_server/session.h"

#include <algorithm>

#include "gdb_server/hex.h"

namespace gdb {

namespace {

const char kError[] = "E01";

constexpr size_t kMostPending = 64;

bool isInterruptEvent(const PacketEvent& e)
{
    return e.kind == PacketEvent::Kind::Interrupt;
}

// Keeps the low eight bits, so an exit code of -1 is sent as 0xFF.
std::string hex2(unsigned value)
{
    uint8_t byte = uint8_t(value);
    return hexBytes(&byte, 1);
}

}  // namespace

Session::Session(DebugTarget& target, Channel& channel) : target_(target), channel_(channel) {}

SessionEnd Session::serve()
{
    for (;;) {
        std::optional<PacketEvent> event = nextEvent();
        if (!event) {
            removeAllStops();
            return SessionEnd::ConnectionLost;
        }
        switch (event->kind) {
        case PacketEvent::Kind::Packet: {
            if (ackMode_) {
                connected_ = channel_.send("+") && connected_;
            }
            Response response = handle(event->payload);
            for (const std::string& packet : response.packets) {
                send(packet);
            }
            if (response.end) {
                removeAllStops();
                return *response.end;
            }
            break;
        }
        case PacketEvent::Kind::BadChecksum:
            // No acknowledgements without acks: the packet is just dropped.
            if (ackMode_) {
                connected_ = channel_.send("-") && connected_;
            }
            break;
        case PacketEvent::Kind::Oversized:
        case PacketEvent::Kind::Malformed:
            // It arrived whole, so it is not sent again: refuse its content.
            if (ackMode_) {
                connected_ = channel_.send("+") && connected_;
            }
            send(kError);
            break;
        case PacketEvent::Kind::Nack:
            if (!lastSent_.empty()) {
                connected_ = channel_.send(lastSent_) && connected_;
            }
            break;
        case PacketEvent::Kind::Interrupt:
            // GDB sends it only while it takes the target for running: it
            // crossed a stop reply (a breakpoint GDB steps over, a step) on
            // the way, and GDB took that stop for the answer. Kept, it stops
            // the next run at once, so that the request is never lost.
            interruptWhileHeld_ = true;
            break;
        case PacketEvent::Kind::Ack:
            break;
        }
        if (!connected_) {
            removeAllStops();
            return SessionEnd::ConnectionLost;
        }
    }
}

std::optional<PacketEvent> Session::nextEvent()
{
    // One read may complete no event or several, hence the loop and the queue.
    while (pending_.empty()) {
        if (!takeIn(true)) {
            return std::nullopt;
        }
    }
    PacketEvent event = std::move(pending_.front());
    pending_.pop_front();
    return event;
}

bool Session::takeIn(bool wait)
{
    std::string bytes;
    // A channel once lost is not read again. Bytes handed over by a failing receive are still fed
    // to the reader below.
    if (!connected_ || !channel_.receive(bytes, wait)) {
        connected_ = false;
    }
    for (char c : bytes) {
        std::optional<PacketEvent> event = reader_.feed(uint8_t(c));
        if (!event) {
            continue;
        }
        // While the target runs GDB sends nothing but 0x03: a flood of
        // packets then is not kept beyond a few, and one interrupt will do.
        bool isInterrupt = event->kind == PacketEvent::Kind::Interrupt;
        // With 64 events waiting during a run, another packet is dropped but a first interrupt
        // still gets in.
        bool keep = isInterrupt ? std::none_of(pending_.begin(), pending_.end(), isInterruptEvent)
                                : !running_ || pending_.size() < kMostPending;
        if (keep) {
            pending_.push_back(std::move(*event));
        }
    }
    return connected_;
}

// Called by the target from inside step() or resume(), while serve() is still waiting for handle()
// to return.
bool Session::stopRequested()
{
    if (!takeIn(false)) {
        return true;  // the debugger is gone: stop, and the session ends
    }
    auto interrupt = std::find_if(pending_.begin(), pending_.end(), isInterruptEvent);
    if (interrupt == pending_.end()) {
        return false;
    }
    // Taken out so that it stops this run only; packets queued around it stay for serve().
    pending_.erase(interrupt);
    return true;
}

void Session::send(const std::string& payload)
{
    lastSent_ = framePacket(payload);
    connected_ = channel_.send(lastSent_) && connected_;
}

void Session::removeAllStops()
{
    for (const auto& [kind, address] : breakpoints_) {
        target_.removeBreakpoint(kind, address);
    }
    breakpoints_.clear();
    for (const auto& [kind, address, length] : watchpoints_) {
        target_.removeWatchpoint(kind, address, length);
    }
    watchpoints_.clear();
}
std::string Session::resume(Run how, std::optional<uint32_t> address)
{
    if (address) {
        if (std::string why = target_.changeRefused(); !why.empty()) {
            return "E." + why;
        }
        target_.writeRegister(kPc, *address);
    }
    // A Ctrl-C that came while the target was held, or behind this packet,
    // is answered before the target takes a single instruction.
    auto interrupt = std::find_if(pending_.begin(), pending_.end(), isInterruptEvent);
    if (interruptWhileHeld_ || interrupt != pending_.end()) {
        interruptWhileHeld_ = false;
        if (interrupt != pending_.end()) {
            pending_.erase(interrupt);
        }
        lastStop_ = StopReason{};
        lastStop_.kind = StopReason::Kind::Interrupted;
        return stopReply(lastStop_);
    }
    running_ = true;
    StopReason stop = how == Run::Step              ? target_.step(*this)
                      : how == Run::Continue        ? target_.resume(*this)
                      : how == Run::ReverseStep     ? target_.reverseStep(*this)
                                                    : target_.reverseResume(*this);
    running_ = false;
    if (stop.kind == StopReason::Kind::Refused) {
        // Held where it was: `?` still tells the stop before.
        return stopReply(stop);
    }
    lastStop_ = stop;
    return stopReply(lastStop_);
}
std::string Session::stopReply(const StopReason& reason) const
{
    switch (reason.kind) {
    case StopReason::Kind::Trap:
        return "T05";
    case StopReason::Kind::SoftwareBreakpoint:
        return gdbTakesSwbreak_ ? "T05swbreak:;" : "T05";
    case StopReason::Kind::HardwareBreakpoint:
        return gdbTakesHwbreak_ ? "T05hwbreak:;" : "T05";
    case StopReason::Kind::Watchpoint: {
        const char* name = reason.watchKind == WatchKind::Write  ? "watch"
                           : reason.watchKind == WatchKind::Read ? "rwatch"
                                                                 : "awatch";
        uint8_t address[4] = {uint8_t(reason.watchAddress >> 24), uint8_t(reason.watchAddress >> 16),
                              uint8_t(reason.watchAddress >> 8), uint8_t(reason.watchAddress)};
        return "T05" + std::string(name) + ":" + hexBytes(address, 4) + ";";
    }
    case StopReason::Kind::Interrupted:
        return "T02";
    case StopReason::Kind::Fault:
        return "T" + hex2(unsigned(reason.signal));
    case StopReason::Kind::Exited:
        return "W" + hex2(unsigned(reason.exitCode));
    case StopReason::Kind::Terminated:
        return "X" + hex2(unsigned(reason.signal));
    case StopReason::Kind::HistoryStart:
        return "T05replaylog:begin;";
    case StopReason::Kind::Refused:
        // GDB shows the text after "E." as it is.
        return "E." + reason.refusal;
    }
    return "T05";
}

}  // namespace gdb
