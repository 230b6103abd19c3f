#include "sim/trace/trace_options.h"

#include "sim/scenario/parse_error.h"
#include "sim/scenario/vcd_pins.h"

namespace {

class TraceOptions : public OptionRoom {
public:
    const char* heading() const override { return "The pin trace"; }

    void declare(OptionTable& t) override
    {
        t.add("--vcd", vcd_, "Value Change Dump of the board's pins as they change, - for standard output");
        t.add("--vcd-pins", vcdPins_, "the pins of --vcd, comma-separated (default all: " + vcdWireNames() + ")");
    }

    void check(Scenario& s) const override
    {
        if (vcdPins_.given && !vcd_.given) {
            throw ParseError("--vcd-pins: only with --vcd");
        }
        s.vcdPath = vcd_.text;
        s.vcdWires = vcdPins_.given ? parseVcdPins(vcdPins_.text) : allVcdWires();
    }

private:
    Given vcd_, vcdPins_;
};

}  // namespace

std::unique_ptr<OptionRoom> traceOptions()
{
    return std::make_unique<TraceOptions>();
}
