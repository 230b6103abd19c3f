// The remote protocol's framing: `$payload#cc`, acknowledgements, and the
// bare 0x03 that asks a running target to stop.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

namespace gdb {

// The largest payload taken in, as offered in qSupported (PacketSize, hex).
constexpr size_t kMaxPacket = 0x4000;

struct PacketEvent {
    enum class Kind {
        Packet,       // a whole packet with a good checksum; payload unescaped
        Interrupt,    // 0x03 outside a packet
        Ack,          // '+'
        Nack,         // '-': send the last reply again
        BadChecksum,  // framed, but the sum does not match (or is no hex)
        Oversized,    // a good checksum, but longer than kMaxPacket
        Malformed,    // a good checksum, but ending in a lone escape
    };
    Kind kind;
    std::string payload;
};

// Takes the bytes from the debugger one at a time, in any split: a packet
// may arrive in pieces and several may come in one read. What it holds is
// never more than kMaxPacket, whatever it is fed.
class PacketReader {
public:
    std::optional<PacketEvent> feed(uint8_t byte);
    // Between packets (nothing half-read).
    bool idle() const { return state_ == State::Idle; }

private:
    enum class State { Idle, Payload, Checksum1, Checksum2 };
    std::optional<PacketEvent> finish();

    State state_ = State::Idle;
    std::string payload_;
    uint8_t sum_ = 0;
    int checksumHigh_ = 0;
    bool escape_ = false;
    bool oversized_ = false;
    bool checksumIsHex_ = true;
};

// A reply framed for sending, with '$', '#', '}' and '*' escaped (a '*'
// would read as run-length encoding).
std::string framePacket(std::string_view payload);

}  // namespace gdb
