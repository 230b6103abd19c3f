#include "sim/saturation.h"

#include <math.h>

#include "virtual_board/costs.h"

double fractionCounted(double rate, vb::Cycles width)
{
    // From the falling edge to the handler's reading of the pin, and to the
    // end of its run: entry, the pending-bit test, the pin read, the click's
    // busy-wait, the clearing of the pending bit, exit.
    constexpr double kToPinRead = vb::kInterruptEntryCycles + 2 * vb::kBoardOpCycles;
    constexpr double kHandler = vb::kInterruptEntryCycles + 3 * vb::kBoardOpCycles + 20 * vb::kDelayIterationCycles +
                                vb::kInterruptExitCycles;
    double w = double(width) / double(vb::kCoreHz);
    if (double(width) <= kToPinRead) {
        return rate > 0 ? 0 : 1;
    }
    // A pulse starts a new low only when none came in the width before it.
    double edges = exp(-rate * w);
    double hidden = std::max(0.0, (kHandler - double(width)) / double(vb::kCoreHz));
    return edges / (1 + rate * edges * hidden);
}
