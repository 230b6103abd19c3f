// The display link on its own: the port set-up, the framing of whole and
// formatted commands, and the timing of the bytes on the line.
#include <limits.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "display/commands.h"
#include "display/link.h"
#include "support/board_fixture.h"
#include "virtual_board/costs.h"

namespace {

// The exact quotient is 3333.33 cycles.
constexpr vb::Cycles kBitCycles = 3333;  // 32 MHz / 9600 baud, rounded
// Ten bits on the line for each byte: a start bit, eight data bits and a stop bit. That makes
// 33330 cycles, a little over a millisecond.
constexpr vb::Cycles kByteCycles = 10 * kBitCycles;

class DisplayLink : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        SetupUSART();
    }

    // Built from the byte range and not from a C string, so a zero byte on the wire would be kept
    // and show up in a comparison.
    static std::string wireText()
    {
        return std::string(vb::wire().begin(), vb::wire().end());
    }

    // The firmware's own buffer size, so the longest command is tried in the space it really has.
    char scratch[commandBufferSize];
};

TEST_F(DisplayLink, PortRoutesPB10AndPB11ToTheUsart)
{
    vb::PortConfig b = vb::portConfig('B');
    // Two mode bits per pin put PB10 at bit 20 and PB11 at bit 22. The second alternate-function
    // register starts at pin 8 with four bits each, hence shifts of 8 and 12; function 7 is the
    // USART. The pull-up on PB11 holds the receive line at its idle level when nothing drives it.
    EXPECT_EQ((b.moder >> 20) & 3u, unsigned(GPIO_Mode_AF));
    EXPECT_EQ((b.moder >> 22) & 3u, unsigned(GPIO_Mode_AF));
    EXPECT_EQ((b.afr[1] >> 8) & 0xFu, 7u);
    EXPECT_EQ((b.afr[1] >> 12) & 0xFu, 7u);
    EXPECT_EQ((b.pupdr >> 20) & 3u, unsigned(GPIO_PuPd_NOPULL));
    EXPECT_EQ((b.pupdr >> 22) & 3u, unsigned(GPIO_PuPd_UP));
}

struct FramingCase {
    const char* name;
    // Takes the scratch buffer and makes one send, so that whole, formatted and direct sends share
    // one test body.
    std::function<void(char*)> send;
    std::string wire;
};

class Framing : public DisplayLink, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(Framing, BytesOnTheWire)
{
    GetParam().send(scratch);
    EXPECT_EQ(wireText(), GetParam().wire);
    // One send must be recorded as one transfer, and as a command, not as raw bytes.
    ASSERT_EQ(vb::transfers().size(), 1u);
    EXPECT_FALSE(vb::transfers()[0].raw);
}

// The three bytes that end a display command. Defined before the table below, whose strings are
// built from it at start-up in order of definition.
const std::string T = "\xFF\xFF\xFF";

const FramingCase framingCases[] = {
    {"Page0IsNineBytes", [](char* b) { sendWhole(b, cmdPage0, 9); }, "page 0" + T},
    {"RestIsSevenBytes", [](char* b) { sendWhole(b, cmdRest, 7); }, "rest" + T},
    {"RestByStringLength",
     [](char* b) {
         // The terminator is part of the command constant. Its bytes are not zero, so strlen
         // counts them: 4 + 3 = 7.
         strcpy(b, cmdRest);
         UARTSend(reinterpret_cast<const uint8_t*>(b), strlen(b));
     },
     "rest" + T},
    {"TimeWithLeadingZeros", [](char* b) { sendFormatted(b, fmtTime, 7, 5); }, "time.txt=\"07:05\"" + T},
    {"TimeAtMidnight", [](char* b) { sendFormatted(b, fmtTime, 0, 0); }, "time.txt=\"00:00\"" + T},
    {"HighlightItem0Is18Bytes", [](char* b) { sendFormatted(b, fmtItemHighlight, 0); }, "item0.bco=64520" + T},
    {"HighlightItem7Is18Bytes", [](char* b) { sendFormatted(b, fmtItemHighlight, 7); }, "item7.bco=64520" + T},
    {"GraphPoint", [](char* b) { sendFormatted(b, fmtGraphPoint, 200); }, "add 2,0,200" + T},
    // The longest command of the firmware: 48 bytes with its terminator.
    {"LongestCommand",
     [](char* b) { sendFormatted(b, fmtDoseText, "99999"); },
     "xstr 220,133,95,30,1,1024,WHITE,1,1,1,\"99999\"" + T},
};

INSTANTIATE_TEST_SUITE_P(Commands, Framing, ::testing::ValuesIn(framingCases),
                         [](const ::testing::TestParamInfo<FramingCase>& info) {
                             // The case names become part of the test names, so they must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST_F(DisplayLink, HighlightCommandIs18BytesForEveryItem)
{
    for (int item = 0; item <= 7; item++) {
        // The wire record grows through the whole test, so each command is measured by the
        // difference: 15 characters such as item0.bco=64520 and 3 terminator bytes.
        size_t before = vb::wire().size();
        sendFormatted(scratch, fmtItemHighlight, item);
        EXPECT_EQ(vb::wire().size() - before, 18u) << "item " << item;
    }
}

TEST_F(DisplayLink, FormattedCommandsEndWithExactlyThreeTerminatorBytes)
{
    // INT_MIN gives the longest text, 11 characters with its sign, so a length fixed for short
    // values would cut off the terminator.
    const int values[] = {INT_MIN, -1, 0, 9, 65535, INT_MAX};
    const char* const formats[] = {fmtCpsValue,   fmtBatteryValue, fmtGraphPoint,  fmtGraphTransfer,
                                   fmtScaleLabel, fmtItemColour,   fmtItemHighlight};
    for (const char* format : formats) {
        for (int value : values) {
            size_t before = vb::wire().size();
            sendFormatted(scratch, format, value);
            std::string sent(vb::wire().begin() + static_cast<long>(before), vb::wire().end());
            // Stops before the subtraction below, which would wrap round for fewer than three
            // bytes.
            ASSERT_GE(sent.size(), 4u);
            EXPECT_EQ(sent.substr(sent.size() - 3), T) << sent;
            // The first FF must be the third byte from the end, so none occurs in the text and the
            // terminator is not sent twice.
            EXPECT_EQ(sent.find('\xFF'), sent.size() - 3) << sent;
        }
    }
}

TEST_F(DisplayLink, CountZeroSendsNothingAndReturnsAtOnce)
{
    const uint8_t bytes[] = {'x'};
    vb::Cycles before = vb::now();
    UARTSend(bytes, 0);
    EXPECT_EQ(vb::now(), before);
    EXPECT_TRUE(vb::wire().empty());
}

TEST_F(DisplayLink, EachByteGoesOutOnlyAfterThePreviousHasLeft)
{
    struct Byte {
        vb::Cycles written, start;
    };
    std::vector<Byte> bytes;
    // Notes the clock at the callback as the time of writing, beside the time the byte starts on
    // the line. The vector is captured by reference and must outlive the send.
    vb::onWireByte([&](vb::Cycles start, uint8_t) { bytes.push_back({vb::now(), start}); });
    sendWhole(scratch, cmdPage0, 9);
    vb::Cycles returned = vb::now();

    ASSERT_EQ(bytes.size(), 9u);
    for (size_t i = 0; i < bytes.size(); i++) {
        // Written to an idle line: it starts on the line at once.
        EXPECT_EQ(bytes[i].start, bytes[i].written) << "byte " << i;
        if (i > 0) {
            // From the start of the previous byte to the writing of this one. Less than 33330
            // cycles would mean that the previous byte was still on the line.
            vb::Cycles gap = bytes[i].written - bytes[i - 1].start;
            EXPECT_GE(gap, kByteCycles) << "byte " << i << " written before the previous one left";
            // Only the poll of the completion flag and the write between.
            EXPECT_LE(gap, kByteCycles + 3 * vb::kBoardOpCycles) << "byte " << i;
        }
    }
    // The send returns once the last byte has left the line.
    EXPECT_GE(returned, bytes.back().start + kByteCycles);
    // The upper bound leaves room for a last poll of the flag but not for an added delay.
    EXPECT_LE(returned, bytes.back().start + kByteCycles + 2 * vb::kBoardOpCycles);
}

}  // namespace
