#include "sim/trace/gtkw_save.h"

#include "sim/scenario/vcd_pins.h"

std::string gtkwSaveText(const std::string& tracePath, const std::vector<size_t>& chosen)
{
    std::string text = "[*] orvane-sim: the pin trace with every wire shown\n";
    text += "[dumpfile] \"" + tracePath + "\"\n";
    text += "[timestart] 0\n";
    // The trace's one scope opened in the signal tree.
    text += "[treeopen] orvane.\n";
    // Each a one-bit trace in binary, right-justified: GTKWave's own flags.
    text += "@28\n";
    for (size_t wire : chosen) {
        text += std::string("orvane.") + vcdTraceName(wire) + "\n";
    }
    return text;
}
