// The chip image on the emulated STM32L151 (--image), behind Device.
#include <stdio.h>

#include <stdexcept>

#include "emulated_chip/emulated_board.h"
#include "sim/device/device_forwarding.h"

namespace {

// Holds the noted inputs and two addresses; the emulated chip itself is state of emu::, shared by
// whatever objects of this class exist.
class ImageDevice : public Device {
    DeviceInputs inputs_;
    // The firmware's flags in the chip's RAM, from the image's symbols; 0
    // for one the image does not have (then it reads as the default).
    uint32_t muteAddress_ = 0, screenOnAddress_ = 0;

public:
    // Looks both names up once, in the image loaded at that moment. A name that no longer matches
    // the firmware gives address 0, not an error.
    ImageDevice() : muteAddress_(addressOf("Mute")), screenOnAddress_(addressOf("screenOn")) {}
    ORVANE_FORWARD_TO(emu)
    FirmwareState firmwareState() override
    {
        FirmwareState f;
        f.started = emu::startedSinceReset();
        // With address 0 the && stops before the read, and the result is false.
        f.muted = muteAddress_ && emu::readMemory(muteAddress_, 1) != 0;
        // Here a missing symbol gives true, so an image without the flag is shown with its screen
        // on.
        f.screenOn = !screenOnAddress_ || emu::readMemory(screenOnAddress_, 1) != 0;
        f.standby = inStandby(emu::standbyEntries(), emu::powerOns());
        return f;
    }
    static uint32_t addressOf(const char* symbol)
    {
        try {
            return emu::symbolAddress(symbol);
        } catch (const std::runtime_error&) {
            // Works as a marker because the STM32L151's RAM starts at 0x20000000.
            return 0;
        }
    }
    void onProbe(std::function<void(vb::Cycles, vb::Probe, bool)> l) override { emu::onProbe(std::move(l)); }
    void setCrystal(emu::Crystal crystal) override;
    std::vector<std::string> statsLines() override;
};

std::string number(double value, int decimals = 0)
{
    char text[40];
    // Rounds to the given decimals: 0.0426 with 3 gives "0.043".
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::vector<std::string> ImageDevice::statsLines()
{
    // Taken once, so that the lines below agree with each other.
    emu::Figures f = emu::figures();
    return {
        "stack: " + number(f.stackHighWaterBytes) + " of " + number(f.stackBlockBytes) +
            " bytes used at most (painted stack block)",
        "tick handler: " + number(double(f.tick.runs)) + " runs, " + number(double(f.tick.minCycles)) + " to " +
            number(double(f.tick.maxCycles)) + " cycles",
        "pulse handler: " + number(double(f.pulse.runs)) + " runs, " + number(double(f.pulse.minCycles)) + " to " +
            number(double(f.pulse.maxCycles)) + " cycles",
        "main loop pass: " + number(double(f.loopPasses)) + " passes, " + number(f.loopPassMinMs, 3) + " to " +
            number(f.loopPassMaxMs, 3) + " ms",
        "instructions: " + number(double(f.instructions)) + " executed, " + number(double(f.delayLoopsSkipped)) +
            " Delay loops and " + number(double(f.pollLoopsSkipped)) + " polling loops skipped",
    };
}

void ImageDevice::setCrystal(emu::Crystal crystal)
{
    emu::setCrystal(crystal);
}

}  // namespace

std::unique_ptr<Device> imageDevice(const std::string& elfPath)
{
    // Has to precede the construction, whose symbol lookups depend on it.
    emu::load(elfPath);
    return std::make_unique<ImageDevice>();
}
