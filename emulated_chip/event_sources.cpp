// The models' events, each source registered once: when it next falls due,
// the call that brings it up to date, and whether it can raise an interrupt
// (or act on the board from outside). The scheduler takes the earliest.
//
// An event that can raise an interrupt stops the running core at its exact
// instruction (a detector edge, a TIM4 update). A quiet one only changes
// what a register reads (a pulse ending, a byte leaving the line, a
// conversion or an oscillator done): it is taken at the next register
// access (bus.cpp), at that instruction's time, and bounds the polls a loop
// skip may pass over. A sleeping core reads no register, so it wakes for a
// quiet event only when its model has something to do then (a byte reaches
// the display): not for one a read works out from the time (HSI ready).
#include <algorithm>

#include "emulated_chip/going_back.h"
#include "emulated_chip/state.h"

namespace emu {

namespace {

struct EventSource {
    const char* name;
    Time (*nextInterrupt)();  // the next time it may raise an interrupt; nullptr: it never does
    Time (*nextQuiet)();      // the next change that shows only in its registers; nullptr: none
    void (*process)();        // brings it up to now; nullptr: a read works it out from the time
    // Draws its events ahead of the core up to the earliest of the others'
    // (the detector above the rate where each pulse stops the core).
    void (*drawAhead)(Time horizon);
};

constexpr EventSource kDetector{"detector", detectorNextEdge, detectorNextQuiet, detectorProcess, detectorTakeAhead};
constexpr EventSource kTim4{"TIM4", timerNextEvent, nullptr, timerProcess, nullptr};
constexpr EventSource kUsart3{"USART3", nullptr, usartNextEvent, usartProcess, nullptr};
constexpr EventSource kAdc1{"ADC1", nullptr, adcNextEvent, adcProcess, nullptr};
constexpr EventSource kRcc{"RCC", nullptr, clockControlNextEvent, nullptr, nullptr};

// Every source, in the order each is brought up to date. (A call each
// rather than a loop over an array: the compiler then makes every test of
// the table's entries at compile time, and this runs at every stop.)
template <typename F>
inline void forEachSource(F&& f)
{
    f(kDetector);
    f(kTim4);
    f(kUsart3);
    f(kAdc1);
    f(kRcc);
}

// The next event of a source the core waits for: one that may raise an
// interrupt when it runs, any one with something to do when it sleeps.
inline Time nextOf(const EventSource& s, bool asleep)
{
    Time t = s.nextInterrupt ? s.nextInterrupt() : kNever;
    if (asleep && s.nextQuiet) {
        t = std::min(t, s.nextQuiet());
    }
    return t;
}

// The earliest event the core waits for. The sources that draw ahead do so
// up to the earliest of the others.
inline Time earliest(bool asleep)
{
    Time t = worldNextEvent();
    forEachSource([&](const EventSource& s) {
        if (!s.drawAhead && (s.process || !asleep)) {
            t = std::min(t, nextOf(s, asleep));
        }
    });
    forEachSource([&](const EventSource& s) {
        if (s.drawAhead) {
            s.drawAhead(t);
            t = std::min(t, nextOf(s, asleep));
        }
    });
    return t;
}

}  // namespace

Time worldNextEvent()
{
    const World& w = state->world;
    return std::min({w.stopTime, actionsNextEvent(), w.nextProgress, goBackStopTime()});
}

Time nextStopEvent()
{
    if (state->chip.inStandby) {
        return worldNextEvent();
    }
    return earliest(false);
}

Time nextWakeEvent()
{
    return earliest(true);
}

Time nextQuietEvent()
{
    Time t = kNever;
    forEachSource([&](const EventSource& s) {
        if (s.nextQuiet) {
            t = std::min(t, s.nextQuiet());
        }
    });
    return t;
}

void processDueSources()
{
    forEachSource([](const EventSource& s) {
        if (s.process) {
            s.process();
        }
    });
}

void catchUpQuietSources()
{
    forEachSource([](const EventSource& s) {
        if (s.nextQuiet && s.process) {
            s.process();
        }
    });
}

}  // namespace emu
