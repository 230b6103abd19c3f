/*
 * Collects the --stats and --large-outputs flags and copies them into the Scenario when check
 * runs, so their values count only from then on; callers hold the group through the OptionRoom
 * interface that runOptions returns.
 */
#include "sim/run/run_options.h"

namespace {

class RunOptions : public OptionRoom {
public:
    const char* heading() const override { return "The run"; }

    void declare(OptionTable& t) override
    {
        t.flag("--stats", stats_, "print device time, wall time, cycles and pulses to standard error");
        t.flag("--large-outputs", largeOutputs_, "write outputs estimated above 10 GB each (refused without it)");
    }

    void check(Scenario& s) const override
    {
        s.stats = stats_;
        s.largeOutputs = largeOutputs_;
    }

private:
    bool stats_ = false;
    bool largeOutputs_ = false;
};

}  // namespace

std::unique_ptr<OptionRoom> runOptions()
{
    return std::make_unique<RunOptions>();
}
