// The window's controls start from the device as an events file leaves it,
// on both backends: after "dose-rate 50" the - key gives 20 uSv/h (not a
// step down from the run's first 0.12), after "switch off" S switches the
// device on again (not off, as a window keeping its own switch would).
#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <memory>
#include <sstream>

#include "sim/device/device.h"
#include "sim/run/board_stream.h"
#include "sim/scenario/input_ranges.h"
#include "sim/scenario/inputs.h"
#include "sim/scenario/schedule.h"
#include "sim/window/window_keys.h"

namespace {

struct Seen {
    double rateAfterEvents = 0, rateAfterMinus = 0;
    double pulsesPerSecond = 0;  // while the rate the key gave was in force
    bool switchAfterEvents = true, switchAfterS = false;
    uint32_t powerOns = 0, standbys = 0;
};

Seen keysAfterEvents(Device& device)
{
    device.reset();
    device.recordEdges(false);
    device.keepTransfers(false);
    device.keepWire(false);
    device.setPulseRate(0.12 * kCountsPerMicrosievertPerHour, 1);
    std::istringstream events("500ms dose-rate 50\n2s switch off\n");
    scheduleEvents(device, parseEvents(events, "events"));
    BoardControls controls(device);
    WindowKeys keys(controls);
    auto tap = [&keys](SDL_Keycode code) {
        keys.key(code, true);
        keys.key(code, false);
    };
    Seen seen;
    uint64_t before = 0;
    device.at(vb::seconds(1), [&] {
        seen.rateAfterEvents = controls.doseRate();
        tap(SDLK_MINUS);
        seen.rateAfterMinus = controls.doseRate();
        before = device.pulsesEmitted();
    });
    device.at(vb::milliseconds(1900), [&] { seen.pulsesPerSecond = double(device.pulsesEmitted() - before) / 0.9; });
    // The switch off has taken the device into standby at its next cycle;
    // S, then a wake-up.
    device.at(vb::seconds(6), [&] {
        seen.switchAfterEvents = controls.powerSwitch();
        tap(SDLK_s);
        seen.switchAfterS = controls.powerSwitch();
        tap(SDLK_w);
    });
    device.stopAt(vb::seconds(11));
    device.run();
    seen.powerOns = device.powerOns();
    seen.standbys = device.standbyEntries();
    EXPECT_TRUE(device.faults().empty());
    return seen;
}

void expectKeysStartFromTheEvents(const Seen& seen)
{
    EXPECT_DOUBLE_EQ(seen.rateAfterEvents, 50);
    EXPECT_DOUBLE_EQ(seen.rateAfterMinus, 20);
    // 20 uSv/h is 2512 pulses a second; 0.1 would give 12.6, 50 gives 6280.
    EXPECT_GT(seen.pulsesPerSecond, 2200);
    EXPECT_LT(seen.pulsesPerSecond, 2800);
    EXPECT_FALSE(seen.switchAfterEvents);
    EXPECT_TRUE(seen.switchAfterS);
    // Woken with the switch on: a second start that stays up.
    EXPECT_EQ(seen.powerOns, 2u);
    EXPECT_EQ(seen.standbys, 1u);
}

TEST(WindowControls, StartFromTheEventsOnTheVirtualBoard)
{
    std::unique_ptr<Device> board = virtualBoardDevice();
    expectKeysStartFromTheEvents(keysAfterEvents(*board));
}

TEST(WindowControls, StartFromTheEventsOnTheEmulatedChip)
{
#ifdef ORVANE_IMAGE
    std::unique_ptr<Device> chip = imageDevice(ORVANE_IMAGE);
    expectKeysStartFromTheEvents(keysAfterEvents(*chip));
#else
    GTEST_SKIP() << "no chip image in this build";
#endif
}

}  // namespace
