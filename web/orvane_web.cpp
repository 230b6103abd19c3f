// The web page's front end: the firmware on its virtual board, the display
// fed from the link, as a C API for the page's JavaScript. The run is one
// call of orvane_start that never returns to the page while it runs: at the
// device time granted, a scheduled action waits in orvane_web_wait
// (orvane_web.js), which suspends the whole stack (Asyncify) and hands
// control back; orvane_grant_until grants more time and the page resumes it.
// A run may be given an events file's text: it is read, scheduled and its
// expect lines checked by the simulator's own rooms, as --events is.
#include <emscripten.h>

#include <math.h>
#include <stdint.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "firmware/display/menu.h"
#include "firmware/shared.h"
#include "sim/device/device.h"
#include "sim/expect/expect_checker.h"
#include "sim/expect/expect_run.h"
#include "sim/outputs/log_format.h"
#include "sim/scenario/input_ranges.h"
#include "sim/scenario/parse_error.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/schedule.h"
#include "sim/trace/vcd_trace.h"
#include "virtual_board/virtual_board.h"
#include "virtual_display/display.h"
#include "web/scenario_text.h"
#include "web/sound_and_trace.h"

extern "C" void orvane_web_wait(void);

namespace {

// A byte at 9600 baud 8N1 as the firmware programs the USART: ten bit
// times; the display has it once its stop bit is over.
constexpr vb::Cycles kByteCycles = 10 * VcdTrace::kBitCycles;

struct Run {
    std::unique_ptr<Device> device;
    vd::Display display;
    std::string log, line, error;
    std::string failures;  // the expect lines' failures, one line each
    vb::Cycles grantedUntil = 0;
    bool beeper = false;
    bool running = false;
    bool ended = false;
};

Run* run = nullptr;

void feedPin(const vb::Edge& e)
{
    web::pinChanged(e);
    if (vb::isDisplayRail(e)) {
        run->display.advanceTo(e.time);
        run->display.setPower(e.time, e.level == 1);
    } else if (vb::isBeeper(e)) {
        run->beeper = e.level == 1;
    }
}

// At the granted time: the page's turn until it grants more. A scheduled
// action, like an events file's, so a standby sleeps to it in one jump.
void grantedTimeReached()
{
    run->display.advanceTo(vb::now());
    web::timeReached(vb::now());
    while (vb::now() >= run->grantedUntil) {
        orvane_web_wait();
    }
    run->device->at(run->grantedUntil, grantedTimeReached);
}

// A refused start runs nothing: no device, no time, nothing to read.
bool hasDevice()
{
    return run && run->device;
}

// Powers the device on with random pulses at `doseRate` uSv/h from `seed`
// and the events of `events` (none if null), and runs it in the steps the
// page grants. Returns 0 when the run ends (a board fault), -1 when the
// inputs are refused (orvane_error says why, as orvane-sim would).
int startRun(double seed, double doseRate, const ScenarioText* events)
{
    // The last run's listeners go before it does: the board's reset reports
    // its pin changes to whoever still listens.
    vb::onTransfer(nullptr);
    vb::onWireByte(nullptr);
    vb::onPinChange(nullptr);
    vb::onProbe(nullptr);
    delete run;
    forgetExpectations();
    run = new Run;
    if (!(doseRate >= 0 && doseRate <= kMaxDoseRate) || !(seed >= 0 && seed < 18446744073709551616.0) ||
        seed != floor(seed)) {
        run->error = "the dose rate must be 0 to 100000 uSv/h and the seed a whole number from 0";
        run->ended = true;
        web::dropSoundAndTrace();
        return -1;
    }
    const Scenario defaults;
    std::shared_ptr<EventsFile> eventsFile;
    if (events) {
        takeExpectLines();
        try {
            eventsFile = events->read();
        } catch (const ParseError& e) {
            run->error = e.what();
        } catch (const std::bad_alloc&) {
            run->error = "not enough memory to hold the inputs";
        }
        if (!run->error.empty()) {
            forgetExpectations();
            run->ended = true;
            web::dropSoundAndTrace();
            return -1;
        }
    }
    run->device = virtualBoardDevice();
    Device& device = *run->device;
    device.reset();
    device.setCrystal(defaults.crystal);
    device.recordEdges(false);
    device.keepTransfers(false);
    device.keepWire(false);
    device.setBatteryMillivolts(defaults.batteryMv);
    device.setCharger(defaults.charger);
    device.setPulseRate(doseRate * kCountsPerMicrosievertPerHour, uint64_t(seed));
    scheduleEvents(device, eventsFile);
    watchExpectations(run->device, defaults.charger == vb::Charger::Finished, [] { return false; },
                      [](const std::string& failure) { run->failures += failure + "\n"; });
    web::startSoundAndTrace();
    run->device->onProbe(web::probed);
    run->device->onWireByte([](vb::Cycles start, uint8_t byte) {
        web::linkByte(start, byte);
        run->display.advanceTo(start + kByteCycles);
        run->display.receive(start + kByteCycles, byte);
    });
    run->device->onPinChange(feedPin);
    run->device->onTransfer([](const vb::Transfer& t) {
        formatLogLine(t, run->line);
        run->log += run->line;
    });
    run->device->at(0, grantedTimeReached);
    run->running = true;
    try {
        run->device->run();
    } catch (const std::exception& e) {
        run->error = e.what();
    }
    run->display.finish(vb::now());
    web::runEnded(vb::now());
    run->running = false;
    run->ended = true;
    return 0;
}

}  // namespace

extern "C" {

// Powers the device on with random pulses at `doseRate` uSv/h from `seed`
// and runs it, in steps the page grants with orvane_advance. Returns when
// the run ends (a board fault; 0) or -1 when the inputs are out of range
// (orvane_error says why).
EMSCRIPTEN_KEEPALIVE int orvane_start(double seed, double doseRate)
{
    return startRun(seed, doseRate, nullptr);
}

// The same with the events file the page calls `name` (its text `size`
// bytes at `text`), as orvane-sim --events runs it: a bad line refuses the
// run with orvane-sim's message (orvane_error), nothing run.
EMSCRIPTEN_KEEPALIVE int orvane_start_scenario(double seed, double doseRate, const char* name, const char* text,
                                               int size)
{
    ScenarioText events(name, std::string(text, size_t(size)));
    return startRun(seed, doseRate, &events);
}

// The expect lines' failures so far, each a line as orvane-sim prints it
// (without "orvane-sim: "), and the counts.
// The window's dose-rate ladder, for the page's + and - and its list.
EMSCRIPTEN_KEEPALIVE int orvane_ladder_rungs() { return int(sizeof kDoseRateLadder / sizeof kDoseRateLadder[0]); }
EMSCRIPTEN_KEEPALIVE double orvane_ladder_rung(int i) { return kDoseRateLadder[i]; }

EMSCRIPTEN_KEEPALIVE const char* orvane_expect_failures() { return run ? run->failures.c_str() : ""; }
EMSCRIPTEN_KEEPALIVE int orvane_expect_failures_size() { return run ? int(run->failures.size()) : 0; }
EMSCRIPTEN_KEEPALIVE int orvane_expect_count()
{
    const ExpectChecker* c = expectationsChecker();
    return c ? int(c->count()) : 0;
}
EMSCRIPTEN_KEEPALIVE int orvane_expect_failed()
{
    const ExpectChecker* c = expectationsChecker();
    return c ? int(c->failures()) : 0;
}

// Grants the run device time up to `ms` milliseconds since power-on (to the
// core cycle at or after it).
EMSCRIPTEN_KEEPALIVE void orvane_grant_until(double ms)
{
    if (run && ms >= 0) run->grantedUntil = vb::Cycles(ceil(ms * double(vb::kCoreHz / 1000)));
}

EMSCRIPTEN_KEEPALIVE double orvane_now_ms()
{
    return hasDevice() ? double(vb::now()) / double(vb::kCoreHz / 1000) : 0;
}
EMSCRIPTEN_KEEPALIVE int orvane_ended() { return run && run->ended; }
EMSCRIPTEN_KEEPALIVE const char* orvane_error() { return run ? run->error.c_str() : ""; }

// The keys in the board's order: power, menu, up, down, select.
EMSCRIPTEN_KEEPALIVE void orvane_key(int key, int down)
{
    if (run && run->running && key >= 0 && key <= int(vb::Key::Select)) run->device->setKey(vb::Key(key), down != 0);
}
EMSCRIPTEN_KEEPALIVE void orvane_power_switch(int on)
{
    if (run && run->running) run->device->setPowerSwitch(on != 0);
}
EMSCRIPTEN_KEEPALIVE void orvane_wake_up()
{
    if (run && run->running) run->device->wakeUp();
}
EMSCRIPTEN_KEEPALIVE void orvane_set_dose_rate(double doseRate)
{
    if (run && run->running && doseRate >= 0 && doseRate <= kMaxDoseRate)
        run->device->changePulseRate(doseRate * kCountsPerMicrosievertPerHour);
}

// The screen as RGB565, width x height, rows from the top.
EMSCRIPTEN_KEEPALIVE const uint16_t* orvane_screen() { return run ? run->display.screen().pixels().data() : nullptr; }
EMSCRIPTEN_KEEPALIVE int orvane_screen_width() { return vd::orvaneProject().width; }
EMSCRIPTEN_KEEPALIVE int orvane_screen_height() { return vd::orvaneProject().height; }

// The display log so far, as orvane-sim --log writes it.
EMSCRIPTEN_KEEPALIVE const char* orvane_log() { return run ? run->log.c_str() : ""; }
EMSCRIPTEN_KEEPALIVE int orvane_log_size() { return run ? int(run->log.size()) : 0; }

// The dose rate the detector is given now, in uSv/h, whoever set it last
// (the page, or an events file's dose-rate and cps events).
EMSCRIPTEN_KEEPALIVE double orvane_dose_rate()
{
    return hasDevice() ? run->device->inputs().pulseRate / kCountsPerMicrosievertPerHour : 0;
}
EMSCRIPTEN_KEEPALIVE int orvane_beeper() { return run && run->beeper; }
EMSCRIPTEN_KEEPALIVE int orvane_muted() { return Mute; }
EMSCRIPTEN_KEEPALIVE int orvane_screen_on() { return screenOn; }
EMSCRIPTEN_KEEPALIVE int orvane_standby()
{
    return hasDevice() && vb::powerOns() > 0 && vb::standbyEntries() >= vb::powerOns();
}
EMSCRIPTEN_KEEPALIVE int orvane_cycles() { return hasDevice() ? int(vb::completedCycles()) : 0; }
// The level a port pin reads now (port 'A' to 'C'), or -1 for no such pin.
EMSCRIPTEN_KEEPALIVE int orvane_pin(int port, int pin)
{
    if (!hasDevice() || port < 'A' || port > 'C' || pin < 0 || pin > 15) return -1;
    return vb::pinLevel(char(port), uint8_t(pin));
}

}  // extern "C"
