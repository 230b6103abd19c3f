// The display's power from its rail, its start-up and reset, and the
// transparent transfer of addt.
#include <string>
#include <vector>

#include "display/display_fixture.h"

namespace {

namespace code = vd::answer;

// Stops at the first pixel of another colour. A framebuffer without pixels would count as all of
// the colour.
bool allPixels(const vd::Framebuffer& fb, uint16_t colour)
{
    for (uint16_t p : fb.pixels()) {
        if (p != colour) {
            return false;
        }
    }
    return true;
}

// The screen of a display that has just started, for comparison.
std::vector<uint16_t> freshPageZero()
{
    // A separate display with its own time from 0, so the clock and the state of the one under
    // test are not touched.
    vd::Display fresh;
    fresh.setPower(0, true);
    fresh.advanceTo(fresh.project().startupTime);
    return fresh.screen().pixels();
}

using Power = DisplayTest;

TEST_F(Power, StartsOnPageZeroAfterItsStartUpTime)
{
    // The fixture's display already takes instructions when a test begins, so the start-up is
    // watched on a new one. The listener is set before power comes, or the answer given at that
    // very instant would be missed.
    vd::Display d;
    std::vector<vd::Answer> heard;
    d.onAnswer([&](const vd::Answer& a) { heard.push_back(a); });
    EXPECT_TRUE(allPixels(d.screen(), vd::colour::kBlack)) << "dark before power";
    d.setPower(1000, true);
    // One unit of time before the end it must still be dark, and at the end exactly it must have
    // started: the start-up time is reached, not passed.
    d.advanceTo(1000 + d.project().startupTime - 1);
    EXPECT_FALSE(d.started());
    EXPECT_TRUE(allPixels(d.screen(), vd::colour::kBlack));
    d.advanceTo(1000 + d.project().startupTime);
    EXPECT_TRUE(d.started());
    EXPECT_EQ(d.page(), 0);
    EXPECT_EQ(d.screen().pixels(), freshPageZero());
    ASSERT_EQ(heard.size(), 2u);
    // Two answers in a fixed order: three zero bytes at the instant of power, 1000, then kReady
    // when the start-up time is over. Each ends in three 0xFF.
    EXPECT_EQ(heard[0].bytes, (std::vector<uint8_t>{0, 0, 0, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(heard[0].time, 1000u);
    EXPECT_EQ(heard[1].bytes, (std::vector<uint8_t>{code::kReady, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(heard[1].time, 1000 + d.project().startupTime);
}

TEST_F(Power, BytesWhileOffOrStartingAreLostAndReported)
{
    // Moves off page 0 first, so that page 0 at the end can only come from the restart.
    send("page 1");
    display.setPower(now, false);
    EXPECT_TRUE(allPixels(display.screen(), vd::colour::kBlack));
    send("page 2");  // 9 bytes into an unpowered display
    display.setPower(now, true);
    send("page 3");  // during the start-up
    wait(display.project().startupTime);
    EXPECT_EQ(display.page(), 0) << "afresh on page 0, nothing of the lost commands";
    // One incident for each stretch of lost bytes, not one for each byte or instruction. "page 3"
    // is 6 characters and 3 terminator bytes, hence 9 again.
    ASSERT_EQ(incidents.size(), 2u);
    EXPECT_NE(incidents[0].text.find("9 bytes"), std::string::npos) << incidents[0].text;
    EXPECT_NE(incidents[0].text.find("unpowered"), std::string::npos);
    EXPECT_NE(incidents[1].text.find("9 bytes"), std::string::npos) << incidents[1].text;
    EXPECT_NE(incidents[1].text.find("starting"), std::string::npos);
    send("page 2");
    EXPECT_EQ(display.page(), 2) << "listens again once started";
}

TEST_F(Power, ResetStartsAfreshWithoutLosingPower)
{
    send("page 2");
    // Page 2 and a drawing on top of it both differ from a fresh screen, so the comparison below
    // fails if the reset keeps either.
    send("xstr 600,400,100,30,5,RED,WHITE,1,1,1,\"x\"");
    answers.clear();
    send("rest");
    // Taken before wait moves the clock, as the first answer must bear the time of the reset
    // itself.
    vd::DeviceTime restAt = now;
    EXPECT_TRUE(display.powered());
    EXPECT_FALSE(display.started());
    wait(display.project().startupTime);
    EXPECT_EQ(display.page(), 0);
    EXPECT_EQ(display.screen().pixels(), freshPageZero()) << "the drawing went with the reset";
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].time, restAt);
    EXPECT_EQ(answers[0].instruction, "rest");
    EXPECT_EQ(answers[1].bytes[0], code::kReady);
}

TEST_F(Power, AnUnfinishedInstructionAtTheEndIsReported)
{
    sendBytes("page 1");
    // finish ends the run. Only then is it certain that no terminator will follow the six bytes.
    display.finish(now);
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_NE(incidents[0].text.find("without its terminator"), std::string::npos);
}

using Transfer = DisplayTest;

TEST_F(Transfer, ReadyAfterFiveMillisecondsThenTakesExactlyTheAnnouncedPoints)
{
    // One point is in place beforehand, so the final 1, 5, 255, 7 shows that the transfer appends
    // and does not replace.
    send("add 2,0,1");
    send("addt 2,0,3");
    vd::DeviceTime sent = now;
    EXPECT_TRUE(answers.empty());
    wait(vd::millisecondsOfDeviceTime(5));
    ASSERT_EQ(answerCodes(), std::vector<int>{code::kTransferReady});
    EXPECT_EQ(answers[0].time, sent + vd::millisecondsOfDeviceTime(5));
    EXPECT_EQ(answers[0].instruction, "addt 2,0,3");
    // Raw bytes, 0xFF among them, are points, not instructions.
    sendBytes(std::string("\x05\xFF\x07", 3));
    // The transfer ends by count: the third byte brings the finished answer, without a terminator.
    // The ready answer is still in the list because nothing cleared it.
    EXPECT_EQ(answerCodes(), (std::vector<int>{code::kTransferReady, code::kTransferFinished}));
    EXPECT_EQ(answers[1].time, now);
    EXPECT_EQ(display.waveform()->points(0), (std::vector<uint8_t>{1, 5, 255, 7}));
    send("add 2,0,9");
    EXPECT_EQ(display.waveform()->points(0).back(), 9) << "instructions again after the last point";
    EXPECT_TRUE(incidents.empty());
}

TEST_F(Transfer, ZeroPointsFinishesAtTheReadyAnswer)
{
    send("addt 2,0,0");
    // One millisecond past the ready time. With no points to wait for, the finished answer follows
    // at once, and the next add must be read as an instruction and not as raw points.
    wait(vd::millisecondsOfDeviceTime(6));
    EXPECT_EQ(answerCodes(), (std::vector<int>{code::kTransferReady, code::kTransferFinished}));
    send("add 2,0,4");
    EXPECT_EQ(display.waveform()->points(0), std::vector<uint8_t>{4});
}

TEST_F(Transfer, BytesBeforeTheReadyAnswerAreTheSendersFault)
{
    send("addt 2,0,2");
    sendBytes("ab");  // 2 bytes at 1 ms each: before the ready answer
    // The early bytes end 2 ms after the instruction, and this wait leads to 7 ms, past the ready
    // answer at 5 ms.
    wait(vd::millisecondsOfDeviceTime(5));
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_NE(incidents[0].text.find("2 bytes came before the ready answer to addt 2,0,2"), std::string::npos)
        << incidents[0].text;
    EXPECT_TRUE(display.waveform()->points(0).empty());
    sendBytes("cd");
    // The two early bytes were dropped and not counted, so the transfer still takes its full two
    // points.
    EXPECT_EQ(display.waveform()->points(0), (std::vector<uint8_t>{'c', 'd'}));
}

TEST_F(Transfer, PowerLossEndsATransfer)
{
    send("addt 2,0,5");
    wait(vd::millisecondsOfDeviceTime(6));
    // Two of five points have come and three are due. If the transfer outlived the power loss, it
    // would swallow the first three bytes of "page 1" below.
    sendBytes("ab");
    display.setPower(now, false);
    display.setPower(now, true);
    wait(display.project().startupTime);
    send("page 1");
    EXPECT_EQ(display.page(), 1) << "after the restart, bytes are instructions again";
    display.finish(now);
    // Other incidents are allowed here, as is none. What must not come is a report of missing
    // points for a transfer that the power loss ended.
    for (const vd::Incident& i : incidents) {
        EXPECT_EQ(i.text.find("still missing"), std::string::npos) << i.text;
    }
}

TEST_F(Transfer, WhatIsStillMissingAtTheEndIsReported)
{
    send("addt 2,0,4");
    wait(vd::millisecondsOfDeviceTime(6));
    sendBytes("a");
    display.finish(now);
    ASSERT_EQ(incidents.size(), 1u);
    // Four announced and one received leave three.
    EXPECT_NE(incidents[0].text.find("3 raw bytes still missing"), std::string::npos) << incidents[0].text;
}

}  // namespace
