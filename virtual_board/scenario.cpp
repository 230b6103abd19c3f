// Power-on, the run loop, and the scenario's inputs and observations.
#include <stdexcept>

#include "virtual_board/board_state.h"
#include "virtual_board/costs.h"

// The firmware's entry, renamed from `main` when its objects were combined.
extern "C" int orvane_main(void);

// The firmware's variables, gathered into sections of their own at build time.
extern "C" char __start_orvane_data[], __stop_orvane_data[];
extern "C" char __start_orvane_bss[], __stop_orvane_bss[];

namespace vb::detail {

Chip chip;
World world;
Record record;

// Byte by byte and uninstrumented: the sections hold the sanitizers' red
// zones between the variables, which an ordinary copy would trip over.
__attribute__((no_sanitize("address"))) static void copyBytes(char* to, const char* from, size_t n)
{
    volatile char* out = to;
    const volatile char* in = from;
    for (size_t i = 0; i < n; i++) {
        out[i] = in[i];
    }
}

__attribute__((no_sanitize("address"))) static void zeroBytes(char* to, size_t n)
{
    volatile char* out = to;
    for (size_t i = 0; i < n; i++) {
        out[i] = 0;
    }
}

// The initial values, as the image holds them before anything has run.
static std::string snapshotInitialData()
{
    // Each start/stop pair bounds one section, laid out by the linker.
    // cppcheck-suppress comparePointers
    std::string image(static_cast<size_t>(__stop_orvane_data - __start_orvane_data), '\0');
    copyBytes(&image[0], __start_orvane_data, image.size());
    return image;
}
static const std::string initialData = snapshotInitialData();

void resetChip()
{
    eventsChanged();
    chip = Chip{};
    resetPorts();
    // What the clock set-up leaves with the crystal: 32 MHz, and on besides
    // the flash interface clock, the power controller's. A power-on runs the
    // set-up again with the scenario's crystal.
    chip.ahbenr = 0x00008000u;
    chip.apb1enr = RCC_APB1Periph_PWR;
    setCoreClock(kCoreHz, 1);
    chip.adc1.prescaler = 1;
    chip.extiPortOfLine0 = 0;
    chip.line0Level = readPin(chip.ports[0], 0);
}

static void powerOn()
{
    // The detector first: the ports read its line as it is now.
    detectorPowerOn();
    resetChip();
    freshFirmwareMemory();
    record.decoder = LinkFraming{};
    record.powerOns++;
    runClockSetUp();
}

}  // namespace vb::detail

using namespace vb::detail;

#ifdef ORVANE_HOST_COVERAGE
// gcov's run-time: writes the counters out, adding them to what the files
// hold, and lets the next write happen.
extern "C" void __gcov_dump(void);
extern "C" void __gcov_reset(void);
#endif

void vb::freshFirmwareMemory()
{
#ifdef ORVANE_HOST_COVERAGE
    // The firmware's counters sit among its zeroed variables: keep what the
    // run before this power-on counted.
    __gcov_dump();
    __gcov_reset();
#endif
    copyBytes(__start_orvane_data, initialData.data(), initialData.size());
    // cppcheck-suppress comparePointers
    zeroBytes(__start_orvane_bss, static_cast<size_t>(__stop_orvane_bss - __start_orvane_bss));
}

void vb::reset()
{
    detail::now = 0;
    restoreVectors();
    resetChip();
    world = World{};
    world.switchOn = true;
    world.batteryMillivolts = 3900;
    world.charger = Charger::NotCharging;
    world.stopTime = kNever;
    world.nextProgress = kNever;
    resetDetector(world.detector);
    record = Record{};
    record.edgesOn = true;
    record.transfersOn = true;
    record.wireOn = true;
    freshFirmwareMemory();
}

vb::RunEnd vb::run()
{
    for (;;) {
        try {
            powerOn();
            orvane_main();
            throw std::logic_error("the firmware's main returned");
        } catch (const ResetSignal&) {
            continue;
        } catch (const StopSignal&) {
            return RunEnd::Stopped;
        } catch (const IdleSignal&) {
            return RunEnd::NothingToWake;
        }
    }
}

void vb::stopAt(Cycles t)
{
    world.stopTime = t;
    eventsChanged();
}

void vb::stopAfterCycles(uint32_t n)
{
    world.stopAfterCycles = n;
}

void vb::requestStop()
{
    world.stopTime = detail::now;
    eventsChanged();
}

void vb::at(Cycles t, std::function<void()> action)
{
    scheduleAction(t, std::move(action));
}

static void inputsChanged()
{
    // A change outside shows on the pins at once, the pulse line included.
    for (Port& p : chip.ports) {
        updatePins(p);
    }
}

void vb::setKey(Key key, bool down)
{
    world.keysDown[static_cast<int>(key)] = down;
    probe(detail::now, static_cast<Probe>(static_cast<int>(Probe::PowerKey) + static_cast<int>(key)), !down);
    inputsChanged();
}

void vb::setPowerSwitch(bool on)
{
    world.switchOn = on;
    inputsChanged();
}

void vb::wakeUp()
{
    if (chip.inStandby) {
        world.wakePending = true;
    }
}

void vb::setBatteryMillivolts(uint16_t millivolts)
{
    world.batteryMillivolts = millivolts;
}

void vb::setCharger(Charger state)
{
    world.charger = state;
    inputsChanged();
}

void vb::recordEdges(bool on)
{
    record.edgesOn = on;
}

void vb::keepTransfers(bool on)
{
    record.transfersOn = on;
}

void vb::keepWire(bool on)
{
    record.wireOn = on;
}

void vb::onTransfer(std::function<void(const Transfer&)> listener)
{
    record.transferListener = std::move(listener);
}

void vb::onWireByte(std::function<void(Cycles, uint8_t)> listener)
{
    record.byteListener = std::move(listener);
}

void vb::onPinChange(std::function<void(const Edge&)> listener)
{
    record.pinListener = std::move(listener);
}

void vb::onProbe(std::function<void(Cycles, Probe, bool)> listener)
{
    record.probeListener = std::move(listener);
}

void vb::onProgress(Cycles interval, std::function<void(Cycles)> listener, bool live)
{
    world.progressIsLive = live;
    if (interval == 0) {
        throw std::invalid_argument("progress interval must be above 0");
    }
    world.progressInterval = interval;
    world.nextProgress = detail::now + interval;
    eventsChanged();
    world.progress = std::move(listener);
}

vb::Cycles vb::now()
{
    return detail::now;
}

const std::vector<vb::Transfer>& vb::transfers()
{
    return record.transfers;
}

const std::vector<uint8_t>& vb::wire()
{
    return record.wire;
}

const std::vector<vb::Edge>& vb::edges()
{
    return record.edges;
}

uint32_t vb::completedCycles()
{
    return record.completedCycles;
}

uint32_t vb::powerOns()
{
    return record.powerOns;
}

uint64_t vb::pulsesCounted()
{
    return record.pulsesCounted;
}

uint32_t vb::standbyEntries()
{
    return record.standbyEntries;
}

const std::vector<vb::Cycles>& vb::standbyAttempts()
{
    return record.standbyAttempts;
}
