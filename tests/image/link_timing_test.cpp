// The display link's timing details that move the image's times: TC is
// cleared only by a read of SR that saw it followed by a data write, and
// the transmitter sends an idle frame when it is enabled.
#include "image_fixture.h"
#include "sim/scenario/inputs.h"

namespace {

constexpr uint32_t kUsart3 = 0x40004800;

struct Bytes {
    std::vector<vb::Cycles> starts;
    vb::Cycles frame = 0;  // ten bit times, in board cycles (the core's at 32 MHz)
};

Bytes firstBytes(const std::function<void()>& extra)
{
    image();
    emu::reset();
    emu::setWindowRuns(parseWindowCounts("0*1"));
    emu::stopAt(vb::seconds(2));
    Bytes b;
    emu::onWireByte([&b](vb::Cycles t, uint8_t) { b.starts.push_back(t); });
    extra();
    emu::run();
    emu::onWireByte(nullptr);
    b.frame = 10 * vb::Cycles(emu::readRegisterDirect(kUsart3 + 0x08));
    return b;
}

// The firmware writes each byte, then polls TC. Its first write comes with
// no read of SR before it, so TC, set since reset, stays set: the first poll
// ends at once, and the second byte waits in the data register and follows
// the first without a gap. From then on each byte waits for the poll.
TEST(LinkTiming, TheFirstWriteLeavesTcSetSoTheSecondByteFollowsAtOnce)
{
    Bytes b = firstBytes([] {});
    ASSERT_GE(b.starts.size(), 4u);
    EXPECT_EQ(b.starts[1] - b.starts[0], b.frame);
    EXPECT_GT(b.starts[2] - b.starts[1], b.frame);
    EXPECT_GT(b.starts[3] - b.starts[2], b.frame);
}

// Enabling the transmitter sends an idle frame: a byte written at once waits
// ten bit times for the line.
TEST(LinkTiming, EnablingTheTransmitterSendsAnIdleFrameFirst)
{
    vb::Cycles enabledAt = 0;
    bool done = false;
    Bytes b = firstBytes([&] {
        emu::atAddress(emu::symbolAddress("_Z14USART_SendDataP13USART_TypeDeft"), [&] {
            if (done) return;
            done = true;
            uint32_t cr1 = emu::readRegisterDirect(kUsart3 + 0x0C);
            emu::writeRegister(kUsart3 + 0x0C, cr1 & ~(1u << 3));
            emu::writeRegister(kUsart3 + 0x0C, cr1);
            enabledAt = emu::now();
        });
    });
    ASSERT_FALSE(b.starts.empty());
    EXPECT_EQ(b.starts[0], enabledAt + b.frame);
}

}  // namespace
