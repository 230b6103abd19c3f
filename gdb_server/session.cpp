#include "gdb_server/session.h"

#include <algorithm>

#include "gdb_server/hex.h"
#include "gdb_server/monitor.h"
#include "gdb_server/target_description.h"

namespace gdb {

namespace {

// The most memory one `m` reply carries, in bytes (two hex digits each);
// GDB reads the rest with further requests.
constexpr uint32_t kMaxMemoryReply = kMaxPacket / 2 - 16;

struct AddressLength {
    uint32_t address;
    uint32_t length;
};

// "ADDR,LENGTH", within the 32-bit address space.
std::optional<AddressLength> parseAddressLength(std::string_view text)
{
    size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    auto address = parseHex32(text.substr(0, comma));
    auto length = parseHex32(text.substr(comma + 1));
    if (!address || !length || uint64_t(*address) + *length > (uint64_t(1) << 32)) {
        return std::nullopt;
    }
    return AddressLength{*address, *length};
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string hex2(unsigned value)
{
    uint8_t byte = uint8_t(value);
    return hexBytes(&byte, 1);
}

const char kError[] = "E01";

constexpr size_t kMostPending = 64;

bool isInterruptEvent(const PacketEvent& e)
{
    return e.kind == PacketEvent::Kind::Interrupt;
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
        case PacketEvent::Kind::Ack:
        case PacketEvent::Kind::Interrupt:  // already held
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
        bool keep = isInterrupt ? std::none_of(pending_.begin(), pending_.end(), isInterruptEvent)
                                : !running_ || pending_.size() < kMostPending;
        if (keep) {
            pending_.push_back(std::move(*event));
        }
    }
    return connected_;
}

bool Session::stopRequested()
{
    if (!takeIn(false)) {
        return true;  // the debugger is gone: stop, and the session ends
    }
    auto interrupt = std::find_if(pending_.begin(), pending_.end(), isInterruptEvent);
    if (interrupt == pending_.end()) {
        return false;
    }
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

Session::Response Session::handle(std::string_view payload)
{
    Response response;
    std::string reply;
    std::string_view args = payload.empty() ? payload : payload.substr(1);
    switch (payload.empty() ? '\0' : payload[0]) {
    case '?':
        reply = stopReply(lastStop_);
        break;
    case 'g':
        for (int n = 0; n < kRegisterCount; ++n) {
            reply += hexLittleEndian32(target_.readRegister(n));
        }
        break;
    case 'G':
        reply = writeAllRegisters(args);
        break;
    case 'p':
        reply = readRegister(args);
        break;
    case 'P':
        reply = writeRegister(args);
        break;
    case 'm':
        reply = readMemory(args);
        break;
    case 'M':
        reply = writeMemory(args, false);
        break;
    case 'X':
        reply = writeMemory(args, true);
        break;
    case 'c':
    case 's': {
        std::optional<uint32_t> address;
        if (!args.empty() && !(address = parseHex32(args))) {
            reply = kError;
            break;
        }
        reply = resume(payload[0] == 's', address);
        break;
    }
    case 'C':
    case 'S': {
        // "Csig[;addr]": a bare-metal core has no signal to deliver, so the
        // signal is passed over.
        size_t semicolon = args.find(';');
        std::optional<uint32_t> address;
        if (!parseHex32(args.substr(0, semicolon)) ||
            (semicolon != std::string_view::npos && !(address = parseHex32(args.substr(semicolon + 1))))) {
            reply = kError;
            break;
        }
        reply = resume(payload[0] == 'S', address);
        break;
    }
    case 'v':
        if (payload == "vCont?") {
            reply = "vCont;c;C;s;S";
        } else if (startsWith(payload, "vCont;")) {
            reply = vCont(payload.substr(6));
        } else if (startsWith(payload, "vKill")) {
            reply = "OK";
            response.end = SessionEnd::Killed;
        }
        break;
    case 'D':
        reply = "OK";
        response.end = SessionEnd::Detached;
        break;
    case 'k':
        // GDB waits for no reply to `k`.
        response.end = SessionEnd::Killed;
        return response;
    case 'Z':
    case 'z':
        reply = breakOrWatch(args, payload[0] == 'Z');
        break;
    case 'q':
        reply = query(payload, response);
        break;
    case 'Q':
        if (payload == "QStartNoAckMode") {
            // This packet was acknowledged already; none are from here on.
            ackMode_ = false;
            reply = "OK";
        }
        break;
    case 'H':  // one thread: any thread is it
    case 'T':
        reply = "OK";
        break;
    default:
        break;  // unknown: the empty reply
    }
    if (lastStop_.kind == StopReason::Kind::Exited) {
        response.end = SessionEnd::TargetExited;
    }
    response.packets.push_back(std::move(reply));
    return response;
}

std::string Session::query(std::string_view payload, Response& response)
{
    if (startsWith(payload, "qSupported")) {
        // GDB names what it takes after the colon, ';'-separated.
        std::string_view features = payload.substr(std::min(payload.size(), size_t(11)));
        while (!features.empty()) {
            size_t end = features.find(';');
            std::string_view feature = features.substr(0, end);
            gdbTakesSwbreak_ = gdbTakesSwbreak_ || feature == "swbreak+";
            gdbTakesHwbreak_ = gdbTakesHwbreak_ || feature == "hwbreak+";
            features.remove_prefix(end == std::string_view::npos ? features.size() : end + 1);
        }
        uint8_t size[2] = {uint8_t(kMaxPacket >> 8), uint8_t(kMaxPacket)};
        return "PacketSize=" + hexBytes(size, 2) +
               ";qXfer:features:read+;QStartNoAckMode+;swbreak+;hwbreak+;vContSupported+";
    }
    if (startsWith(payload, "qXfer:features:read:")) {
        std::string_view rest = payload.substr(20);
        size_t colon = rest.find(':');
        if (colon == std::string_view::npos || rest.substr(0, colon) != "target.xml") {
            return "E00";
        }
        auto range = parseAddressLength(rest.substr(colon + 1));
        if (!range) {
            return kError;
        }
        std::string_view xml = targetDescriptionXml();
        if (range->address >= xml.size()) {
            return "l";
        }
        uint32_t length = std::min<uint32_t>(range->length, kMaxMemoryReply);
        std::string_view part = xml.substr(range->address, length);
        bool last = range->address + part.size() >= xml.size();
        return (last ? "l" : "m") + std::string(part);
    }
    if (payload == "qAttached") {
        // Attached to a run that exists without GDB: quitting GDB detaches
        // rather than kills.
        return "1";
    }
    if (startsWith(payload, "qRcmd,")) {
        return monitor(payload.substr(6), response);
    }
    return "";
}

std::string Session::resume(bool step, std::optional<uint32_t> address)
{
    // A Ctrl-C that came while the target was held is no request to stop
    // the run about to start.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), isInterruptEvent), pending_.end());
    if (address) {
        target_.writeRegister(kPc, *address);
    }
    running_ = true;
    lastStop_ = step ? target_.step() : target_.resume(*this);
    running_ = false;
    return stopReply(lastStop_);
}

std::string Session::vCont(std::string_view actions)
{
    // One thread: the first action applies to it, whatever thread it names.
    std::string_view action = actions.substr(0, actions.find(';'));
    action = action.substr(0, action.find(':'));
    if (action == "c" || (action.size() == 3 && action[0] == 'C' && parseHex32(action.substr(1)))) {
        return resume(false, std::nullopt);
    }
    if (action == "s" || (action.size() == 3 && action[0] == 'S' && parseHex32(action.substr(1)))) {
        return resume(true, std::nullopt);
    }
    return kError;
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
    }
    return "T05";
}

std::string Session::readMemory(std::string_view args)
{
    auto range = parseAddressLength(args);
    if (!range) {
        return kError;
    }
    uint32_t length = std::min(range->length, kMaxMemoryReply);
    std::vector<uint8_t> bytes(length);
    if (!target_.readMemory(range->address, bytes.data(), length)) {
        return kError;
    }
    return hexBytes(bytes.data(), bytes.size());
}

std::string Session::writeMemory(std::string_view args, bool binary)
{
    size_t colon = args.find(':');
    if (colon == std::string_view::npos) {
        return kError;
    }
    auto range = parseAddressLength(args.substr(0, colon));
    std::string_view data = args.substr(colon + 1);
    if (!range) {
        return kError;
    }
    std::vector<uint8_t> bytes;
    if (binary) {
        bytes.assign(data.begin(), data.end());
    } else if (auto decoded = parseHexBytes(data)) {
        bytes = std::move(*decoded);
    } else {
        return kError;
    }
    if (bytes.size() != range->length) {
        return kError;
    }
    if (bytes.empty()) {
        return "OK";  // GDB's probe of whether X is there
    }
    return target_.writeMemory(range->address, bytes.data(), range->length) ? "OK" : kError;
}

std::string Session::readRegister(std::string_view args)
{
    auto number = parseHex32(args);
    if (!number || *number >= uint32_t(kRegisterCount)) {
        return kError;
    }
    return hexLittleEndian32(target_.readRegister(int(*number)));
}

std::string Session::writeRegister(std::string_view args)
{
    size_t equals = args.find('=');
    if (equals == std::string_view::npos) {
        return kError;
    }
    auto number = parseHex32(args.substr(0, equals));
    auto value = parseLittleEndian32(args.substr(equals + 1));
    if (!number || *number >= uint32_t(kRegisterCount) || !value) {
        return kError;
    }
    target_.writeRegister(int(*number), *value);
    return "OK";
}

std::string Session::writeAllRegisters(std::string_view hex)
{
    if (hex.size() != size_t(kRegisterCount) * 8) {
        return kError;
    }
    uint32_t values[kRegisterCount];
    for (int n = 0; n < kRegisterCount; ++n) {
        auto value = parseLittleEndian32(hex.substr(size_t(n) * 8, 8));
        if (!value) {
            return kError;  // nothing written
        }
        values[n] = *value;
    }
    for (int n = 0; n < kRegisterCount; ++n) {
        target_.writeRegister(n, values[n]);
    }
    return "OK";
}

std::string Session::breakOrWatch(std::string_view args, bool insert)
{
    // "TYPE,ADDR,KIND" and perhaps ";conditions", which are not taken up:
    // GDB evaluates its conditions itself then.
    args = args.substr(0, args.find(';'));
    if (args.size() < 2 || args[1] != ',' || args[0] < '0' || args[0] > '4') {
        return "";
    }
    int type = args[0] - '0';
    auto range = parseAddressLength(args.substr(2));
    if (!range) {
        return kError;
    }
    if (type <= 1) {
        std::pair<BreakpointKind, uint32_t> key{type == 0 ? BreakpointKind::Software : BreakpointKind::Hardware,
                                                range->address};
        bool present = breakpoints_.count(key) != 0;
        if (insert && !present) {
            if (!target_.insertBreakpoint(key.first, key.second)) {
                return kError;
            }
            breakpoints_.insert(key);
        } else if (!insert && present) {
            target_.removeBreakpoint(key.first, key.second);
            breakpoints_.erase(key);
        }
        return "OK";
    }
    if (range->length == 0) {
        return kError;
    }
    WatchKind kind = type == 2 ? WatchKind::Write : type == 3 ? WatchKind::Read : WatchKind::Access;
    std::tuple<WatchKind, uint32_t, uint32_t> key{kind, range->address, range->length};
    bool present = watchpoints_.count(key) != 0;
    if (insert && !present) {
        if (!target_.insertWatchpoint(kind, range->address, range->length)) {
            return kError;
        }
        watchpoints_.insert(key);
    } else if (!insert && present) {
        target_.removeWatchpoint(kind, range->address, range->length);
        watchpoints_.erase(key);
    }
    return "OK";
}

std::string Session::monitor(std::string_view hexCommand, Response& response)
{
    auto bytes = parseHexBytes(hexCommand);
    if (!bytes) {
        return kError;
    }
    MonitorResult result = runMonitorCommand(target_, std::string(bytes->begin(), bytes->end()));
    if (result.resetDone) {
        lastStop_ = StopReason{};
    }
    // Output as O packets, each within the packet size.
    constexpr size_t chunk = kMaxPacket / 2 - 16;
    for (size_t at = 0; at < result.output.size(); at += chunk) {
        response.packets.push_back("O" + hexBytes(std::string_view(result.output).substr(at, chunk)));
    }
    return "OK";
}

}  // namespace gdb
