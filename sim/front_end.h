// The simulator's front ends put together from their options: the virtual
// display and what shows it (screenshots, window, the display's log), the
// beeper's sound, and the raw wire file, all listening to one DeviceStream.
#pragma once

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/device_stream.h"
#include "sim/display_feed.h"

namespace frontend {

// What the command line asked of the front ends, its files already opened.
struct FrontEndPlan {
    FILE* screenshot = nullptr;  // PNG at the end
    std::string screenshotPath;
    std::string screenshotsDir;  // one PNG per `every`
    DeviceTime every = 0;
    FILE* audio = nullptr;       // WAV of the beeper
    std::string audioPath;
    FILE* displayLog = nullptr;  // the display's answers
    bool window = false;
    int zoom = 2;
    double speed = 1;
    bool needsDisplay() const { return window || screenshot || !screenshotsDir.empty() || displayLog; }
    bool needsBeeper() const { return window || audio; }
};

class DisplayLogFile;
class LiveWindow;
class WavFile;

class FrontEnd {
public:
    // `wire`: where the raw link bytes go, or null. The plan's files are
    // closed by finish(). Throws std::runtime_error when the window cannot
    // be opened.
    FrontEnd(const FrontEndPlan& plan, DeviceControls& controls, double doseRate, FILE* wire);
    ~FrontEnd();

    DeviceStream& stream() { return stream_; }
    bool wantsLinkBytes() const { return wire_ || plan_.needsDisplay(); }
    bool wantsPins() const { return plan_.needsDisplay() || plan_.needsBeeper(); }
    // Ends every output at `t`; returns the first failure, or "".
    std::string finish(DeviceTime t);
    // Figures for --stats, one line each.
    std::vector<std::string> statsLines() const;

private:
    class WireFile;
    void screenshotFailed(const std::string& why);

    FrontEndPlan plan_;
    DeviceControls& controls_;
    DeviceStream stream_;
    std::unique_ptr<WireFile> wire_;
    std::unique_ptr<DisplayFeed> feed_;
    std::unique_ptr<DisplayLogFile> displayLog_;
    std::unique_ptr<WavFile> wav_;
    std::unique_ptr<LiveWindow> window_;
    std::string error_;
};

}  // namespace frontend
