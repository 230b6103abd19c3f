/*
 * Builds the requested outputs, joins them to one stream and gathers their failures. The
 * constructor makes the display feed and the window; open() then attaches the listeners, and
 * finish() ends them through the stream. The first screenshot failure is kept in error_ and stops
 * the run, while an audio failure stays in wav_ until problem() or finish() looks.
 */
#include "sim/run/front_end.h"

#include <stdexcept>

#include "sim/outputs/display_log_file.h"
#include "sim/outputs/outputs.h"
#include "sim/outputs/png_file.h"
#include "sim/outputs/wav_file.h"
#include "sim/window/live_window.h"

// Passes each link byte on unchanged and ignores its time; the file is borrowed, so it must
// outlive this listener.
class FrontEnd::WireFile : public DeviceListener {
public:
    explicit WireFile(OutputFile& f) : f_(f) {}
    void linkByte(DeviceTime, uint8_t byte) override { f_.put(byte); }

private:
    OutputFile& f_;
};

FrontEnd::FrontEnd(const FrontEndPlan& plan, DeviceControls& controls)
    : plan_(plan), controls_(controls), pacer_(plan.speed)
{
    // The feed comes first because the window is built on it; a plan with a window always needs
    // the display.
    if (plan_.needsDisplay()) {
        feed_ = std::make_unique<DisplayFeed>();
    }
    if (plan_.window) {
        window_ = std::make_unique<LiveWindow>(*feed_, controls_, plan_.zoom, pacer_, plan_.stopAsked);
    }
}

void FrontEnd::pace(DeviceTime t)
{
    if (plan_.paced) {
        pacer_.wait(t);
    }
}

void FrontEnd::setHalted(bool halted)
{
    // Until open() has added the window to the stream, halts are not passed on to it.
    if (window_ && windowInStream_) {
        window_->setHalted(halted);
    }
    if (!halted) {
        pacer_.restart();
    }
}

void FrontEnd::serveWindow()
{
    if (window_ && windowInStream_) {
        window_->serve();
    }
}

void FrontEnd::open(const FrontEndFiles& files)
{
    screenshot_ = files.screenshot;
    if (files.wire) {
        wire_ = std::make_unique<WireFile>(*files.wire);
        stream_.add(wire_.get());
    }
    if (feed_) {
        stream_.add(feed_.get());
        if (files.displayLog) {
            displayLog_ = std::make_unique<DisplayLogFile>(*files.displayLog, feed_->display());
        }
        if (!plan_.screenshotsDir.empty()) {
            feed_->every(plan_.every, [this](DeviceTime t, vd::Display& d) {
                if (!error_.empty()) {
                    return;  // the run is stopping: one failure is enough
                }
                // Dividing by the time units in a millisecond passes whole milliseconds to
                // screenshotName.
                std::string path =
                    plan_.screenshotsDir + "/" + screenshotName(t / (kTimeUnitsPerSecond / 1000), plan_.nameDigits);
                try {
                    replaceWithPng(path, d.screen());
                } catch (const std::runtime_error& e) {
                    screenshotFailed(std::string("--screenshots: ") + e.what());
                }
            });
        }
        if (screenshot_) {
            feed_->atEnd([this](DeviceTime, vd::Display& d) {
                FILE* f = screenshot_;
                screenshot_ = nullptr;  // writePng closes it, whatever happens
                try {
                    writePng(f, plan_.screenshotPath, d.screen());
                } catch (const std::runtime_error& e) {
                    screenshotFailed(std::string("--screenshot: ") + e.what());
                }
            });
        }
    }
    if (files.audio) {
        wav_ = std::make_unique<WavFile>(files.audio, plan_.audioPath, plan_.audioKind);
        stream_.add(wav_.get());
    }
    if (window_) {
        stream_.add(window_.get());
        windowInStream_ = true;
    }
}

// Defined here, where the types that the header only declares are complete, as unique_ptr needs to
// delete them.
FrontEnd::~FrontEnd() = default;

void FrontEnd::screenshotFailed(const std::string& why)
{
    // Later failures are dropped, so the report names the first and the stop is requested once.
    if (error_.empty()) {
        error_ = why;
        controls_.stop();
    }
}

std::string FrontEnd::problem() const
{
    if (!error_.empty()) {
        return error_;
    }
    if (wav_ && !wav_->ok()) {
        return "--audio: " + wav_->error();
    }
    return "";
}

void FrontEnd::abandonWindow()
{
    if (window_) {
        // Leaving the stream first keeps later events away from the window. After the release
        // window_ is null, so the other methods here skip it.
        if (windowInStream_) {
            stream_.remove(window_.get());
        }
        // Its display connection is gone: closing it would only fail again.
        (void)window_.release();
    }
}

std::string FrontEnd::finish(DeviceTime t)
{
    // This gives the final screenshot and the WAV their end, so failures are collected only
    // afterwards. A screenshot error already recorded wins over an audio one.
    stream_.runEnded(t);
    if (wav_ && !wav_->ok() && error_.empty()) {
        error_ = "--audio: " + wav_->error();
    }
    if (screenshot_) {
        fclose(screenshot_);  // not written: the run failed before its end
        screenshot_ = nullptr;
    }
    return error_;
}

std::vector<std::string> FrontEnd::statsLines() const
{
    return window_ ? window_->statsLines() : std::vector<std::string>{};
}
