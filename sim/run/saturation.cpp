#include "sim/run/saturation.h"

#include <math.h>

#include <algorithm>

#include "virtual_board/costs.h"

double fractionCounted(double rate, vb::Cycles width)
{
    // From the falling edge to the handler's reading of the pin, and to the
    // end of its run: entry, the pending-bit test, the pin read, the click's
    // busy-wait, the clearing of the pending bit, exit.
    constexpr double kToPinRead = vb::kInterruptEntryCycles + 2 * vb::kBoardOpCycles;
    constexpr double kHandler = vb::kInterruptEntryCycles + 3 * vb::kBoardOpCycles + 20 * vb::kDelayIterationCycles +
                                vb::kInterruptExitCycles;
    // Without the click, for a pulse already gone.
    constexpr double kShortHandler = kHandler - 20 * vb::kDelayIterationCycles;
    double w = double(width) / double(vb::kCoreHz);
    double toRead = kToPinRead / double(vb::kCoreHz);
    // A pulse starts a new low only when none came in the width before it.
    double edges = exp(-rate * w);
    // A low shorter than the way to the pin read is seen only if another
    // pulse keeps the line low until then.
    double seen = w > toRead ? 1 : 1 - exp(-rate * (toRead - w));
    if (rate == 0) {
        seen = 1;
    }
    // Edges during the handler's run merge into one.
    double hidden = (seen * std::max(0.0, kHandler - double(width)) +
                     (1 - seen) * std::max(0.0, kShortHandler - double(width))) /
                    double(vb::kCoreHz);
    return edges * seen / (1 + rate * edges * hidden);
}
