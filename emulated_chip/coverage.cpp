// Which instructions of the image ran, counted where the block hook charges
// them: a block run whole, or the instructions of a precise leg.
#include "emulated_chip/core_internal.h"
#include "emulated_chip/emulated_board.h"

namespace emu {

void countRun(const BlockInfo& b, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        // Flash also answers at address 0 (the boot alias): one count per
        // instruction whichever address it ran at.
        uint32_t offset = (b.insnAddress[i] - (b.insnAddress[i] >= kFlashBase ? kFlashBase : 0)) / 2;
        if (offset < core.coverage.size()) {
            core.coverage[offset]++;
        }
    }
}

void recordCoverage(bool on)
{
    core.coverage.assign(on ? kFlashSize / 2 : 0, 0);
}

std::vector<InstructionRun> instructionsRun()
{
    std::vector<InstructionRun> runs;
    for (uint32_t i = 0; i < core.coverage.size(); i++) {
        if (core.coverage[i]) {
            runs.push_back({kFlashBase + 2 * i, core.coverage[i]});
        }
    }
    return runs;
}

}  // namespace emu
