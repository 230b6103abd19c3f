#include "sim/run/image_coverage.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "sim/scenario/printable.h"

namespace {

// The project's files are named from its root; the C library's and the
// compiler's from their own build trees, outside it.
bool ofTheProject(const emu::LineRange& r)
{
    return !r.file.empty() && r.file[0] != '/' && r.file.rfind("../", 0) != 0;
}

}  // namespace

std::vector<emu::LineRange> startImageCoverage(const std::string& imagePath)
{
    std::vector<emu::LineRange> lines;
    try {
        lines = emu::readLineTable(imagePath);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(quoted(imagePath, 200) + ": " + e.what());
    }
    if (std::none_of(lines.begin(), lines.end(), ofTheProject)) {
        throw std::runtime_error(quoted(imagePath, 200) +
                                 ": its debug information covers only the C library (build the image with "
                                 "ORVANE_DEBUG_INFO on, the default)");
    }
    emu::recordCoverage(true);
    return lines;
}

std::string imageCoverageSoFar(const std::vector<emu::LineRange>& lines)
{
    return lcovTracefile(lines, emu::instructionsRun());
}

std::string lcovTracefile(const std::vector<emu::LineRange>& lines, const std::vector<emu::InstructionRun>& runs)
{
    // file -> line -> count; a line with code that never ran counts 0.
    std::map<std::string, std::map<uint32_t, uint64_t>> files;
    auto run = runs.begin();
    for (const emu::LineRange& r : lines) {
        if (!ofTheProject(r)) {
            continue;
        }
        uint64_t& count = files[r.file][r.line];
        // Ranges are sorted and do not overlap: the runs are walked once.
        run = std::lower_bound(run, runs.end(), r.start,
                               [](const emu::InstructionRun& i, uint32_t a) { return i.address < a; });
        for (auto i = run; i != runs.end() && i->address < r.end; ++i) {
            count = std::max(count, i->times);
        }
    }
    std::string out;
    for (const auto& [file, counts] : files) {
        out += "TN:\nSF:" + file + "\n";
        size_t hit = 0;
        for (const auto& [line, count] : counts) {
            out += "DA:" + std::to_string(line) + "," + std::to_string(count) + "\n";
            hit += count > 0;
        }
        out += "LF:" + std::to_string(counts.size()) + "\nLH:" + std::to_string(hit) + "\nend_of_record\n";
    }
    return out;
}
