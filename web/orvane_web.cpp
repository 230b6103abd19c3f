// The web page's front end: the firmware on its virtual board, the display
// fed from the link, as a C API for the page's JavaScript. The run is one
// call of orvane_start that never returns to the page while it runs: at the
// device time granted, a scheduled action waits in orvane_web_wait
// (orvane_web.js), which suspends the whole stack (Asyncify) and hands
// control back; orvane_grant_until grants more time and the page resumes it.
#include <emscripten.h>

#include <math.h>
#include <stdint.h>

#include <stdexcept>
#include <string>

#include "firmware/display/menu.h"
#include "firmware/shared.h"
#include "sim/outputs/log_format.h"
#include "virtual_board/virtual_board.h"
#include "virtual_display/display.h"
#include "web/sound_and_trace.h"

extern "C" void orvane_web_wait(void);

namespace {

// The detector's pulses per second for 1 uSv/h, as the simulator counts them.
constexpr double kCountsPerMicrosievertPerHour = 125.6;
// A byte at 9600 baud 8N1 as the firmware programs the USART: ten bit times
// of 3333 cycles; the display has it once its stop bit is over.
constexpr vb::Cycles kByteCycles = 10 * ((vb::kCoreHz + 9600 / 2) / 9600);

struct Run {
    vd::Display display;
    std::string log, line, error;
    vb::Cycles grantedUntil = 0;
    bool beeper = false;
    bool running = false;
    bool ended = false;
};

Run* run = nullptr;

void feedPin(const vb::Edge& e)
{
    web::pinChanged(e);
    if (e.port == 'A' && e.pin == 8) {
        run->display.advanceTo(e.time);
        run->display.setPower(e.time, e.level == 1);
    } else if (e.port == 'B' && e.pin == 3) {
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
    vb::at(run->grantedUntil, grantedTimeReached);
}

}  // namespace

extern "C" {

// Powers the device on with random pulses at `doseRate` uSv/h from `seed`
// and runs it, in steps the page grants with orvane_advance. Returns when
// the run ends (a board fault; 0) or -1 when the inputs are out of range
// (orvane_error says why).
EMSCRIPTEN_KEEPALIVE int orvane_start(double seed, double doseRate)
{
    delete run;
    run = new Run;
    if (!(doseRate >= 0 && doseRate <= 100000) || !(seed >= 0 && seed < 18446744073709551616.0) ||
        seed != floor(seed)) {
        run->error = "the dose rate must be 0 to 100000 uSv/h and the seed a whole number from 0";
        run->ended = true;
        web::dropSoundAndTrace();
        return -1;
    }
    vb::reset();
    vb::recordEdges(false);
    vb::keepTransfers(false);
    vb::keepWire(false);
    vb::setBatteryMillivolts(3900);
    vb::setPulseRate(doseRate * kCountsPerMicrosievertPerHour, uint64_t(seed));
    web::startSoundAndTrace();
    vb::onProbe(web::probed);
    vb::onWireByte([](vb::Cycles start, uint8_t byte) {
        web::linkByte(start, byte);
        run->display.advanceTo(start + kByteCycles);
        run->display.receive(start + kByteCycles, byte);
    });
    vb::onPinChange(feedPin);
    vb::onTransfer([](const vb::Transfer& t) {
        formatLogLine(t, run->line);
        run->log += run->line;
    });
    vb::at(0, grantedTimeReached);
    run->running = true;
    try {
        vb::run();
    } catch (const std::exception& e) {
        run->error = e.what();
    }
    run->display.finish(vb::now());
    web::runEnded(vb::now());
    run->running = false;
    run->ended = true;
    return 0;
}

// Grants the run device time up to `ms` milliseconds since power-on (to the
// core cycle at or after it).
EMSCRIPTEN_KEEPALIVE void orvane_grant_until(double ms)
{
    if (run && ms >= 0) run->grantedUntil = vb::Cycles(ceil(ms * double(vb::kCoreHz / 1000)));
}

EMSCRIPTEN_KEEPALIVE double orvane_now_ms() { return double(vb::now()) / double(vb::kCoreHz / 1000); }
EMSCRIPTEN_KEEPALIVE int orvane_ended() { return run && run->ended; }
EMSCRIPTEN_KEEPALIVE const char* orvane_error() { return run ? run->error.c_str() : ""; }

// The keys in the board's order: power, menu, up, down, select.
EMSCRIPTEN_KEEPALIVE void orvane_key(int key, int down)
{
    if (run && run->running && key >= 0 && key <= int(vb::Key::Select)) vb::setKey(vb::Key(key), down != 0);
}
EMSCRIPTEN_KEEPALIVE void orvane_power_switch(int on)
{
    if (run && run->running) vb::setPowerSwitch(on != 0);
}
EMSCRIPTEN_KEEPALIVE void orvane_wake_up()
{
    if (run && run->running) vb::wakeUp();
}
EMSCRIPTEN_KEEPALIVE void orvane_set_dose_rate(double doseRate)
{
    if (run && run->running && doseRate >= 0 && doseRate <= 100000)
        vb::changePulseRate(doseRate * kCountsPerMicrosievertPerHour);
}

// The screen as RGB565, width x height, rows from the top.
EMSCRIPTEN_KEEPALIVE const uint16_t* orvane_screen() { return run ? run->display.screen().pixels().data() : nullptr; }
EMSCRIPTEN_KEEPALIVE int orvane_screen_width() { return vd::orvaneProject().width; }
EMSCRIPTEN_KEEPALIVE int orvane_screen_height() { return vd::orvaneProject().height; }

// The display log so far, as orvane-sim --log writes it.
EMSCRIPTEN_KEEPALIVE const char* orvane_log() { return run ? run->log.c_str() : ""; }
EMSCRIPTEN_KEEPALIVE int orvane_log_size() { return run ? int(run->log.size()) : 0; }

EMSCRIPTEN_KEEPALIVE int orvane_beeper() { return run && run->beeper; }
EMSCRIPTEN_KEEPALIVE int orvane_muted() { return Mute; }
EMSCRIPTEN_KEEPALIVE int orvane_screen_on() { return screenOn; }
EMSCRIPTEN_KEEPALIVE int orvane_standby() { return vb::powerOns() > 0 && vb::standbyEntries() >= vb::powerOns(); }
EMSCRIPTEN_KEEPALIVE int orvane_cycles() { return int(vb::completedCycles()); }
// The level a port pin reads now (port 'A' to 'C'), or -1 for no such pin.
EMSCRIPTEN_KEEPALIVE int orvane_pin(int port, int pin)
{
    if (!run || port < 'A' || port > 'C' || pin < 0 || pin > 15) return -1;
    return vb::pinLevel(char(port), uint8_t(pin));
}

}  // extern "C"
