/*
 * Adds the emulated chip's command-line options: declare gives each option its field and help
 * text, and check later reads those fields, refuses bad values and combinations with a ParseError
 * and copies the rest into the Scenario. An option that was not given leaves its part of the
 * Scenario untouched. Coverage and the debugger need an image; the crystal setting is accepted
 * without one.
 */
#include "sim/scenario/image_options.h"

#include <unistd.h>

#include "sim/scenario/durations.h"
#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"

namespace {

// ok, missing, or late:N with N from 1 up: the polls that find it not ready.
emu::Crystal parseCrystal(const std::string& text, const std::string& what)
{
    emu::Crystal c;
    if (text == "ok") {
        // A default-constructed Crystal stands for ok.
        return c;
    }
    if (text == "missing") {
        c.kind = emu::CrystalKind::Missing;
        return c;
    }
    const std::string late = "late:";
    if (text.rfind(late, 0) == 0) {
        uint64_t polls = 0;
        try {
            polls = parseUnsigned(text.substr(late.size()), UINT32_MAX, what);
        } catch (const ParseError&) {
            // An empty, non-numeric or too large N becomes 0, which is refused anyway, so late:,
            // late:x and late:0 get the same message.
            polls = 0;
        }
        if (polls == 0) {
            throw ParseError(what + ": " + quoted(text) + " needs a whole number of polls from 1 to 4294967295");
        }
        c.kind = emu::CrystalKind::Late;
        // The cast loses nothing, since parseUnsigned was bounded by UINT32_MAX.
        c.polls = static_cast<uint32_t>(polls);
        return c;
    }
    throw ParseError(what + ": " + quoted(text) + " is not a crystal (ok, missing or late:N)");
}

class ImageOptions : public OptionRoom {
public:
    const char* heading() const override { return "The emulated chip"; }

    void declare(OptionTable& t) override
    {
        t.add("--image", image_,
              "run this chip image (orvane.elf) on the emulated STM32L151 instead of the virtual board");
        t.add("--gdb", gdb_,
              "with --image: wait for GDB on [HOST:]PORT (loopback unless a host is given) before the first "
              "instruction");
        t.add("--coverage", coverage_,
              "with --image: lcov tracefile of the image's source lines that ran, - for standard output");
        t.add("--crystal", crystal_,
              "the 8 MHz crystal: ok, missing, or late:N (ready only after N polls, N from 1; default ok)");
    }

    void check(Scenario& s) const override
    {
        if (image_.given) {
            // Tested here so that an unreadable image is refused while the options are being
            // checked.
            if (access(image_.text.c_str(), R_OK) != 0) {
                throw ParseError("--image: cannot read " + quoted(image_.text, 200));
            }
            s.imagePath = image_.text;
        }
        if (coverage_.given) {
            if (!image_.given) {
                throw ParseError("--coverage: only with --image (it counts the chip image's instructions)");
            }
            s.coveragePath = coverage_.text;
        }
        if (crystal_.given) {
            s.crystal = parseCrystal(crystal_.text, "--crystal");
        }
        if (gdb_.given) {
            if (!image_.given) {
                throw ParseError("--gdb: only with --image (the debugger attaches to the emulated chip)");
            }
            try {
                s.gdb = gdb::parseListenAddress(gdb_.text);
            } catch (const std::invalid_argument& e) {
                // Turned into a ParseError so that a bad address is reported like the other option
                // errors, with the option's name in front.
                throw ParseError("--gdb: " + printable(e.what(), 200));
            }
        }
    }

private:
    // Handed to the table in declare and read in check, so they must be filled in between.
    Given image_, gdb_, crystal_, coverage_;
};

}  // namespace

std::unique_ptr<OptionRoom> imageOptions()
{
    return std::make_unique<ImageOptions>();
}
