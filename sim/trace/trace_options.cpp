/*
 * Registers the pin trace's three options, refuses combinations that cannot work, and hands the
 * scenario two paths and a list of wires. check reads the fields that declare gave to the table,
 * so it has to come after both declaring and parsing.
 */
#include "sim/trace/trace_options.h"

#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"
#include "sim/scenario/vcd_pins.h"

namespace {

class TraceOptions : public OptionRoom {
public:
    const char* heading() const override { return "The pin trace"; }

    void declare(OptionTable& t) override
    {
        t.add("--vcd", vcd_, "Value Change Dump of the board's pins as they change, - for standard output");
        t.add("--vcd-pins", vcdPins_, "the pins of --vcd, comma-separated (default all: " + vcdWireNames() + ")");
        t.add("--vcd-gtkw", save_, "a GTKWave save file for --vcd: gtkwave FILE opens the trace with its wires shown");
    }

    void check(Scenario& s) const override
    {
        if (vcdPins_.given && !vcd_.given) {
            throw ParseError("--vcd-pins: only with --vcd");
        }
        // With "-" the trace goes to standard output, so the save file would have no file name to
        // point at; that case is refused like a missing --vcd.
        if (save_.given && (!vcd_.given || vcd_.text == "-")) {
            throw ParseError("--vcd-gtkw: only with --vcd to a file (the save file names the trace's file)");
        }
        // GTKWave reads the trace's name between double quotes, to the line's end.
        if (save_.given && vcd_.text.find_first_of("\"\n\r") != std::string::npos) {
            throw ParseError("--vcd-gtkw: a save file cannot name the trace " + quoted(vcd_.text) +
                             " (a double quote or a line break in its name)");
        }
        s.vcdPath = vcd_.text;
        s.vcdSavePath = save_.text;
        // Filled even when --vcd is absent, so a non-empty list does not mean that a trace was
        // asked for.
        s.vcdWires = vcdPins_.given ? parseVcdPins(vcdPins_.text) : allVcdWires();
    }

private:
    Given vcd_, vcdPins_, save_;
};

}  // namespace

std::unique_ptr<OptionRoom> traceOptions()
{
    return std::make_unique<TraceOptions>();
}
