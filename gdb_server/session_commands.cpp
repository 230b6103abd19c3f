// What each packet does; the framing, acknowledgements and the run are in
// session.cpp.
#include <algorithm>

#include "gdb_server/hex.h"
#include "gdb_server/monitor.h"
#include "gdb_server/session.h"
#include "gdb_server/target_description.h"

namespace gdb {

namespace {

// The most memory one `m` reply carries, in bytes (two hex digits each);
// GDB reads the rest with further requests.
constexpr uint32_t kMaxMemoryReply = kMaxPacket / 2 - 16;

// A range as parseAddressLength lets it through: address plus length is at most 2^32.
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
    // Added in 64 bits, because 32 would wrap: "ffffffff,1" ends exactly at 2^32 and passes, while
    // "ffffffff,2" would wrap to 1 and look small.
    if (!address || !length || uint64_t(*address) + *length > (uint64_t(1) << 32)) {
        return std::nullopt;
    }
    return AddressLength{*address, *length};
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of a shorter text, which then simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

const char kError[] = "E01";

// The part "OFFSET,LENGTH" of a qXfer object: "m" and the bytes when more
// follows, "l" and the bytes with the last of it.
std::string transferPart(std::string_view object, std::string_view offsetLength)
{
    auto range = parseAddressLength(offsetLength);
    if (!range) {
        return kError;
    }
    // Reading at or past the end is no error: a bare "l" tells GDB there is nothing more. The
    // check also keeps substr below from throwing on an offset beyond the object.
    if (range->address >= object.size()) {
        return "l";
    }
    // At most 8176 bytes go out at once. An object of 20000 bytes asked for in larger pieces comes
    // as "m" with 8176 from offset 0, "m" with 8176 from 8176, and "l" with the last 3648 from
    // 16352.
    uint32_t length = std::min<uint32_t>(range->length, kMaxMemoryReply);
    std::string_view part = object.substr(range->address, length);
    bool last = range->address + part.size() >= object.size();
    return (last ? "l" : "m") + std::string(part);
}

}  // namespace

// Picks the action by the first character and collects the packets for serve() to send. A reply
// left empty is still sent, since that is how the protocol says a packet is not supported. The
// resuming packets come back only when the target has stopped or the resume was refused, so this
// call can last as long as the target runs.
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
        // The assignment inside the condition is meant: without an argument `address` stays empty
        // and the target goes on from its present pc; an argument that is no hex number is an
        // error and nothing runs.
        if (!args.empty() && !(address = parseHex32(args))) {
            reply = kError;
            break;
        }
        reply = resume(payload[0] == 's' ? Run::Step : Run::Continue, address);
        break;
    }
    case 'b':
        // "bs" and "bc"; the other b packets (baud rates) are long gone.
        if (payload == "bs" || payload == "bc") {
            // The empty reply tells GDB that reverse execution is not supported, in line with
            // qSupported, which offers it under the same condition.
            reply = target_.goesBack() ? resume(payload == "bs" ? Run::ReverseStep : Run::ReverseContinue, std::nullopt)
                                       : "";
        }
        break;
    case 'C':
    case 'S': {
        // "Csig[;addr]": a bare-metal core has no signal to deliver, so the
        // signal is passed over.
        size_t semicolon = args.find(';');
        std::optional<uint32_t> address;
        // Without a semicolon substr takes the whole argument as the signal. "C05;8000" gives
        // signal 05, checked and dropped, and address 0x8000.
        if (!parseHex32(args.substr(0, semicolon)) ||
            (semicolon != std::string_view::npos && !(address = parseHex32(args.substr(semicolon + 1))))) {
            reply = kError;
            break;
        }
        reply = resume(payload[0] == 'S' ? Run::Step : Run::Continue, address);
        break;
    }
    case 'v':
        if (payload == "vCont?") {
            // GDB uses vCont only if c, C, s and S are all offered, so the signal forms are listed
            // although their signal has no effect.
            reply = "vCont;c;C;s;S";
        } else if (startsWith(payload, "vCont;")) {
            reply = vCont(payload.substr(6));
        } else if (startsWith(payload, "vKill")) {
            // Unlike `k`, vKill is answered, so it goes on to the common end that queues the
            // reply. The process id after it is not looked at.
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
    // lastStop_ is set by resume(), so a run that ended is noticed here whichever packet resumed
    // it. serve() sends the packets before it acts on `end`, so GDB still gets the W or X reply.
    if (lastStop_.kind == StopReason::Kind::Exited || lastStop_.kind == StopReason::Kind::Terminated) {
        response.end = SessionEnd::TargetExited;
    }
    // Last in the list, behind any O packets that monitor() has already queued.
    response.packets.push_back(std::move(reply));
    return response;
}

std::string Session::query(std::string_view payload, Response& response)
{
    if (startsWith(payload, "qSupported")) {
        // GDB names what it takes after the colon, ';'-separated.
        std::string_view features = payload.substr(std::min(payload.size(), size_t(11)));
        // Cuts one feature off the front per round; the last has no ';' and empties the view. The
        // flags are only ever turned on here, and stopReply() names swbreak or hwbreak only when
        // they are.
        while (!features.empty()) {
            size_t end = features.find(';');
            std::string_view feature = features.substr(0, end);
            gdbTakesSwbreak_ = gdbTakesSwbreak_ || feature == "swbreak+";
            gdbTakesHwbreak_ = gdbTakesHwbreak_ || feature == "hwbreak+";
            features.remove_prefix(end == std::string_view::npos ? features.size() : end + 1);
        }
        // High byte first: 0x4000 becomes "4000". Two bytes can state a limit of up to 0xFFFF, so
        // a larger kMaxPacket would need more.
        uint8_t size[2] = {uint8_t(kMaxPacket >> 8), uint8_t(kMaxPacket)};
        return "PacketSize=" + hexBytes(size, 2) + ";qXfer:features:read+;" +
               (target_.memoryMapXml().empty() ? "" : "qXfer:memory-map:read+;") +
               "QStartNoAckMode+;swbreak+;hwbreak+;vContSupported+" +
               (target_.goesBack() ? ";ReverseStep+;ReverseContinue+" : "");
    }
    if (startsWith(payload, "qXfer:features:read:")) {
        // The prefix is 20 characters long; "target.xml:0,ffb" is then split at the colon into the
        // object's name and the range.
        std::string_view rest = payload.substr(20);
        size_t colon = rest.find(':');
        if (colon == std::string_view::npos || rest.substr(0, colon) != "target.xml") {
            return "E00";
        }
        return transferPart(targetDescriptionXml(), rest.substr(colon + 1));
    }
    if (startsWith(payload, "qXfer:memory-map:read::")) {
        std::string xml = target_.memoryMapXml();
        // The name between the two colons is empty for the memory map, so the range follows the
        // prefix directly.
        return xml.empty() ? "" : transferPart(xml, payload.substr(23));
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
std::string Session::vCont(std::string_view actions)
{
    // One thread: the first action applies to it, whatever thread it names.
    std::string_view action = actions.substr(0, actions.find(';'));
    // Drops the thread: "s:1;c" becomes "s:1" and then "s". A signal form must have exactly two
    // hex digits, as in "C05".
    action = action.substr(0, action.find(':'));
    if (action == "c" || (action.size() == 3 && action[0] == 'C' && parseHex32(action.substr(1)))) {
        return resume(Run::Continue, std::nullopt);
    }
    if (action == "s" || (action.size() == 3 && action[0] == 'S' && parseHex32(action.substr(1)))) {
        return resume(Run::Step, std::nullopt);
    }
    return kError;
}
std::string Session::readMemory(std::string_view args)
{
    auto range = parseAddressLength(args);
    if (!range) {
        return kError;
    }
    // A longer request is answered with fewer bytes rather than refused.
    uint32_t length = std::min(range->length, kMaxMemoryReply);
    std::vector<uint8_t> bytes(length);
    if (!target_.readMemory(range->address, bytes.data(), length)) {
        return kError;
    }
    return hexBytes(bytes.data(), bytes.size());
}

std::string Session::writeMemory(std::string_view args, bool binary)
{
    // Comes before any parsing, so even the empty probe below gets the refusal while changes are
    // not allowed.
    if (std::string why = target_.changeRefused(); !why.empty()) {
        return "E." + why;
    }
    // The first colon ends the header; later ones are part of the data, which in binary form may
    // hold any byte.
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
        // PacketReader has already undone the escaping, so the bytes are taken as they are.
        bytes.assign(data.begin(), data.end());
    } else if (auto decoded = parseHexBytes(data)) {
        bytes = std::move(*decoded);
    } else {
        return kError;
    }
    // Checked before the target is touched, as writeMemory below reads range->length bytes from
    // this buffer.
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
    // Compared unsigned, before the cast to int: ffffffff would otherwise turn into -1 and pass as
    // a small number.
    if (!number || *number >= uint32_t(kRegisterCount)) {
        return kError;
    }
    return hexLittleEndian32(target_.readRegister(int(*number)));
}

std::string Session::writeRegister(std::string_view args)
{
    if (std::string why = target_.changeRefused(); !why.empty()) {
        return "E." + why;
    }
    size_t equals = args.find('=');
    if (equals == std::string_view::npos) {
        return kError;
    }
    auto number = parseHex32(args.substr(0, equals));
    // The number is plain hex but the value is in target byte order: "f=78563412" writes
    // 0x12345678 to register 15.
    auto value = parseLittleEndian32(args.substr(equals + 1));
    if (!number || *number >= uint32_t(kRegisterCount) || !value) {
        return kError;
    }
    target_.writeRegister(int(*number), *value);
    return "OK";
}

std::string Session::writeAllRegisters(std::string_view hex)
{
    if (std::string why = target_.changeRefused(); !why.empty()) {
        return "E." + why;
    }
    // The exact length keeps each substr below at eight digits.
    if (hex.size() != size_t(kRegisterCount) * 8) {
        return kError;
    }
    // Decoded in full first, written in a second pass, so a bad digit in a late register cannot
    // leave the earlier ones changed.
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

// The sets mirror what the target holds for this session, and removeAllStops() clears the target
// from them. Repeating an insert or removing something absent therefore answers OK without calling
// the target, so a packet sent twice does no harm.
std::string Session::breakOrWatch(std::string_view args, bool insert)
{
    // "TYPE,ADDR,KIND" and perhaps ";conditions", which are not taken up:
    // GDB evaluates its conditions itself then.
    args = args.substr(0, args.find(';'));
    // Types other than 0 to 4 get the empty reply, for not supported, rather than an error.
    if (args.size() < 2 || args[1] != ',' || args[0] < '0' || args[0] > '4') {
        return "";
    }
    int type = args[0] - '0';
    auto range = parseAddressLength(args.substr(2));
    if (!range) {
        return kError;
    }
    // The third field is parsed but left out of the key, so one kind of breakpoint exists at most
    // once per address.
    if (type <= 1) {
        std::pair<BreakpointKind, uint32_t> key{type == 0 ? BreakpointKind::Software : BreakpointKind::Hardware,
                                                range->address};
        bool present = breakpoints_.count(key) != 0;
        if (insert && !present) {
            if (!target_.insertBreakpoint(key.first, key.second)) {
                return kError;
            }
            // Recorded only once the target has accepted it; a failed insert leaves nothing to
            // remove later.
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
    // Here the length belongs to the key: four bytes and two bytes watched at the same address are
    // separate entries, and a removal must name the same length.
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
    // The stop before the reset no longer describes the chip, so `?` must not report it again.
    if (result.resetDone) {
        lastStop_ = StopReason{};
    }
    // Output as O packets, each within the packet size.
    constexpr size_t chunk = kMaxPacket / 2 - 16;
    // 8176 bytes make 16352 hex digits, with the "O" 16353, which is within the 16384 of
    // kMaxPacket. Empty output queues no packet, only the final OK.
    for (size_t at = 0; at < result.output.size(); at += chunk) {
        response.packets.push_back("O" + hexBytes(std::string_view(result.output).substr(at, chunk)));
    }
    return "OK";
}

}  // namespace gdb
