/*
 * Builds the outputs a plan asks for and hangs them on one device stream, which then feeds them
 * during the run. The display feed comes first, because the display log, the screenshots and the
 * window all draw on it. Failures during the run are kept in one error text, where the first one
 * stays. finish() must be called at the end: it ends the stream, closes the log and returns that
 * text.
 */
#include "sim/front_end.h"

#include <stdexcept>

#include "sim/display_log_file.h"
#include "sim/live_window.h"
#include "sim/png_file.h"
#include "sim/wav_file.h"

namespace frontend {

class FrontEnd::WireFile : public DeviceListener {
public:
    explicit WireFile(FILE* f) : f_(f) {}
    void linkByte(DeviceTime, uint8_t byte) override { fputc(byte, f_); }

private:
    FILE* f_;
};

namespace {

// "000060.000s.png": device seconds, sorting in time order.
std::string screenshotName(DeviceTime t)
{
    // Cut to whole milliseconds: 61.5 seconds gives "000061.500s.png". The names sort by time up
    // to 999999 seconds, where the six digits run out.
    uint64_t ms = t / (kTimeUnitsPerSecond / 1000);
    char name[40];
    snprintf(name, sizeof name, "%06llu.%03llus.png", (unsigned long long)(ms / 1000), (unsigned long long)(ms % 1000));
    return name;
}

}  // namespace

FrontEnd::FrontEnd(const FrontEndPlan& plan, DeviceControls& controls, double doseRate, FILE* wire)
    : plan_(plan), controls_(controls)
{
    if (wire) {
        wire_ = std::make_unique<WireFile>(wire);
        stream_.add(wire_.get());
    }
    if (plan_.needsDisplay()) {
        feed_ = std::make_unique<DisplayFeed>();
        stream_.add(feed_.get());
        if (plan_.displayLog) {
            displayLog_ = std::make_unique<DisplayLogFile>(plan_.displayLog, feed_->display());
        }
        if (!plan_.screenshotsDir.empty()) {
            feed_->every(plan_.every, [this](DeviceTime t, vd::Display& d) {
                std::string path = plan_.screenshotsDir + "/" + screenshotName(t);
                try {
                    writePng(path, d.screen());
                } catch (const std::runtime_error& e) {
                    screenshotFailed(std::string("--screenshots: ") + e.what());
                }
            });
        }
        if (plan_.screenshot) {
            feed_->atEnd([this](DeviceTime, vd::Display& d) {
                try {
                    writePng(plan_.screenshot, plan_.screenshotPath, d.screen());
                    // Tells finish() that no screenshot file is left to close.
                    plan_.screenshot = nullptr;
                } catch (const std::runtime_error& e) {
                    screenshotFailed(std::string("--screenshot: ") + e.what());
                }
            });
        }
    }
    if (plan_.audio) {
        wav_ = std::make_unique<WavFile>(plan_.audio, plan_.audioPath);
        stream_.add(wav_.get());
    }
    if (plan_.window) {
        // The feed exists here, since needsDisplay() is true whenever a window is asked for.
        window_ = std::make_unique<LiveWindow>(*feed_, controls_, plan_.zoom, plan_.speed, doseRate);
        stream_.add(window_.get());
    }
}

// Defined here, where the classes behind the unique_ptr members are complete; the header only
// declares them.
FrontEnd::~FrontEnd() = default;

void FrontEnd::screenshotFailed(const std::string& why)
{
    // Later failures mostly follow from the first, so that one is kept and the run is stopped
    // once.
    if (error_.empty()) {
        error_ = why;
        controls_.stop();
    }
}

std::string FrontEnd::finish(DeviceTime t)
{
    // Comes before the files are looked at, because ending the stream is what lets the outputs
    // write their last data.
    stream_.runEnded(t);
    if (wav_ && !wav_->ok() && error_.empty()) {
        error_ = "--audio: " + wav_->error();
    }
    if (plan_.displayLog) {
        bool ok = fflush(plan_.displayLog) == 0;
        if (plan_.displayLog != stdout) {
            // fclose() stands first so that it runs even after a failed flush. stdout is only
            // flushed, as others may still write to it.
            ok = fclose(plan_.displayLog) == 0 && ok;
        }
        plan_.displayLog = nullptr;
        if (!ok && error_.empty()) {
            error_ = "--display-log: cannot write the file";
        }
    }
    if (plan_.screenshot) {
        fclose(plan_.screenshot);  // not written: the run failed before its end
        plan_.screenshot = nullptr;
    }
    return error_;
}

std::vector<std::string> FrontEnd::statsLines() const
{
    return window_ ? window_->statsLines() : std::vector<std::string>{};
}

}  // namespace frontend
