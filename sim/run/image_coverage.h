// --coverage: which instructions of the chip image ran, by source line, as
// an lcov tracefile (genhtml, gcovr and lcov read it).
#pragma once

#include <string>
#include <vector>

#include "emulated_chip/emulated_board.h"
#include "emulated_chip/source_lines.h"

// Reads the image's line table (throws std::runtime_error in one line when
// it has none) and starts counting the instructions that run.
std::vector<emu::LineRange> startImageCoverage(const std::string& imagePath);
// The tracefile of what ran since.
std::string imageCoverageSoFar(const std::vector<emu::LineRange>& lines);

// The tracefile of `runs` over the image's `lines`: one record per source
// file of the project (paths from its root; the toolchain's own files, named
// outside it, are left out), each line's count the most any of its
// instructions began.
std::string lcovTracefile(const std::vector<emu::LineRange>& lines, const std::vector<emu::InstructionRun>& runs);
