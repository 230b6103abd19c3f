// How many device seconds the virtual board runs per wall second, with the
// work a simulator run does: every transfer formatted as a log line. Run:
//   build/host/bench/orvane-speed
// The column device_s/s is the figure; each benchmark powers on afresh.
#include <benchmark/benchmark.h>

#include <stddef.h>

#include <string>

#include "sim/outputs/log_format.h"
#include "sim/scenario/input_ranges.h"
#include "sim/scenario/inputs.h"
#include "virtual_board/virtual_board.h"

namespace {

// Runs `deviceSeconds` from power-on at a steady dose rate; `scenario`
// schedules whatever else happens.
template <typename Scenario>
void runFor(benchmark::State& state, double doseRate, uint64_t deviceSeconds, Scenario scenario)
{
    size_t logBytes = 0;
    std::string line;
    for (auto _ : state) {
        vb::reset();
        vb::recordEdges(false);
        vb::keepTransfers(false);
        vb::keepWire(false);
        vb::setPulseRate(doseRate * kCountsPerMicrosievertPerHour, 1);
        vb::onTransfer([&logBytes, &line](const vb::Transfer& t) {
            formatLogLine(t, line);
            logBytes += line.size();
        });
        scenario();
        vb::stopAt(vb::seconds(deviceSeconds));
        vb::run();
    }
    benchmark::DoNotOptimize(logBytes);
    state.counters["device_s/s"] =
        benchmark::Counter(double(deviceSeconds), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pulses"] = double(vb::pulsesEmitted());
}

void steadyRate(benchmark::State& state, double doseRate, uint64_t deviceSeconds)
{
    runFor(state, doseRate, deviceSeconds, [] {});
}

// A day of use at background level: a press every minute, walking the menu,
// muting, and switching the screen off and on, never long enough for standby.
void dayWithKeyPresses(benchmark::State& state)
{
    static const struct {
        vb::Key key;
        uint64_t ms;
    } presses[] = {
        {vb::Key::Menu, 300},  {vb::Key::Down, 200},   {vb::Key::Down, 1500}, {vb::Key::Up, 200},
        {vb::Key::Select, 300}, {vb::Key::Power, 300}, {vb::Key::Down, 300},  {vb::Key::Power, 300},
        {vb::Key::Power, 300},  {vb::Key::Up, 300},    {vb::Key::Select, 300}, {vb::Key::Menu, 900},
        {vb::Key::Power, 300},
    };
    constexpr uint64_t kDay = 86400;
    runFor(state, 0.12, kDay, [] {
        size_t n = 0;
        for (uint64_t t = 30; t < kDay; t += 60, n++) {
            const auto& p = presses[n % (sizeof presses / sizeof presses[0])];
            vb::at(vb::seconds(t), [key = p.key] { vb::setKey(key, true); });
            vb::at(vb::seconds(t) + vb::milliseconds(p.ms), [key = p.key] { vb::setKey(key, false); });
        }
    });
}

}  // namespace

// Device time per run: long enough that power-on is a small part of it.
BENCHMARK_CAPTURE(steadyRate, background_0_12uSv_h, 0.12, 3600)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(steadyRate, 5uSv_h, 5.0, 600)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(steadyRate, 50uSv_h, 50.0, 600)->UseRealTime()->Unit(benchmark::kMillisecond);
// Past the input's peak, and saturated: almost every pulse merges into a low
// line; at the top of the range, ten times as many of them.
BENCHMARK_CAPTURE(steadyRate, 1000uSv_h, 1000.0, 60)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(steadyRate, 10000uSv_h, 10000.0, 20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(steadyRate, 100000uSv_h, 100000.0, 10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(dayWithKeyPresses)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
