// The simulator's front ends put together from their options: the virtual
// display and what shows it (screenshots, window, the display's log), the
// beeper's sound, and the raw wire file, all listening to one DeviceStream.
#pragma once

#include <stdio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/device/device_stream.h"
#include "sim/outputs/display_feed.h"
#include "sim/outputs/wav_file.h"
#include "sim/window/speed.h"

class OutputFile;

// What the command line asked of the front ends.
struct FrontEndPlan {
    std::string screenshotPath;  // PNG at the end
    std::string screenshotsDir;  // one PNG per `every`
    DeviceTime every = 0;
    int nameDigits = 6;          // of the seconds in a screenshot's name
    std::string audioPath;       // WAV of the beeper
    WavKind audioKind = WavKind::Wav;
    bool displayLog = false;     // the display's answers
    bool window = false;
    int zoom = 0;                // 0: the largest that fits the screen
    double speed = 1;
    bool paced = false;          // to the wall clock (a window always is)
    // Asked from outside to stop (a signal): a pause gives way to it.
    std::function<bool()> stopAsked;
    bool needsDisplay() const { return window || !screenshotPath.empty() || !screenshotsDir.empty() || displayLog; }
    bool needsBeeper() const { return window || !audioPath.empty(); }
};

// The plan's files, opened (the outputs' step that touches them).
struct FrontEndFiles {
    FILE* screenshot = nullptr;       // closed by the front end
    FILE* audio = nullptr;            // closed by the front end
    OutputFile* displayLog = nullptr;  // the caller's
    OutputFile* wire = nullptr;        // the caller's: where the raw link bytes go
};

class DisplayLogFile;
class LiveWindow;
class WavFile;

class FrontEnd {
public:
    // Opens the window, if asked for, and touches no file. Throws
    // std::runtime_error when the window cannot be opened.
    FrontEnd(const FrontEndPlan& plan, DeviceControls& controls);
    ~FrontEnd();
    // Starts writing the files. Throws std::runtime_error when one cannot
    // be written.
    void open(const FrontEndFiles& files);

    DeviceStream& stream() { return stream_; }
    bool wantsLinkBytes() const { return wire_ || plan_.needsDisplay(); }
    bool wantsPins() const { return plan_.needsDisplay() || plan_.needsBeeper(); }
    // The first output that failed so far ("" if none): the run should stop.
    std::string problem() const;
    // Ends every output at `t`; returns the first failure, or "".
    std::string finish(DeviceTime t);
    // The window's display is gone: the window is left alone from now on
    // (any call into it would fail again), and finish() ends the rest.
    void abandonWindow();
    // Figures for --stats, one line each.
    std::vector<std::string> statsLines() const;
    // Called as device time goes (after the stream has heard of `t`): a
    // paced run sleeps here until the wall clock reaches `t`.
    void pace(DeviceTime t);
    // A debugger holds the chip (true) or lets it go (false): the window
    // says so at once, and the pacing goes on from where time stood,
    // without catching up.
    void setHalted(bool halted);
    // While the chip is held for long, call this every few tens of ms: the
    // window answers its keys and closing, and redraws.
    void serveWindow();

private:
    class WireFile;
    void screenshotFailed(const std::string& why);

    FrontEndPlan plan_;
    DeviceControls& controls_;
    DeviceStream stream_;
    FILE* screenshot_ = nullptr;
    std::unique_ptr<WireFile> wire_;
    std::unique_ptr<DisplayFeed> feed_;
    std::unique_ptr<DisplayLogFile> displayLog_;
    std::unique_ptr<WavFile> wav_;
    Pacer pacer_;
    std::unique_ptr<LiveWindow> window_;
    bool windowInStream_ = false;
    std::string error_;
};
