/*
 * Declares the command line options for the run's output files and carries their values into the
 * Scenario. declare binds each option to a `Given` member; check then settles the defaults,
 * refuses combinations that cannot work and fills in the paths. No output file is opened here:
 * only the screenshot directory is looked at.
 */
#include "sim/outputs/output_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include "sim/scenario/durations.h"
#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"

namespace {

class OutputOptions : public OptionRoom {
public:
    const char* heading() const override { return "Outputs"; }

    void declare(OptionTable& t) override
    {
        t.add("--log", log_, "display log file, - for standard output (default, but none with --window)");
        t.add("--wire", wire_, "file for the raw bytes on the display link");
        t.add("--display-log", displayLog_, "file of the display's answers and what it lost, - for standard output");
        t.add("--screenshot", screenshot_, "PNG file of the screen at the end of the run");
        t.add("--screenshots", screenshots_, "directory for one PNG of the screen per --every of device time");
        t.add("--every", every_, "interval of --screenshots, 1ms to 1000000d, with unit ms, s, m, h or d");
        t.add("--audio", audio_, "WAV file of the beeper pin, 44.1 kHz");
    }

    // After the window's room: a window takes the log's default place.
    void check(Scenario& s) const override
    {
        // Without --log this is the "-" that log_ starts with. The two tests below drop only that
        // default; a --log that was given stays, even beside a window.
        s.logPath = log_.text;
        if (!log_.given && displayLog_.given && displayLog_.text == "-") {
            // The display's log takes standard output, the default place of
            // this one, which was not asked for: no log then.
            s.logPath.clear();
        }
        if (!log_.given && s.window) {
            // The window shows the screen: its log would only flood the terminal.
            s.logPath.clear();
        }
        s.wirePath = wire_.text;
        s.displayLogPath = displayLog_.text;
        // The address tells which of the two options is at fault, for the message.
        for (const Given* file : {&screenshot_, &audio_}) {
            if (file->given && file->text == "-") {
                throw ParseError(std::string(file == &audio_ ? "--audio" : "--screenshot") +
                                 ": needs a file, not standard output");
            }
        }
        s.screenshotPath = screenshot_.text;
        s.audioPath = audio_.text;
        checkScreenshots(s);
    }

private:
    void checkScreenshots(Scenario& s) const
    {
        // Either option alone is refused: a directory needs an interval and an interval needs a
        // directory.
        if (screenshots_.given != every_.given) {
            throw ParseError("--screenshots and --every: give both or neither");
        }
        if (!screenshots_.given) {
            return;
        }
        struct stat st;
        // stat follows links, so a link to a directory will do.
        if (stat(screenshots_.text.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            throw ParseError("--screenshots: " + quoted(screenshots_.text, 200) + " is not a directory");
        }
        if (access(screenshots_.text.c_str(), W_OK) != 0) {
            throw ParseError("--screenshots: cannot write into " + quoted(screenshots_.text, 200));
        }
        // Set only after the directory has passed. Without --screenshots it is left alone, and
        // checkOutputSizes takes an empty one to mean no screenshots.
        s.screenshotsDir = screenshots_.text;
        s.screenshotEvery = parseDuration(every_.text, "ms,s,m,h,d", "--every");
        // This also keeps the interval from being 0, by which checkOutputSizes divides.
        if (s.screenshotEvery < vb::milliseconds(1)) {
            throw ParseError("--every: " + quoted(every_.text) + " is shorter than 1ms");
        }
    }

    // Only the log has a default text.
    Given log_{"-"}, wire_, displayLog_, screenshot_, screenshots_, every_, audio_;
};

}  // namespace

std::unique_ptr<OptionRoom> outputOptions()
{
    return std::make_unique<OutputOptions>();
}
