// Inside the virtual board: the state of the chip's peripherals, of the world
// around it and of what has been recorded, shared by the peripheral models.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "virtual_board/costs.h"
#include "virtual_board/link_framing.h"
#include "virtual_board/mersenne_twister.h"
#include "virtual_board/virtual_board.h"
#include "virtual_board/window_plan.h"

// Register models behind the firmware's opaque handles.
struct TIM_TypeDef {
    uint16_t psc;
    uint32_t arr;
    bool counting;
    bool updateInterruptEnabled;
    bool updateFlag;
    vb::Cycles nextUpdate;
    uint64_t remainder;  // of the update times, as clocksToTime keeps it
};

struct USART_TypeDef {
    bool enabled;
    bool transmitter;
    bool receiver;
    uint32_t brr;
    vb::Cycles busyUntil;  // transmission complete from then on
    uint64_t remainder;    // of the byte times, as clocksToTime keeps it
};

struct ADC_TypeDef {
    bool on;
    vb::Cycles onAt;           // ADONS from then on
    bool converting;
    vb::Cycles conversionEnd;  // EOC from then on
    bool endOfConversion;
    uint16_t result;
    uint8_t channel;
    bool measuresBattery;      // the running conversion samples the battery
    uint8_t sampleTimeCode[32];
    uint32_t prescaler;        // 1, 2 or 4
};

namespace vb::detail {

struct Port {
    GPIO_TypeDef regs;
    char name;
    uint16_t seenOdr;    // ODR as last seen, to notice direct writes
    uint16_t drivenPins;      // pins the chip drives,
    uint16_t drivenHighPins;  // and of those the ones driven high
    uint16_t pushPullOutputs;
    uint16_t levels;     // what each pin reads, kept up to date by updatePins
};

// Everything a reset puts back.
struct Chip {
    Port ports[3];
    uint32_t ahbenr;
    uint32_t apb1enr;
    uint32_t apb2enr;
    bool hsiOn;
    Cycles hsiReadyAt;
    uint8_t extiPortOfLine0;  // SYSCFG EXTICR1 field: 0 A, 1 B, 2 C
    uint32_t imr, rtsr, ftsr, pr;
    bool line0Level;
    bool nvicEnabled[64];
    uint8_t nvicPriority[64];
    TIM_TypeDef tim4;
    USART_TypeDef usart3;
    ADC_TypeDef adc1;
    // The core clock (clock_tree.cpp): a core cycle lasts Num/Den time units.
    uint32_t coreHz;
    uint64_t timePerCycleNum, timePerCycleDen;
    uint8_t flashWaitStates;
    uint64_t workRemainder;  // of the running code's cycles, in 1/Den units
    bool wakeUpPinEnabled;
    bool inHandler;
    uint8_t handlerPriority;        // of the running handler, while inHandler
    uint32_t flagClears[64];        // clears of each interrupt's source flag
    uint32_t unclearedRuns[64]; // runs in a row that left the flag set
    bool inStandby;
    bool firstTickSeen;
    bool lastTickFoundFreshWindow;
    uint8_t windowsClosedSeen;  // measurement revision B's count, at the last tick
};

// Pulses on PB0 from the detector.
struct Detector {
    Cycles width;
    double rate;
    MersenneTwister64 random;
    // The rate-free part of the next waits, drawn ahead in a block: the
    // logarithms then run back to back, not one per event.
    double scaledWaits[64];
    unsigned nextScaledWait;  // 64: none left
    // The same waits over waitsRate, divided ahead with the block: the
    // division's latency then stays off each pulse's path.
    double waits[64];
    double waitsRate;
    Cycles nextRandom;
    std::vector<Cycles> listed;  // sorted
    size_t nextListed;
    bool windowMode;
    std::vector<WindowRun> windowRuns;  // expanded one window at a time
    WindowRunCursor nextRun;
    uint32_t windowRemaining;
    uint32_t windowNumber;
    WindowPlan window;
    uint32_t windowEmitted;
    Cycles nextWindowPulse;
    bool lineLow;
    Cycles riseAt;
    uint64_t emitted;
};

struct ScheduledAction {
    Cycles time;
    uint64_t order;
    std::function<void()> action;
};

struct World {
    Crystal crystal;
    bool keysDown[5];
    bool switchOn;
    uint16_t batteryMillivolts;
    Charger charger;
    bool wakePending;
    Detector detector;
    std::vector<ScheduledAction> actions;  // a heap, earliest first
    uint64_t actionOrder;
    Cycles stopTime;
    uint32_t stopAfterCycles;
    Cycles progressInterval;
    Cycles nextProgress;
    std::function<void(Cycles)> progress;
    bool progressIsLive;  // the listener may change the inputs
};

struct Record {
    bool edgesOn;
    bool transfersOn;
    bool wireOn;
    std::vector<Edge> edges;
    std::vector<Transfer> transfers;
    std::vector<uint8_t> wire;
    std::function<void(const Transfer&)> transferListener;
    std::function<void(Cycles, uint8_t)> byteListener;
    std::function<void(const Edge&)> pinListener;
    std::function<void(Cycles, Probe, bool)> probeListener;
    LinkFraming decoder;
    uint32_t completedCycles;
    uint32_t powerOns;
    uint32_t standbyEntries;
    uint64_t beeperChanges;
    uint64_t pulsesCounted;
    std::vector<Cycles> standbyAttempts;
    std::vector<std::string> faults;
};

extern Cycles now;
extern Chip chip;
extern World world;
extern Record record;

// Signals that unwind the firmware's stack.
struct StopSignal {};
struct ResetSignal {};
struct IdleSignal {};

// ---- time (clock.cpp)
// Never later than the next event: up to it, time passes with nothing to do.
extern Cycles knownNext;
void advanceThroughEvents(Cycles cycles);

// Lets `cycles` of the current context's work pass; events fall due on the
// way and, outside a handler, interrupts are taken.
inline void advance(Cycles cycles)
{
    Cycles end = now + cycles;
    if (knownNext > end) {
        now = end;
        return;
    }
    advanceThroughEvents(cycles);
}
// Waits until the next event (a pure waiting loop, or a poll that found its
// flag not yet set).
void advanceToNextEvent();
// The vector table's two peripheral entries, the firmware's handlers; a test
// of the board itself may point one elsewhere (vb::reset() puts them back).
struct Vectors {
    void (*exti0)();
    void (*tim4)();
};
extern Vectors vectors;
void restoreVectors();
// Takes every pending interrupt that the running code's priority lets in,
// most urgent first (interrupts.cpp).
void deliverInterrupts();
// Any enabled interrupt pending, whatever the priorities (what ends a WFI).
bool interruptPending();
void fault(const std::string& what);
// A fixed text: out of line, so that the paths it sits on stay short.
void fault(const char* what);
// Any change that may bring an event earlier than the one the clock knows of.
void eventsChanged();
// The same, when the change is one new event at `time`.
void eventAt(Cycles time);
// The same, when the change moves one source's event from `from` (kNever if
// it had none) to `to`.
void eventMoved(Cycles from, Cycles to);
// The same for a time that ends a wait for a flag without being an event.
void waitEndMoved(Cycles from, Cycles to);
void scheduleAction(Cycles time, std::function<void()> action);

// ---- the core clock (clock_tree.cpp)
void setCoreClock(uint32_t hz, uint8_t flashWaitStates);
// Clocks of the core's clock tree (core, AHB, APB1: all undivided) as time,
// the fraction carried in `remainder` from one call to the next.
Cycles clocksToTime(uint64_t clocks, uint64_t& remainder);
// Lets `coreCycles` of the running code's work pass at the core clock.
void spendOnSlowClock(uint64_t coreCycles);
inline void spend(uint64_t coreCycles)
{
    if (chip.timePerCycleDen == 1) {
        advance(coreCycles * chip.timePerCycleNum);
    } else {
        spendOnSlowClock(coreCycles);
    }
}
uint64_t delayIterationCycles();
// The clock set-up of the start-up code, with the crystal of the scenario.
void runClockSetUp();

// What a port pin drives: 0, 1 or -1 (nothing).
inline int8_t drivenLevel(const Port& port, int pin)
{
    return (port.drivenPins >> pin) & 1u ? static_cast<int8_t>((port.drivenHighPins >> pin) & 1u) : int8_t(-1);
}

// ---- peripherals
void resetChip();
void resetPorts();
// After any change of the port's set-up, latches or what drives its pins.
void updatePins(Port& port);
// After a write of the port's output register only.
void outputsWritten(Port& port);
// After the detector's line changed.
void pulseLineChanged();
// The end of a pulse, due at riseAt: taken when the line is next looked at.
void pulseLineRises();
inline void catchUpPulseLine()
{
    if (world.detector.riseAt <= now) {
        pulseLineRises();
    }
}
// Notices the firmware's direct writes of an output register.
void syncPortsWritten();
inline void syncPorts()
{
    const Port* p = chip.ports;
    if (((p[0].regs.ODR ^ p[0].seenOdr) | (p[1].regs.ODR ^ p[1].seenOdr) | (p[2].regs.ODR ^ p[2].seenOdr)) != 0) {
        syncPortsWritten();
    }
}
bool readPin(const Port& port, int pin);
Port& portOf(const GPIO_TypeDef* regs);
// A peripheral's clock bit: off is a board fault naming the operation.
void clockOff(const char* what);
inline bool clockOn(uint32_t enr, uint32_t bit, const char* what)
{
    if (enr & bit) {
        return true;
    }
    clockOff(what);
    return false;
}
void line0Changed();
// The same, with the level its pin now reads.
void line0Reads(bool level);

Cycles timerNextEvent();
void timerProcess();
Cycles timerPeriod();
Cycles usartNextEvent();
Cycles adcNextEvent();
Cycles rccNextEvent();

// Start of every board operation: notices direct port writes, then lets the
// operation's cost pass.
inline void probe(Cycles t, Probe p, bool level)
{
    if (record.probeListener) {
        record.probeListener(t, p, level);
    }
}

inline void boardOp()
{
    syncPorts();
    spend(kBoardOpCycles);
}

void decodeLinkByte(uint8_t byte, Cycles start, Cycles end);
void enterStandbyUntilWake();

// ---- detector
void resetDetector(Detector& d);
Cycles detectorNextEvent();
Cycles detectorNextWaitEnd();
// Everything of the detector's due now. Until `quietUntil` nothing but the
// detector acts (no other event, no end of the firmware's current work).
void detectorProcess(Cycles quietUntil);
void detectorBeforeTick();
void detectorPowerOn();

}  // namespace vb::detail
