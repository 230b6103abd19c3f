/*
 * Declares the window and speed options, then checks them against each other and writes them into
 * the scenario. Parsing the table only stores the text given; numbers are read and ranges tested
 * in check, where it is also known whether the run is paced. An option used where it has no effect
 * is refused with a ParseError rather than ignored.
 */
#include "sim/window/window_options.h"

#include "sim/scenario/durations.h"
#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"

namespace {

class WindowOptions : public OptionRoom {
public:
    const char* heading() const override { return "The live window"; }

    void declare(OptionTable& t) override
    {
        t.flag("--window", window_, "show the screen live in a window, with the keys and the beeper's sound");
        t.add("--zoom", zoom_, "window pixels per screen pixel, 1 to 8 (default: the largest that fits the screen)");
        t.add("--speed", speed_, "device seconds per wall second of a paced run, 0.01 to 1000 (default 1)");
    }

    // After the scenario's room: a paced run is one without a length.
    void check(Scenario& s) const override
    {
        s.window = window_;
        // Without the option s.zoom is left as it was.
        if (zoom_.given) {
            if (!window_) {
                throw ParseError("--zoom: only with --window");
            }
            s.zoom = static_cast<int>(parseUnsigned(zoom_.text, 8, "--zoom"));
            // A zoom of 0 would pass as an unsigned number, so the lower end is tested here.
            if (s.zoom < 1) {
                throw ParseError("--zoom: " + quoted(zoom_.text) + " is outside 1 to 8");
            }
        }
        if (speed_.given) {
            // Reads s.realTime, so it must be settled before this check runs.
            if (!window_ && !s.realTime) {
                throw ParseError("--speed: only for a paced run (--window, or neither --for nor --cycles)");
            }
            s.speed = parseNumber(speed_.text, 1000, "device seconds per second", "--speed");
            if (s.speed < 0.01) {
                throw ParseError("--speed: " + quoted(speed_.text) + " is outside 0.01 to 1000");
            }
        }
    }

private:
    bool window_ = false;
    Given zoom_, speed_;
};

}  // namespace

std::unique_ptr<OptionRoom> windowOptions()
{
    return std::make_unique<WindowOptions>();
}
