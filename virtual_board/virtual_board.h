// The virtual board: the host's implementation of the board interface, with
// a virtual clock, the board's inputs driven by a scenario and its outputs
// recorded. Tests and the simulator drive the firmware through this API.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace vb {

// Virtual time since the first power-on, in units of 1/32 µs: a core cycle
// when the core runs at 32 MHz, as the clock set-up makes it with the crystal.
using Cycles = uint64_t;
constexpr uint64_t kCoreHz = 32000000;
// The reset oscillator (MSI) the core keeps when the crystal does not start.
constexpr uint32_t kMsiHz = 2097152;
constexpr Cycles kNever = UINT64_MAX;

constexpr Cycles microseconds(uint64_t n) { return n * (kCoreHz / 1000000); }
constexpr Cycles milliseconds(uint64_t n) { return n * (kCoreHz / 1000); }
constexpr Cycles seconds(uint64_t n) { return n * kCoreHz; }

enum class Key : uint8_t { Power, Menu, Up, Down, Select };
enum class Charger : uint8_t { NotCharging, Charging, Finished };

// One transfer on the display link: a command (its text without the
// terminator) or the raw bytes that follow an "addt".
struct Transfer {
    Cycles time;          // when its first byte started
    bool raw;
    std::string bytes;
    bool displayPowered;  // the display rail was on when it ended
};

// A change of what a port pin drives: 0, 1, or -1 when it stops driving.
struct Edge {
    Cycles time;
    char port;  // 'A', 'B', 'C'
    uint8_t pin;
    int8_t level;
};
// The pins the board's surroundings follow: the display's supply rail
// (PA8) and the beeper (PB3).
inline bool isDisplayRail(const Edge& e) { return e.port == 'A' && e.pin == 8; }
inline bool isBeeper(const Edge& e) { return e.port == 'B' && e.pin == 3; }

// ------------------------------------------------------------ scenario
// A fresh board: power switch on, 3900 mV battery, not charging, no keys, no
// pulses, nothing recorded, clock at 0. Every test starts with it.
void reset();

// The run ends when virtual time reaches t.
void stopAt(Cycles t);
// The run ends once the n-th measurement cycle's last command (the graph
// point) has left the line.
void stopAfterCycles(uint32_t n);
// Runs action when virtual time reaches t (inside the board, between the
// firmware's operations). Actions may change inputs or inspect the firmware.
// A time already passed is a board fault (the clock never goes back); the
// action then runs at once.
void at(Cycles t, std::function<void()> action);

void setKey(Key key, bool down);
void setPowerSwitch(bool on);
// A rising edge on PA0, the wake-up pin.
void wakeUp();
void setBatteryMillivolts(uint16_t millivolts);
// The 8 MHz crystal as the clock set-up finds it at each power-on (from the
// next one): ready at its first poll (the default), ready only after some
// polls, or missing. Not ready within the set-up's polls, the core runs on
// MSI: about 15 times slower, the display link still at 9600 baud.
struct Crystal {
    bool present = true;
    uint32_t pollsBeforeReady = 0;  // polls that find it not yet ready
};
void setCrystal(Crystal crystal);
// The clock the core runs at now.
uint32_t coreClockHz();
void setCharger(Charger state);

// Detector. Pulses pull PB0 low for the pulse width.
void setPulseWidth(Cycles width);
// Poisson pulses at `rate` per second from now on (0 stops them), from a
// random stream started with `seed`.
void setPulseRate(double rate, uint64_t seed);
// A new rate from now on, continuing the same random stream.
void changePulseRate(double rate);
// Pulses at the given times.
void addPulses(const std::vector<Cycles>& times);
// The k-th counting window gets exactly counts[k] pulses; windows after the
// list get none. Throws std::invalid_argument for a count the input cannot
// take in one window.
void setWindowCounts(const std::vector<uint32_t>& counts);
// The same as runs: `repeat` windows in a row get `count` pulses each. A long
// run costs no more memory than a short one.
struct WindowRun {
    uint32_t count;
    uint64_t repeat;
};
void setWindowRuns(const std::vector<WindowRun>& runs);
// Where a detector stands in its runs: `used` windows of run `run` are gone.
struct WindowRunCursor {
    size_t run;
    uint64_t used;
};
// The next window's count from the runs, 0 once they are used up.
uint32_t nextWindowCount(const std::vector<WindowRun>& runs, WindowRunCursor& at);
uint32_t maxWindowCount();

// ------------------------------------------------------------ observing
// The records behind edges(), transfers() and wire() grow with the run; all
// are kept after reset(). A long run turns them off and listens instead.
void recordEdges(bool on);
void keepTransfers(bool on);
void keepWire(bool on);
void onTransfer(std::function<void(const Transfer&)> listener);
void onWireByte(std::function<void(Cycles, uint8_t)> listener);
// Called at every change of what a port pin drives, recorded or not.
void onPinChange(std::function<void(const Edge&)> listener);
// What a probe on the board sees besides what the chip drives: the lines the
// outside drives (the detector's pulse line PB0, the keys PB5 to PB9 as
// pressed low, the charger's status line PB13), the battery pin PB12 in
// analog mode (sensing), which handler runs (from its entry to the end of its
// exit), and standby. Each is reported at its changes, and may be reported
// again with its level unchanged; except the pulse line's rise, which the
// board notices only when it next looks at the line: it is reported ahead,
// with the time it will rise, when the line falls and again whenever a pulse
// that starts while it is low moves that time later.
enum class Probe : uint8_t {
    PulseLine,
    PowerKey, MenuKey, UpKey, DownKey, SelectKey,  // in the order of Key
    ChargerStatus,
    BatterySense,
    TickHandler,
    PulseHandler,
    Standby,
};
void onProbe(std::function<void(Cycles, Probe, bool)> listener);
// Called about every `interval` of virtual time while the firmware runs; it
// only observes, and never ends a wait. `live`: the listener may change the
// inputs (a run paced to the wall clock, with a person at it), so a device in
// standby with nothing scheduled to wake it sleeps on instead of ending the
// run.
void onProgress(Cycles interval, std::function<void(Cycles)> listener, bool live = false);
// Ends the run at the next board operation (from a listener or a signal).
void requestStop();

// ------------------------------------------------------------ running
enum class RunEnd { Stopped, NothingToWake };
// Powers the firmware on from its initial state and runs it; every wake-up
// from standby is a new power-on. Returns when a stop condition is met, or
// when the device sleeps in standby with no scenario event left to wake it.
RunEnd run();

Cycles now();
const std::vector<Transfer>& transfers();
const std::vector<uint8_t>& wire();
const std::vector<Edge>& edges();
uint32_t completedCycles();
uint32_t powerOns();
uint32_t standbyEntries();
// When the firmware called PWR_EnterSTANDBYMode, entered or not.
const std::vector<Cycles>& standbyAttempts();
uint64_t pulsesEmitted();
// Pulses the firmware counted: each one clicks PB3 from the pulse handler.
uint64_t pulsesCounted();
// Things the firmware did that the hardware would not honour (a peripheral
// touched with its clock off, a byte sent with the link disabled, ...).
const std::vector<std::string>& faults();
// The faults so far, which the board then forgets: for a test that plants
// a fault on purpose.
std::vector<std::string> takeFaults();

// Level a port pin reads now (inputs: what the outside drives or the pull).
bool pinLevel(char port, uint8_t pin);
// The firmware's view of a port's registers.
struct PortConfig {
    uint32_t moder;
    uint16_t otyper;
    uint32_t ospeedr;
    uint32_t pupdr;
    uint16_t odr;
    uint32_t afr[2];
};
PortConfig portConfig(char port);

// Copies the firmware's variables back to their initial values, as the
// chip's start-up code does; run() does this at every power-on. Tests that
// call firmware functions directly use it too.
void freshFirmwareMemory();

}  // namespace vb
