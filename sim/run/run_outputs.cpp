/*
 * Turns a checked Scenario into the lists of files the run writes and reads, finds an output again
 * by its option name, and ends the outputs together. An empty path in the Scenario means the
 * output was not asked for. While the run goes on, problem() looks for a loss; finish() closes the
 * files and reports the first one.
 */
#include "sim/run/run_outputs.h"

#include <algorithm>

#include "sim/scenario/input_ranges.h"

std::vector<Output> outputsOf(const Scenario& s)
{
    std::vector<Output> outputs;
    for (auto [option, path] : {std::pair{"--log", &s.logPath}, {"--wire", &s.wirePath},
                                {"--screenshot", &s.screenshotPath}, {"--audio", &s.audioPath},
                                {"--display-log", &s.displayLogPath}, {"--vcd", &s.vcdPath},
                                {"--vcd-gtkw", &s.vcdSavePath}, {"--coverage", &s.coveragePath}}) {
        if (!path->empty()) {
            Output out;
            out.option = option;
            out.path = *path;
            // A WAV header holds sizes known only once the sound has ended, so its file must allow
            // going back to the start.
            out.needsSeek = out.option == "--audio";
            outputs.push_back(out);
        }
    }
    return outputs;
}

std::vector<Input> inputsOf(const Scenario& s)
{
    std::vector<Input> inputs;
    if (s.events) {
        inputs.push_back({"--events", s.events->path()});
    }
    if (!s.pulsesPath.empty()) {
        inputs.push_back({"--pulses", s.pulsesPath});
    }
    if (!s.imagePath.empty()) {
        inputs.push_back({"--image", s.imagePath});
    }
    return inputs;
}

FILE* fileOf(const std::vector<Output>& outputs, const std::string& option)
{
    for (const Output& out : outputs) {
        if (out.option == option) return out.file;
    }
    return nullptr;
}

std::unique_ptr<OutputFile> outputFileOf(const std::vector<Output>& outputs, const std::string& option)
{
    for (const Output& out : outputs) {
        if (out.option == option) return std::make_unique<OutputFile>(out.option, out.path, out.file);
    }
    return nullptr;
}

int screenshotNameDigits(const Scenario& s)
{
    // With stopAt at 1234567 s the loop divides six times and gives 7 digits; at 3600 s it gives
    // 4, raised to 6.
    uint64_t last = s.stopAt != vb::kNever ? s.stopAt / vb::kCoreHz : kMaxDays * 86400;
    int digits = 1;
    for (uint64_t n = last; n >= 10; n /= 10) digits++;
    return std::max(6, digits);
}

std::string RunOutputs::problem() const
{
    for (const OutputFile* f : {log.get(), wire.get(), displayLog.get(), vcd.get(), vcdSave.get(), coverage.get()}) {
        if (f && !f->ok()) return f->problem();
    }
    return front ? front->problem() : "";
}

std::string RunOutputs::finish(vb::Cycles t)
{
    std::string first = front->finish(t);
    if (trace) {
        trace->finish(t);
    }
    for (OutputFile* f : {wire.get(), displayLog.get(), log.get(), vcd.get(), vcdSave.get(), coverage.get()}) {
        // A loss does not stop the loop: the remaining files are still closed, and the earliest
        // message is kept.
        std::string lost = f ? f->close() : "";
        if (first.empty()) first = lost;
    }
    return first;
}
