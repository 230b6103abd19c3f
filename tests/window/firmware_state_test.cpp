// What the window's status line says of the firmware (muted, screen off,
// standby) is read from the firmware's own memory, the same on both
// backends: the virtual board's globals, the chip's RAM at the image's
// symbols. Down on the main page mutes, a short P turns the screen off, a
// long one puts the device into standby (the screen left off, mute
// cleared), and a wake-up starts it afresh. Before the firmware's first
// instruction there is no state of its to read, and that is what is said.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/device/device.h"
#include "sim/run/board_stream.h"
#include "sim/scenario/input_ranges.h"
#include "sim/scenario/inputs.h"
#include "sim/scenario/schedule.h"

namespace {

std::string stateText(const FirmwareState& f)
{
    if (!f.started) {
        return "not started";
    }
    std::string text = f.standby ? "standby" : "awake";
    text += f.muted ? ", muted" : "";
    text += f.screenOn ? "" : ", screen off";
    return text;
}

struct Seen {
    std::vector<std::string> states;  // at each second sampled
    std::vector<uint32_t> cycles;     // completed by then
};

Seen statesThroughASession(Device& device)
{
    device.reset();
    device.recordEdges(false);
    device.keepTransfers(false);
    device.keepWire(false);
    device.setPulseRate(0.12 * kCountsPerMicrosievertPerHour, 1);
    std::istringstream events(
        "3s press down 600ms\n"
        "6s press power 600ms\n"
        "9s press power 3s\n"
        "16s wake\n");
    scheduleEvents(device, parseEvents(events, "events"));
    BoardControls controls(device);
    Seen seen;
    // Before the first instruction, whatever the memory holds (the chip's
    // RAM is zero: the screen's flag reads off).
    seen.states.push_back("before the run: " + stateText(controls.state().firmware));
    for (int second : {2, 5, 8, 14, 15, 20}) {
        device.at(vb::seconds(second), [&seen, &controls, second] {
            DeviceState d = controls.state();
            seen.states.push_back(std::to_string(second) + " s: " + stateText(d.firmware));
            seen.cycles.push_back(d.completedCycles);
        });
    }
    device.stopAt(vb::seconds(21));
    device.run();
    EXPECT_TRUE(device.faults().empty());
    return seen;
}

void expectTheSession(const Seen& seen)
{
    EXPECT_EQ(seen.states, (std::vector<std::string>{"before the run: not started", "2 s: awake", "5 s: awake, muted", "8 s: awake, muted, screen off",
                                                     "14 s: standby, screen off", "15 s: standby, screen off",
                                                     "20 s: awake"}))
        << "standby clears mute; woken afresh: neither muted nor dark";
    ASSERT_EQ(seen.cycles.size(), 6u);
    EXPECT_GT(seen.cycles[1], seen.cycles[0]);
    EXPECT_EQ(seen.cycles[4], seen.cycles[3]) << "no cycle ends in standby";
    EXPECT_GT(seen.cycles[5], seen.cycles[4]);
}

TEST(FirmwareState, ReadFromTheVirtualBoardsFirmware)
{
    std::unique_ptr<Device> board = virtualBoardDevice();
    expectTheSession(statesThroughASession(*board));
}

TEST(FirmwareState, ReadFromTheEmulatedChipsRam)
{
#ifdef ORVANE_IMAGE
    std::unique_ptr<Device> chip = imageDevice(ORVANE_IMAGE);
    expectTheSession(statesThroughASession(*chip));
#else
    GTEST_SKIP() << "no chip image in this build";
#endif
}

}  // namespace
