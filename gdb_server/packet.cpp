/*
 * Takes the incoming byte stream apart into events and frames outgoing replies. feed() moves from
 * Idle through Payload and the two checksum digits back to Idle, and returns an event only when a
 * byte completes one; finish() then sorts the packets whose sum was right. framePacket() works the
 * other way and shares no state with the reader.
 */
#include "gdb_server/packet.h"

#include "gdb_server/hex.h"

namespace gdb {

std::optional<PacketEvent> PacketReader::feed(uint8_t byte)
{
    switch (state_) {
    case State::Idle:
        switch (byte) {
        case '$':
            state_ = State::Payload;
            payload_.clear();
            sum_ = 0;
            escape_ = false;
            oversized_ = false;
            checksumIsHex_ = true;
            return std::nullopt;
        case 0x03:
            return PacketEvent{PacketEvent::Kind::Interrupt, {}};
        case '+':
            return PacketEvent{PacketEvent::Kind::Ack, {}};
        case '-':
            return PacketEvent{PacketEvent::Kind::Nack, {}};
        default:
            // Line noise between packets is passed over.
            return std::nullopt;
        }
    case State::Payload:
        if (byte == '$') {
            // A packet begun again: what came before it is dropped.
            state_ = State::Idle;
            // The state is Idle by now, so this nested call goes one level deep and resets the sum
            // and flags for the new packet.
            return feed(byte);
        }
        if (byte == '#') {
            state_ = State::Checksum1;
            return std::nullopt;
        }
        // The sum covers the bytes as sent, so it is taken before unescaping: 0x7D 0x03 adds 0x80
        // and yields one '#'.
        sum_ = uint8_t(sum_ + byte);
        if (escape_) {
            byte ^= 0x20;
            escape_ = false;
        } else if (byte == '}') {
            escape_ = true;
            return std::nullopt;
        }
        if (payload_.size() < kMaxPacket) {
            payload_ += char(byte);
        } else {
            // Later bytes are still summed, so the packet's end is found and its checksum can be
            // judged.
            oversized_ = true;
        }
        return std::nullopt;
    case State::Checksum1:
        checksumHigh_ = hexDigit(char(byte));
        checksumIsHex_ = checksumHigh_ >= 0;
        state_ = State::Checksum2;
        return std::nullopt;
    case State::Checksum2:
        state_ = State::Idle;
        if (hexDigit(char(byte)) < 0) {
            checksumIsHex_ = false;
        }
        if (!checksumIsHex_ || uint8_t(checksumHigh_ << 4 | hexDigit(char(byte))) != sum_) {
            payload_.clear();
            return PacketEvent{PacketEvent::Kind::BadChecksum, {}};
        }
        return finish();
    }
    return std::nullopt;
}

std::optional<PacketEvent> PacketReader::finish()
{
    PacketEvent event{PacketEvent::Kind::Packet, {}};
    if (oversized_) {
        event.kind = PacketEvent::Kind::Oversized;
    } else if (escape_) {
        event.kind = PacketEvent::Kind::Malformed;
    } else {
        event.payload.swap(payload_);
    }
    payload_.clear();
    return event;
}

std::string framePacket(std::string_view payload)
{
    std::string framed = "$";
    uint8_t sum = 0;
    auto put = [&](char c) {
        framed += c;
        sum = uint8_t(sum + uint8_t(c));
    };
    for (char c : payload) {
        if (c == '$' || c == '#' || c == '}' || c == '*') {
            put('}');
            put(char(c ^ 0x20));
        } else {
            put(c);
        }
    }
    // Appended past put(), since the checksum leaves out '$' and '#'. For "OK" it is 0x4F + 0x4B =
    // 0x9A.
    framed += '#';
    framed += hexBytes(&sum, 1);
    return framed;
}

}  // namespace gdb
