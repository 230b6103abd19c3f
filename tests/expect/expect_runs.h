// orvane-sim runs of an events file of expect lines, on each backend built.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "sim/sim_run.h"

// "" for the virtual board, and the image's option where its tool chain built it.
inline std::vector<std::string> backends()
{
    std::vector<std::string> all = {""};
    if (std::string(ORVANE_IMAGE) != "") all.push_back(" --image " ORVANE_IMAGE);
    return all;
}

// `detector`: its options, no pulses by default.
inline SimRun runEvents(const std::string& name, const std::string& events, const std::string& options,
                        const std::string& detector = "--window-counts 0")
{
    return runSimulator(options + " " + detector + " --log /dev/null --events " + tempFile(name, events));
}

inline int lines(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

// The text's last line, with its newline.
inline std::string lastLine(const std::string& text)
{
    size_t start = text.size() < 2 ? 0 : text.rfind('\n', text.size() - 2);
    return start == std::string::npos ? text : text.substr(start + 1);
}
