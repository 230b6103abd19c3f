// The packet layer: framing, checksums, escapes, and input that must not
// break it (too long, cut off, noise).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdb_server/packet.h"

namespace {

using Kind = gdb::PacketEvent::Kind;

// Feeds one byte at a time and keeps the events in order; most bytes complete nothing and add
// none. The reader belongs to the caller, so a test can feed it again and see whether state left
// from earlier input harms the next packet.
std::vector<gdb::PacketEvent> feedAll(gdb::PacketReader& reader, const std::string& bytes)
{
    std::vector<gdb::PacketEvent> events;
    for (char c : bytes) {
        // The cast keeps bytes above 0x7F from going negative where char is signed.
        if (auto event = reader.feed(uint8_t(c))) {
            events.push_back(*event);
        }
    }
    return events;
}

// Starts from a fresh reader, so cases cannot affect each other.
std::vector<gdb::PacketEvent> feedAll(const std::string& bytes)
{
    gdb::PacketReader reader;
    return feedAll(reader, bytes);
}

TEST(PacketReader, TakesEachKindOfInput)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<Kind, std::string>> expected;
    };
    // The checksum is the sum of the bytes between $ and #, modulo 256, in two hex digits: q and C
    // give 0x71 + 0x43 = 0xB4. An escaped byte is sent as } and the byte XOR 0x20, so } followed
    // by 0x03 yields #. The lone escape has a correct sum, 0x61 + 0x7D = 0xDE, so it must come out
    // as Malformed and not as BadChecksum.
    const std::vector<Case> cases = {
        {"a packet", "$g#67", {{Kind::Packet, "g"}}},
        {"checksum in capitals", "$qC#B4", {{Kind::Packet, "qC"}}},
        {"the empty packet", "$#00", {{Kind::Packet, ""}}},
        {"acks and the interrupt between packets", "+-\x03", {{Kind::Ack, ""}, {Kind::Nack, ""}, {Kind::Interrupt, ""}}},
        {"noise before a packet is passed over", "xyz\r\n$?#3f", {{Kind::Packet, "?"}}},
        {"a wrong checksum", "$g#68", {{Kind::BadChecksum, ""}}},
        {"a checksum that is no hex", "$g#6z", {{Kind::BadChecksum, ""}}},
        {"a first checksum digit that is no hex", "$g#z7", {{Kind::BadChecksum, ""}}},
        {"an escape: }] is }", "$X0,1:}]#f9", {{Kind::Packet, "X0,1:}"}}},
        {"an escaped # and $", "$a}\x03}\x04#62", {{Kind::Packet, "a#$"}}},
        {"a lone escape before the end", "$a}#de", {{Kind::Malformed, ""}}},
        {"a packet begun again drops the first", "$m0,4$g#67", {{Kind::Packet, "g"}}},
        {"0x03 inside a packet is data", "$X0,1:\x03#22", {{Kind::Packet, "X0,1:\x03"}}},
        {"two packets in one read", "$g#67+$?#3f", {{Kind::Packet, "g"}, {Kind::Ack, ""}, {Kind::Packet, "?"}}},
        {"a bad one does not spoil the next", "$g#00$g#67", {{Kind::BadChecksum, ""}, {Kind::Packet, "g"}}},
    };
    for (const Case& c : cases) {
        std::vector<gdb::PacketEvent> events = feedAll(c.bytes);
        // Must stop the test on a mismatch, because the loop below indexes expected by the number
        // of events.
        ASSERT_EQ(events.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, c.expected[i].first) << c.what;
            EXPECT_EQ(events[i].payload, c.expected[i].second) << c.what;
        }
    }
}

TEST(PacketReader, BinaryDataWithEveryByteValueRoundTrips)
{
    // What GDB sends with X: every byte, the four special ones escaped.
    std::string data;
    // An int counter, since an eight-bit one would never reach 256.
    for (int b = 0; b < 256; ++b) {
        data += char(b);
    }
    // The length is hex: 100 stands for the 256 bytes that follow.
    std::string payload = "X20000000,100:" + data;
    std::vector<gdb::PacketEvent> events = feedAll(gdb::framePacket(payload));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Packet);
    EXPECT_EQ(events[0].payload, payload);
}

TEST(PacketReader, SplitAtEveryByteGivesTheSamePacket)
{
    gdb::PacketReader reader;
    std::string framed = gdb::framePacket("m20000000,4");
    // Feeds all but the second checksum digit; until that arrives there is no event and the reader
    // is not idle.
    for (size_t i = 0; i + 1 < framed.size(); ++i) {
        EXPECT_FALSE(reader.feed(uint8_t(framed[i]))) << i;
        EXPECT_FALSE(reader.idle());
    }
    auto event = reader.feed(uint8_t(framed.back()));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->payload, "m20000000,4");
    EXPECT_TRUE(reader.idle());
}

TEST(PacketReader, OversizedPacketIsRefusedWithoutGrowingAndTheNextIsRead)
{
    gdb::PacketReader reader;
    std::string huge(gdb::kMaxPacket * 4, 'a');
    // The letter needs no escape, so the payload is four times the limit. One event for all of it
    // shows that the excess is swallowed up to the checksum and not read as new packets.
    std::vector<gdb::PacketEvent> events = feedAll(reader, gdb::framePacket(huge));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Oversized);
    EXPECT_TRUE(events[0].payload.empty());
    // Exactly the limit is still a packet.
    events = feedAll(reader, gdb::framePacket(std::string(gdb::kMaxPacket, 'b')) + "$g#67");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Packet);
    EXPECT_EQ(events[0].payload.size(), gdb::kMaxPacket);
    EXPECT_EQ(events[1].payload, "g");
}

TEST(PacketReader, OversizedPacketWithABadChecksumIsABadChecksum)
{
    std::string framed = gdb::framePacket(std::string(gdb::kMaxPacket + 1, 'a'));
    // Changes the last digit to one that surely differs: 0 becomes 1, anything else becomes 0.
    framed[framed.size() - 1] = framed[framed.size() - 1] == '0' ? '1' : '0';
    std::vector<gdb::PacketEvent> events = feedAll(framed);
    ASSERT_EQ(events.size(), 1u);
    // The checksum verdict comes before the size verdict, so the sum has to cover even the bytes
    // that are not kept.
    EXPECT_EQ(events[0].kind, Kind::BadChecksum);
}

TEST(FramePacket, EscapesTheSpecialBytesAndSumsWhatIsSent)
{
    EXPECT_EQ(gdb::framePacket("OK"), "$OK#9a");
    EXPECT_EQ(gdb::framePacket(""), "$#00");
    // '*' would read as run-length encoding, so it is escaped too.
    EXPECT_EQ(gdb::framePacket("a*b"), "$a}\x0a" "b#4a");
    // Three escape pairs: 3 * 0x7D + 0x04 + 0x03 + 0x5D = 0x1DB, sent as db.
    EXPECT_EQ(gdb::framePacket("$#}"), "$}\x04}\x03}]#db");
}

}  // namespace
