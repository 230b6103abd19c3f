#include "web/sound_and_trace.h"

#include <emscripten.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sim/outputs/beeper_sound.h"
#include "sim/outputs/outputs.h"
#include "sim/scenario/vcd_pins.h"
#include "sim/trace/vcd_trace.h"
#include "virtual_board/virtual_board.h"

namespace {

// What the trace is made from is kept in the page's memory as it comes
// (each pin change, probe and link byte, 16 bytes each), and written out
// by VcdTrace only when the page asks for the trace: writing it as the run
// goes would slow a fast run several times over. Past this size the
// record is cut at the time reached, and the page says where: at
// background that is about 50 minutes of device time (a trace of some
// 130 MB), at 50 uSv/h about a minute (30 MB).
constexpr size_t kTraceMostBytes = 32u << 20;
// Samples the page has not taken yet, at most (ten seconds): the oldest go.
constexpr size_t kSoundMostSamples = 10 * kSampleRate;

// An in-memory file that an OutputFile writes to.
struct MemoryFile {
    char* bytes = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&bytes, &size);
    OutputFile out{"--vcd", "", file};

    MemoryFile() = default;
    MemoryFile(const MemoryFile&) = delete;
    ~MemoryFile()
    {
        fclose(file);
        free(bytes);
    }
};

// One call the trace hears, kept to be heard again.
struct TraceEvent {
    enum Kind : uint8_t { Pin, Probe, LinkByte };
    vb::Cycles time;
    Kind kind;
    uint8_t a;     // the port, the probe or the byte
    uint8_t b;     // the pin
    int8_t level;  // the pin's level or the probe's
};
static_assert(sizeof(TraceEvent) == 16, "16 bytes an event, as kTraceMostBytes counts them");

struct SoundAndTrace {
    std::vector<TraceEvent> traceEvents;
    bool tracing = true;
    size_t traceMostEvents = kTraceMostBytes / sizeof(TraceEvent);
    double traceCutMs = -1;
    vb::Cycles traceEnd = 0;  // the cut, or the run's end, once there is one
    std::string trace;        // the last one written

    std::vector<float> samples;  // made, not yet taken by the page
    uint64_t firstSample = 0;    // the number of samples[0]
    uint64_t nextSample = 0;     // the number of the next one the sound hands
    BeeperSound sound{[this](const float* s, size_t n) { keep(s, n); }};
    bool listening = false;
    bool beeperHigh = false;

    void keep(const float* s, size_t n)
    {
        if (!listening) return;
        if (samples.empty()) firstSample = nextSample;
        nextSample += n;
        samples.insert(samples.end(), s, s + n);
        if (samples.size() > kSoundMostSamples) {
            size_t drop = samples.size() - kSoundMostSamples;
            samples.erase(samples.begin(), samples.begin() + long(drop));
            firstSample += drop;
        }
    }

    void record(const TraceEvent& e)
    {
        if (tracing) traceEvents.push_back(e);
    }

    // The trace of the events kept, finished at `end`: what orvane-sim
    // --vcd writes, since VcdTrace hears the same calls in the same order.
    void writeTrace(vb::Cycles end)
    {
        MemoryFile file;
        {
            // The charger as the scenario's default has it: not charging.
            VcdTrace vcd(file.out, allVcdWires(), false);
            for (const TraceEvent& e : traceEvents) {
                switch (e.kind) {
                case TraceEvent::Pin:
                    vcd.pinChanged(vb::Edge{e.time, char(e.a), e.b, e.level});
                    break;
                case TraceEvent::Probe:
                    vcd.probed(e.time, vb::Probe(e.a), e.level != 0);
                    break;
                case TraceEvent::LinkByte:
                    vcd.linkByte(e.time, e.a);
                    break;
                }
            }
            vcd.finish(end);
        }
        fflush(file.file);
        trace.assign(file.bytes, file.size);
    }
};

SoundAndTrace* outputs = nullptr;

double millisecondsOf(vb::Cycles t)
{
    return double(t) / double(vb::kCoreHz / 1000);
}

}  // namespace

namespace web {

void startSoundAndTrace()
{
    delete outputs;
    outputs = new SoundAndTrace;
}

void dropSoundAndTrace()
{
    delete outputs;
    outputs = nullptr;
}

void pinChanged(const vb::Edge& e)
{
    outputs->record({e.time, TraceEvent::Pin, uint8_t(e.port), e.pin, e.level});
    if (vb::isBeeper(e)) {
        outputs->beeperHigh = e.level == 1;
        if (outputs->listening) outputs->sound.level(e.time, outputs->beeperHigh);
    }
}

void probed(vb::Cycles t, vb::Probe probe, bool level)
{
    outputs->record({t, TraceEvent::Probe, uint8_t(probe), 0, int8_t(level)});
}

void linkByte(vb::Cycles start, uint8_t byte)
{
    outputs->record({start, TraceEvent::LinkByte, byte, 0, 0});
}

void timeReached(vb::Cycles t)
{
    if (outputs->listening) {
        outputs->sound.advance(t);
        outputs->sound.flush();
    }
    if (outputs->tracing && outputs->traceEvents.size() > outputs->traceMostEvents) {
        outputs->tracing = false;
        outputs->traceEnd = t;
        outputs->traceCutMs = millisecondsOf(t);
    }
}

void runEnded(vb::Cycles t)
{
    timeReached(t);
    if (outputs->tracing) {
        outputs->tracing = false;
        outputs->traceEnd = t;
    }
}

}  // namespace web

extern "C" {

// Makes the beeper's samples from the current time on (1), or stops (0) and
// drops those not taken.
EMSCRIPTEN_KEEPALIVE void orvane_listen(int on)
{
    if (!outputs) return;
    if (on && !outputs->listening) {
        outputs->sound.restartAt(vb::now(), outputs->beeperHigh);
        outputs->nextSample = outputs->sound.nextSample();
    }
    outputs->listening = on != 0;
    if (!on) outputs->samples.clear();
}

// The samples made and not yet taken (44.1 kHz, the pin's mean level, half
// of full scale while high), the number of the first since time 0, and
// their release once the page has taken them.
EMSCRIPTEN_KEEPALIVE const float* orvane_sound_samples() { return outputs ? outputs->samples.data() : nullptr; }
EMSCRIPTEN_KEEPALIVE int orvane_sound_count() { return outputs ? int(outputs->samples.size()) : 0; }
EMSCRIPTEN_KEEPALIVE double orvane_sound_first() { return outputs ? double(outputs->firstSample) : 0; }
EMSCRIPTEN_KEEPALIVE void orvane_sound_taken()
{
    if (outputs) outputs->samples.clear();
}

// The pin trace of the run so far, finished at the time reached (or at the
// cut, or the run's end): the bytes orvane-sim --vcd writes for a run that
// ends then. The run goes on as it was. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* orvane_trace()
{
    if (!outputs) return "";
    outputs->writeTrace(outputs->tracing ? vb::now() : outputs->traceEnd);
    return outputs->trace.data();
}
EMSCRIPTEN_KEEPALIVE double orvane_trace_size() { return outputs ? double(outputs->trace.size()) : 0; }
// Once the page has its copy: the memory back.
EMSCRIPTEN_KEEPALIVE void orvane_trace_release()
{
    if (outputs) std::string().swap(outputs->trace);
}
// Where the trace was cut for its size, in device milliseconds, or -1.
EMSCRIPTEN_KEEPALIVE double orvane_trace_cut_ms() { return outputs ? outputs->traceCutMs : -1; }
// The size past which this run's record of the trace is cut (bytes, at most
// the 32 MiB it has unless set).
EMSCRIPTEN_KEEPALIVE void orvane_set_trace_most_bytes(double bytes)
{
    if (outputs && bytes >= 0) {
        outputs->traceMostEvents = size_t(std::min(bytes, double(kTraceMostBytes))) / sizeof(TraceEvent);
    }
}

}  // extern "C"
