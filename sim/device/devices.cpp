/*
 * Puts two ways of running the firmware behind the Device interface: linked into this process on
 * the virtual board (vb::), or as a chip image executed by the emulator (emu::). A macro generates
 * the plain forwarding for both classes, and each class writes out the rest, such as how the
 * firmware's flags are read and how a crystal setting is passed on. The backends are free
 * functions whose state lies outside the objects; an object holds the inputs last set and, for the
 * image, two RAM addresses. Those addresses are looked up on construction, so the image has to be
 * loaded first, an order imageDevice keeps.
 */
#include <stdio.h>

#include <stdexcept>

#include "emulated_chip/emulated_board.h"
#include "firmware/display/menu.h"
#include "firmware/shared.h"
#include "sim/device/device.h"

namespace {

// The two backends have the same operations under their own namespaces;
// the inputs a window offers are noted on the way through.
#define ORVANE_FORWARD_TO(ns)                                                                                   \
    void reset() override                                                                                       \
    {                                                                                                           \
        inputs_ = {};                                                                                           \
        ns::reset();                                                                                            \
    }                                                                                                           \
    void recordEdges(bool on) override { ns::recordEdges(on); }                                                 \
    void keepTransfers(bool on) override { ns::keepTransfers(on); }                                             \
    void keepWire(bool on) override { ns::keepWire(on); }                                                       \
    void setBatteryMillivolts(uint16_t mv) override { ns::setBatteryMillivolts(mv); }                           \
    void setCharger(vb::Charger c) override { ns::setCharger(c); }                                              \
    void setPulseWidth(vb::Cycles w) override { ns::setPulseWidth(w); }                                         \
    void setDetectorSilentAbove(double rate) override { inputs_.silentAbove = rate; }                           \
    void setPulseRate(double rate, uint64_t seed) override                                                      \
    {                                                                                                           \
        inputs_.detector = Detector::Random;                                                      \
        inputs_.pulseRate = rate;                                                                               \
        ns::setPulseRate(inputs_.pulsesGiven(), seed);                                                          \
    }                                                                                                           \
    void changePulseRate(double rate) override                                                                  \
    {                                                                                                           \
        inputs_.pulseRate = rate;                                                                               \
        ns::changePulseRate(inputs_.pulsesGiven());                                                             \
    }                                                                                                           \
    void setWindowRuns(const std::vector<vb::WindowRun>& runs) override                                         \
    {                                                                                                           \
        inputs_.detector = Detector::WindowCounts;                                                \
        ns::setWindowRuns(runs);                                                                                \
    }                                                                                                           \
    void addPulses(const std::vector<vb::Cycles>& times) override                                               \
    {                                                                                                           \
        inputs_.detector = Detector::ListedPulses;                                                \
        ns::addPulses(times);                                                                                   \
    }                                                                                                           \
    void at(vb::Cycles t, std::function<void()> a) override { ns::at(t, std::move(a)); }                        \
    void setKey(vb::Key key, bool down) override { ns::setKey(key, down); }                                     \
    void setPowerSwitch(bool on) override                                                                       \
    {                                                                                                           \
        inputs_.powerSwitch = on;                                                                               \
        ns::setPowerSwitch(on);                                                                                 \
    }                                                                                                           \
    void wakeUp() override { ns::wakeUp(); }                                                                    \
    void stopAt(vb::Cycles t) override { ns::stopAt(t); }                                                       \
    void stopAfterCycles(uint32_t n) override { ns::stopAfterCycles(n); }                                       \
    void onTransfer(std::function<void(const vb::Transfer&)> l) override { ns::onTransfer(std::move(l)); }      \
    void onWireByte(std::function<void(vb::Cycles, uint8_t)> l) override { ns::onWireByte(std::move(l)); }     \
    void onPinChange(std::function<void(const vb::Edge&)> l) override { ns::onPinChange(std::move(l)); }        \
    void onProgress(vb::Cycles i, std::function<void(vb::Cycles)> l, bool live) override                        \
    {                                                                                                           \
        ns::onProgress(i, std::move(l), live);                                                                  \
    }                                                                                                           \
    void requestStop() override { ns::requestStop(); }                                                          \
    vb::RunEnd run() override { return ns::run(); }                                                             \
    vb::Cycles now() override { return ns::now(); }                                                             \
    uint32_t completedCycles() override { return ns::completedCycles(); }                                       \
    uint32_t standbyEntries() override { return ns::standbyEntries(); }                                         \
    uint32_t powerOns() override { return ns::powerOns(); }                                                     \
    uint64_t pulsesCounted() override { return ns::pulsesCounted(); }                                           \
    uint64_t pulsesEmitted() override { return ns::pulsesEmitted(); }                                           \
    const std::vector<std::string>& faults() override { return ns::faults(); }                                  \
    const DeviceInputs& inputs() const override { return inputs_; }

// Standby is between its entry and the next power-on (the wake-up's reset).
bool inStandby(uint32_t standbyEntries, uint32_t powerOns)
{
    // Before the first power-on both counts are 0 and 0 >= 0 would pass, hence the first test.
    // With 1 power-on and 0 entries the device is awake; entering standby gives 1 >= 1, true; the
    // wake-up counts as power-on 2, and 1 >= 2 is false again.
    return powerOns > 0 && standbyEntries >= powerOns;
}

// The board and the firmware's globals belong to the process, not to the object, so two objects of
// this class would drive the same board while each noted its own inputs.
class VirtualBoardDevice : public Device {
    DeviceInputs inputs_;

public:
    // The expansion refers to inputs_ by name, so renaming that member breaks the build here. A
    // new operation that both backends share goes into the macro; one that needs translating is
    // written out below.
    ORVANE_FORWARD_TO(vb)
    // The firmware runs in this process: its globals are ours to read.
    FirmwareState firmwareState() override
    {
        // The values are matched to FirmwareState's fields by position. Reordering the fields
        // there, or the values here, can still compile while the flags change meaning.
        return {vb::powerOns() > 0, Mute, screenOn, inStandby(vb::standbyEntries(), vb::powerOns())};
    }
    void onProbe(std::function<void(vb::Cycles, vb::Probe, bool)> l) override { vb::onProbe(std::move(l)); }
    void setCrystal(emu::Crystal crystal) override
    {
        // Device takes the emulator's crystal type, so it is translated here into a presence flag
        // and a poll count. Missing gives {false, 0}, Late with polls 500 gives {true, 500}, and
        // another kind gives {true, 0}. The count is passed on for Late alone, so a number left in
        // polls under another kind has no effect.
        vb::setCrystal(vb::Crystal{crystal.kind != emu::CrystalKind::Missing,
                                   crystal.kind == emu::CrystalKind::Late ? crystal.polls : 0});
    }
};

// The two addresses are fixed for the object's life and belong to the image loaded when it was
// built. Loading a different image calls for a new object, or the flags would be read from the
// wrong places.
class ImageDevice : public Device {
    DeviceInputs inputs_;
    // The firmware's flags in the chip's RAM, from the image's symbols; 0
    // for one the image does not have (then it reads as the default).
    uint32_t muteAddress_ = 0, screenOnAddress_ = 0;

public:
    // The strings must match the firmware's variable names. Renaming a variable there still
    // compiles here, and the flag then quietly reads as its default, because addressOf turns a
    // failed lookup into 0.
    ImageDevice() : muteAddress_(addressOf("Mute")), screenOnAddress_(addressOf("screenOn")) {}
    ORVANE_FORWARD_TO(emu)
    FirmwareState firmwareState() override
    {
        FirmwareState f;
        f.started = emu::startedSinceReset();
        // The address is tested first, so no memory is read for an absent symbol and muted comes
        // out false.
        f.muted = muteAddress_ && emu::readMemory(muteAddress_, 1) != 0;
        // The default is the opposite of the one for muted: without the symbol the screen counts
        // as on. One byte is read, which suits a one-byte flag; a wider variable holding 256 would
        // read as 0 on a little-endian chip.
        f.screenOn = !screenOnAddress_ || emu::readMemory(screenOnAddress_, 1) != 0;
        f.standby = inStandby(emu::standbyEntries(), emu::powerOns());
        return f;
    }
    // Static, since it runs in the constructor's initialisers and needs nothing from the object.
    static uint32_t addressOf(const char* symbol)
    {
        // A std::runtime_error, or a type derived from it, is taken to mean that the symbol is
        // absent. Another kind of exception passes through and stops the construction.
        try {
            return emu::symbolAddress(symbol);
        } catch (const std::runtime_error&) {
            // Zero can stand for "absent" because RAM on this kind of chip starts at 0x20000000,
            // so no variable in it has address 0.
            return 0;
        }
    }
    void onProbe(std::function<void(vb::Cycles, vb::Probe, bool)> l) override { emu::onProbe(std::move(l)); }
    void setCrystal(emu::Crystal crystal) override;
    std::vector<std::string> statsLines() override;
};

std::string number(double value, int decimals = 0)
{
    // Room for 39 characters and the terminator: with three decimals that is 35 digits before the
    // point. snprintf cuts a longer result short instead of writing past the end.
    char text[40];
    // The * takes the precision from decimals, which has to be an int. 1.23456 with 3 decimals
    // gives "1.235"; with the default 0 the value is rounded to a whole number.
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::vector<std::string> ImageDevice::statsLines()
{
    // One copy of the figures serves all the lines, so they describe the same moment.
    emu::Figures f = emu::figures();
    // Counts go through double to share number(); they stay exact up to 2^53. Loop times get three
    // decimals, so they resolve to a microsecond.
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
    // No translation is needed here, unlike on the virtual board, as the interface already uses
    // the emulator's own type.
    emu::setCrystal(crystal);
}

#undef ORVANE_FORWARD_TO

}  // namespace

std::unique_ptr<Device> virtualBoardDevice()
{
    // Nothing in vb:: is called when the object is made, so the board keeps whatever state it had;
    // reset() is left to the caller.
    return std::make_unique<VirtualBoardDevice>();
}

std::unique_ptr<Device> imageDevice(const std::string& elfPath)
{
    // Must come before the constructor, which looks up symbols in the loaded image. If loading
    // throws, no device is made.
    emu::load(elfPath);
    return std::make_unique<ImageDevice>();
}
