// The virtual display's interpreter: whatever bytes arrive, one a
// millisecond (a zero byte now and then switching the rail off and on), it
// must neither crash nor leave its design: answers end with the
// terminator and come in time order, the page is one of the project's, the
// screen keeps its size.
#include <stdint.h>

#include "virtual_display/display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vd::Display display;  // the fonts are rendered once, for every run
    vd::DeviceTime last = 0;
    bool ordered = true, terminated = true;
    display.onAnswer([&](const vd::Answer& a) {
        ordered = ordered && a.time >= last;
        last = a.time;
        size_t n = a.bytes.size();
        terminated = terminated && n >= 4 && a.bytes[n - 1] == 0xFF && a.bytes[n - 2] == 0xFF && a.bytes[n - 3] == 0xFF;
    });
    vd::DeviceTime t = 0;
    const vd::DeviceTime ms = vd::millisecondsOfDeviceTime(1);
    display.setPower(t, true);
    t += display.project().startupTime;
    bool on = true;
    for (size_t i = 0; i < size; i++) {
        t += ms;
        // Two zero bytes in a row: the rail switches.
        if (i > 0 && data[i] == 0 && data[i - 1] == 0) {
            on = !on;
            display.setPower(t, on);
            continue;
        }
        display.receive(t, data[i]);
    }
    display.finish(t + display.project().startupTime);
    const vd::Framebuffer& fb = display.screen();
    if (!ordered || !terminated || display.page() < 0 || display.page() >= int(display.project().pages.size()) ||
        fb.width() != display.project().width || fb.height() != display.project().height) {
        __builtin_trap();
    }
    return 0;
}
