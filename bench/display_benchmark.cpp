// orvane-display-speed: how long the virtual display takes to draw a frame:
// a whole page, one measurement cycle's commands, a full graph redraw, and
// writing the screen as a PNG.
#include <benchmark/benchmark.h>

#include <string>

#include "sim/outputs/png_file.h"
#include "virtual_display/display.h"

namespace {

constexpr vd::DeviceTime kByte = 33330;

void send(vd::Display& d, vd::DeviceTime& t, const std::string& text)
{
    for (unsigned char c : text + "\xFF\xFF\xFF") {
        t += kByte;
        d.receive(t, c);
    }
}

vd::Display& started(vd::Display& d, vd::DeviceTime& t)
{
    d.setPower(t, true);
    t += d.project().startupTime;
    d.advanceTo(t);
    return d;
}

// Power-on to page 0 drawn: every object of the main page.
void PageZero(benchmark::State& state)
{
    vd::Display d;
    vd::DeviceTime t = 0;
    for (auto _ : state) {
        d.setPower(t, false);
        started(d, t);
        benchmark::DoNotOptimize(d.screen().pixels().data());
    }
}
BENCHMARK(PageZero)->Unit(benchmark::kMicrosecond);

// The commands of one measurement cycle in alarm, as the firmware sends them.
void MeasurementCycle(benchmark::State& state)
{
    vd::Display d;
    vd::DeviceTime t = 0;
    started(d, t);
    const char* const cycle[] = {
        "batmeter.val=85",
        "batmeter.bco=65535",
        "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm\"",
        "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm\"",
        "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm\"",
        "cpsVal.txt=\"257\"",
        "mainVal.txt=\"2.049\"",
        "avgVal.txt=\"0.559\"",
        "xstr 220,133,95,30,1,1024,WHITE,1,1,1,\"0.004\"",
        "xstr 220,162,95,30,5,33808,WHITE,1,1,1,\"uSv\"",
        "xstr 6,195,100,30,5,BLUE,WHITE,0,1,1,\"x5\"",
        "add 2,0,163",
    };
    for (auto _ : state) {
        for (const char* c : cycle) {
            send(d, t, c);
        }
        benchmark::DoNotOptimize(d.screen().pixels().data());
    }
}
BENCHMARK(MeasurementCycle)->Unit(benchmark::kMicrosecond);

// A full graph: 278 raw points and the newest one, then drawn.
void GraphRedraw(benchmark::State& state)
{
    vd::Display d;
    vd::DeviceTime t = 0;
    started(d, t);
    for (auto _ : state) {
        send(d, t, "addt 2,0,278");
        t += vd::millisecondsOfDeviceTime(69);
        for (int i = 0; i < 278; i++) {
            t += kByte;
            d.receive(t, static_cast<uint8_t>((i * 7) % 200));
        }
        send(d, t, "add 2,0,163");
        benchmark::DoNotOptimize(d.screen().pixels().data());
    }
}
BENCHMARK(GraphRedraw)->Unit(benchmark::kMicrosecond);

void ScreenshotPng(benchmark::State& state)
{
    vd::Display d;
    vd::DeviceTime t = 0;
    started(d, t);
    for (auto _ : state) {
        writePng("/dev/null", d.screen());
    }
}
BENCHMARK(ScreenshotPng)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
