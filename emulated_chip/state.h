// Inside the emulated chip: the state of every peripheral model, of the
// board around the chip and of what is recorded, shared by the model files.
#pragma once

#include <stdint.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "emulated_chip/device_time.h"
#include "emulated_chip/emulated_board.h"
#include "emulated_chip/registers.h"
#include "virtual_board/link_framing.h"
#include "virtual_board/window_plan.h"

namespace emu {

struct Rcc {
    uint32_t cr, icscr, cfgr, cir, ahbenr, apb2enr, apb1enr, csr;
    uint32_t hsePollsSinceOn;
    Time hsiReadyAt;
};

struct Port {
    uint32_t moder, otyper, ospeedr, pupdr, odr, lckr, afr[2];
    int8_t driven[16];  // 0, 1, or -1 when the pin drives nothing
    uint16_t levels;    // what each pin reads
};

struct Exti {
    uint32_t imr, emr, rtsr, ftsr, swier, pr;
    bool line0Level;
};

struct Nvic {
    uint32_t enabled[2];
    uint32_t pending[2];  // latched pending bits (set by a source or ISPR)
    uint8_t priority[64];
};

struct Scb {
    uint32_t vtor, aircr, scr, ccr;
    uint32_t shpr[3];
    uint32_t shcsr;  // its enables; the active and pending bits are worked out
    uint32_t cfsr, hfsr, dfsr, mmfar, bfar;
};

// The core clock's cycles since reset, across changes of its rate: `cycles`
// up to `since`, then one each coreCycleUnits() (which only an access to
// RCC can change: it brings the count up to then first).
struct CoreClock {
    uint64_t cycles;
    Time since;
};

// SysTick counts down from `startValue`, at `startCycles` of the core clock.
struct SysTick {
    uint32_t ctrl, load, calib;
    uint32_t startValue;
    uint64_t startCycles;
};

// CYCCNT holds `cyccntBase` plus the core cycles since `startCycles` while
// it counts (CYCCNTENA and DEMCR's TRCENA), `cyccntBase` when it does not.
struct Dwt {
    uint32_t ctrl, cyccntBase;
    uint64_t startCycles;
    uint32_t comp[4], mask[4], function[4];
};

struct DebugControl {
    uint32_t demcr;
    uint32_t dbgmcuCr, apb1Freeze, apb2Freeze;
};

struct Tim {
    uint32_t cr1, cr2, smcr, dier, sr, ccmr1, ccmr2, ccer, psc, arr;
    uint32_t activePsc, activeArr;
    Time periodStart;  // when the counter last started from 0
    Time nextUpdate;
};

struct Usart {
    uint32_t brr, cr1, cr2, cr3, gtpr;
    bool tcCleared;
    bool tcHeld;        // TC stays set: a data write came without the SR read before it
    bool srSawTc;       // the first half of the sequence that clears TC
    Time shiftEnd;      // the byte in the shift register has left then
    bool holding;       // a byte waits in the data register
    uint8_t heldByte;
    bool heldReadable;  // at a rate the display reads
    Time reportedBitUnits;  // the last bit time named as a wrong rate
    Time byteUnits;     // ten bit times, fixed when the byte was written
};

struct Adc {
    uint32_t sr, cr1, cr2, smpr[3], sqr[5], dr, ccr;
    Time onAt;           // ADONS from then on
    Time conversionEnd;  // EOC then
    bool converting;
    uint32_t result;     // in DR at the end of the conversion
};

struct Flash {
    uint32_t acr;
};

struct Pwr {
    uint32_t cr, csr;
};

struct Syscfg {
    uint32_t memrmp, pmc, exticr[4];
};

struct Chip {
    Rcc rcc;
    Flash flash;
    Pwr pwr;
    Port ports[3];
    Syscfg syscfg;
    Exti exti;
    Nvic nvic;
    Scb scb;
    CoreClock coreClock;
    SysTick sysTick;
    Dwt dwt;
    DebugControl debug;
    Tim tim4;
    Usart usart3;
    Adc adc;
    bool inStandby;
};
// The register tables keep their values' offsets in the chip in 16 bits.
static_assert(sizeof(Chip) <= 0x7FFF, "the chip's state outgrew the register tables' offsets");

// Pulses on PB0 (the same three sources as the virtual board's detector).
struct Detector {
    Time width;
    double rate;
    std::mt19937_64 random;
    Time nextRandom;
    std::vector<Time> listed;
    size_t nextListed;
    bool windowMode;
    std::vector<vb::WindowRun> windowRuns;
    vb::WindowRunCursor nextRun;
    size_t nextWindow;
    uint32_t windowRemaining, windowNumber, windowEmitted;
    vb::BasicWindowPlan<Time> window;
    Time nextWindowPulse;
    bool lineLow;
    Time riseAt;
    uint64_t emitted;
    bool firstTickSeen, lastTickFoundFreshWindow;
    uint8_t windowsClosedSeen;  // measurement revision B's count, at the last tick
    bool hasClosedWindows;      // the image is one of measurement revision B
    // Random pulses taken ahead of the core (world.cpp), and the detector
    // as it was before the first of them: enough to take back those after
    // a time the detector must stop at (standby, a change of its inputs).
    bool aheadKept;
    Time aheadLast;  // the last pulse taken
    std::mt19937_64 aheadRandom;
    Time aheadNextRandom, aheadRiseAt;
    uint64_t aheadEmitted;
};

struct ScheduledAction {
    Time time;
    uint64_t order;
    std::function<void()> action;
};

struct World {
    bool keysDown[5];
    bool switchOn;
    uint16_t batteryMillivolts;
    vb::Charger charger;
    bool wakePending;
    Crystal crystal;
    uint32_t crystalPolls;
    Detector detector;
    std::vector<ScheduledAction> actions;  // a heap, earliest first
    Time actingAt = kNever;                 // the due time of the action running
    uint64_t actionOrder;
    Time stopTime;
    uint32_t stopAfterCycles;
    Time progressInterval, nextProgress;
    std::function<void(vb::Cycles)> progress;
    bool live;
};

struct Record {
    std::vector<vb::Transfer> transfers;
    std::vector<vb::Edge> edges;
    std::vector<uint8_t> wire;
    std::function<void(const vb::Transfer&)> transferListener;
    std::function<void(vb::Cycles, uint8_t)> byteListener;
    std::function<void(const vb::Edge&)> pinListener;
    std::function<void(vb::Cycles, vb::Probe, bool)> probeListener;
    vb::LinkFraming decoder;
    uint32_t completedCycles, powerOns, standbyEntries;
    uint32_t firmwareCycles;  // measurement cycles the firmware started
    uint64_t beeperChanges, pulsesCounted;
    std::vector<std::string> faults;
    bool fatal;  // the run cannot go on (HardFault, interrupt storm)
    uint64_t outputsGiven;  // to the listeners, each counted (history.cpp)
};

struct HandlerStats {
    uint64_t runs;
    uint64_t minCycles, maxCycles;
};

// Everything of the one emulated board of the process, reached by the
// models through `state`. The core's own part (Unicorn, the translated
// blocks) is in core_internal.h.
struct State {
    Chip chip;
    World world;
    Record record;
    Time clock;                // device time now (the end of the work accounted so far)
    bool volatileRead;         // a register read that changes something was made
    bool edgesOn, transfersOn, wireOn;
    bool skipDelay = true, skipPolls = true;
    HandlerStats tick, pulse;
    uint64_t loopPasses, nestedEntries;
    Time lastLoopPass, loopPassMin, loopPassMax;
    uint64_t delaySkips, pollSkips, instructions;
    uint64_t instructionsAtReset;  // at the last reset, a power-on's or a debugger's
    bool inPulseHandler;
    uint32_t activeException;  // IPSR: the exception number running, 0 in thread mode
    uint32_t activeMask[2];    // NVIC IABR
    uint64_t beeperChangesAtEntry;
};
extern State* state;

// ---- services of the core for the models (block_hook.cpp, faults.cpp)
Time timeNow();  // device time at the instruction running
void fault(const std::string& what);       // names the PC and its function
void fatalFault(const std::string& what);  // and ends the run
// A fault that ends the run: kept even when a flood of others filled the record.
void endingFault(const std::string& what);
void eventsChanged();                      // something may now fall due earlier
void probe(Time t, vb::Probe p, bool level);  // to the probe listener, if any (vb::onProbe)
uint32_t firmwareWord(const std::string& symbol, unsigned size);
// The image defines the symbol.
bool firmwareHas(const std::string& symbol);

// A register access the chip would not honour.
void noRegister(const char* block, uint32_t offset, bool write);
void readOnlyWrite(const char* block, const char* reg);

// ---- clocks (clock_control.cpp; RCC, FLASH and PWR's registers there)
uint64_t systemClockHz();
Time coreCycleUnits();
Time apb1Units();      // one APB1 clock
Time timerClockUnits();  // TIM4's input clock
uint32_t flashLatency();
Time clockControlNextEvent();

// ---- ports, SYSCFG, EXTI (gpio.cpp)
void updatePins(int port);
void updateAllPins();
// What a port's IDR reads now.
uint32_t inputLevels(int port);
bool pinIsAnalog(int port, int pin);

// ---- NVIC and SCB (nvic_scb.cpp)
// The highest-priority interrupt that is enabled and pending (or whose
// source is asserted), or -1.
int pendingInterrupt();
bool sourceAsserted(int irq);
uint8_t interruptPriority(int irq);

// ---- the core clock's cycles and SysTick (system_timer.cpp)
// The core clock's cycles since reset at the access's time (with no effect).
uint64_t coreClockCycles();
// Brought up to now before anything may change the core clock's rate (an RCC access).
void coreClockCatchUp();

// ---- the fault status an exception's cause leaves in the SCB (system_control.cpp)
// The exception a configurable fault is taken as: its own (4 MemManage, 5
// BusFault, 6 UsageFault) when enabled in SHCSR and above the running
// priority, else a HardFault (3) with HFSR FORCED set. `cfsrBits` is set in
// CFSR; `faultAddress` goes to MMFAR or BFAR when its valid bit is among them.
int recordFault(int exception, uint32_t cfsrBits, uint32_t faultAddress, int runningPriority);

// ---- TIM4 (timer.cpp)
Time timerNextEvent();
void timerProcess();
Time tickPeriodUnits();

// ---- USART3 (usart.cpp)
Time usartNextEvent();
void usartProcess();
// The firmware starts a measurement cycle: a run to the N-th cycle's last
// command ends even when the display receives nothing.
void firmwareCycleStarted();

// ---- ADC (adc.cpp)
Time adcNextEvent();
void adcProcess();

// ---- the models' events (event_sources.cpp)
// The run's own: its end, the scenario's actions, the progress listener.
Time worldNextEvent();
// The next event the running core stops at (one that may raise an
// interrupt or act from outside).
Time nextStopEvent();
// The next change that shows only in what a register reads.
Time nextQuietEvent();
// The next event a sleeping core's time runs to.
Time nextWakeEvent();
// Each model brought up to now, as at a stop; and those with quiet events,
// as at a register access.
void processDueSources();
void catchUpQuietSources();

// ---- the run (emulated_board.cpp)
// The board and the chip at reset with no image loaded: the models alone
// (the peripheral bench).
void resetWithoutImage();

// ---- the board around the chip (world.cpp)
int8_t outsideLevel(int port, int pin);
void resetDetector(Detector& d);
// The time of the next random pulse after the one at `after`; kNever when it
// would come after the end of time (a very small rate).
Time nextRandomPulse(Detector& d, Time after);
Time detectorNextEdge();   // the next falling edge
Time detectorNextQuiet();  // the next end of a pulse, or of a counting window
// At a saturating rate: the random pulses before `horizon` that start while
// the line is low (nothing else acts before it), taken now.
void detectorTakeAhead(Time horizon);
// The detector as if no random pulse after `t` had been taken.
void detectorTakeBackAfter(Time t);
void detectorProcess();
void detectorBeforeTick();
void detectorPowerOn();
Time actionsNextEvent();
void runDueActions();
// The time the outside world acts at: the due time of the scheduled action
// running (the core notices it at the next instruction boundary, a little
// later), else now.
Time worldTime();
void scheduleAction(Time time, std::function<void()> action);
void decodeLinkByte(uint8_t byte, Time start, Time end);

}  // namespace emu
