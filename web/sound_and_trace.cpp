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

namespace {

// The trace lives in the page's memory: past this size it is cut (finished
// at the time reached), and the page says where. At background that is
// about an hour of device time, at 50 uSv/h about five minutes.
constexpr long kTraceMostBytes = 128L << 20;
// Samples the page has not taken yet, at most (ten seconds): the oldest go.
constexpr size_t kSoundMostSamples = 10 * kSampleRate;

// An in-memory file that an OutputFile writes to.
struct MemoryFile {
    char* bytes = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&bytes, &size);
    std::unique_ptr<OutputFile> out = std::make_unique<OutputFile>("--vcd", "", file);

    MemoryFile(const MemoryFile&) = delete;
    MemoryFile() = default;
    ~MemoryFile()
    {
        fclose(file);
        free(bytes);
    }
    // The bytes written so far (valid until the next write).
    const char* written()
    {
        fflush(file);
        return bytes;
    }
    size_t writtenSize()
    {
        fflush(file);
        return size;
    }
};

struct SoundAndTrace {
    MemoryFile traceFile;
    std::unique_ptr<VcdTrace> trace;
    bool traceOpen = true;
    long traceMostBytes = kTraceMostBytes;
    double traceCutMs = -1;
    std::string traceTail;  // what finishing the trace now would add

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
    // The charger as the scenario's default has it: not charging.
    outputs->trace = std::make_unique<VcdTrace>(*outputs->traceFile.out, allVcdWires(), false);
}

void dropSoundAndTrace()
{
    delete outputs;
    outputs = nullptr;
}

void pinChanged(const vb::Edge& e)
{
    if (outputs->traceOpen) outputs->trace->pinChanged(e);
    if (e.port == 'B' && e.pin == 3) {
        outputs->beeperHigh = e.level == 1;
        if (outputs->listening) outputs->sound.level(e.time, outputs->beeperHigh);
    }
}

void probed(vb::Cycles t, vb::Probe probe, bool level)
{
    if (outputs->traceOpen) outputs->trace->probed(t, probe, level);
}

void linkByte(vb::Cycles start, uint8_t byte)
{
    if (outputs->traceOpen) outputs->trace->linkByte(start, byte);
}

void timeReached(vb::Cycles t)
{
    if (outputs->listening) {
        outputs->sound.advance(t);
        outputs->sound.flush();
    }
    if (outputs->traceOpen && ftell(outputs->traceFile.file) > outputs->traceMostBytes) {
        outputs->trace->finish(t);
        outputs->traceOpen = false;
        outputs->traceCutMs = millisecondsOf(t);
    }
}

void runEnded(vb::Cycles t)
{
    timeReached(t);
    if (outputs->traceOpen) {
        outputs->trace->finish(t);
        outputs->traceOpen = false;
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

// The pin trace of the run so far, finished at the time reached, is the
// bytes written (orvane_trace_written, its size) and then a tail
// (orvane_trace_tail, after orvane_trace_finish_now): together the bytes
// orvane-sim --vcd writes for a run that ends at this time. The run goes on
// as it was. Each is valid until the run goes on.
EMSCRIPTEN_KEEPALIVE void orvane_trace_finish_now()
{
    if (!outputs) return;
    outputs->traceTail.clear();
    if (outputs->traceOpen) {
        MemoryFile tail;
        VcdTrace(*outputs->trace, *tail.out).finish(vb::now());
        outputs->traceTail.assign(tail.written(), tail.writtenSize());
    }
}
EMSCRIPTEN_KEEPALIVE const char* orvane_trace_written() { return outputs ? outputs->traceFile.written() : ""; }
EMSCRIPTEN_KEEPALIVE double orvane_trace_written_size() { return outputs ? double(outputs->traceFile.writtenSize()) : 0; }
EMSCRIPTEN_KEEPALIVE const char* orvane_trace_tail() { return outputs ? outputs->traceTail.data() : ""; }
EMSCRIPTEN_KEEPALIVE int orvane_trace_tail_size() { return outputs ? int(outputs->traceTail.size()) : 0; }
// Where the trace was cut for its size, in device milliseconds, or -1.
EMSCRIPTEN_KEEPALIVE double orvane_trace_cut_ms() { return outputs ? outputs->traceCutMs : -1; }
// The size past which this run's trace is cut (bytes; 128 MiB unless set).
EMSCRIPTEN_KEEPALIVE void orvane_set_trace_most_bytes(double bytes)
{
    if (outputs && bytes >= 0) outputs->traceMostBytes = long(std::min(bytes, double(kTraceMostBytes)));
}

}  // extern "C"
