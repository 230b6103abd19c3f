// The files a run writes, opened together once every argument is checked:
// if any of them cannot be opened, none is touched (none emptied, none
// created).
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

struct Output {
    std::string option;  // "--log", for messages
    std::string path;    // "-" for standard output
    FILE* file = nullptr;
};

// Opens every output, or throws ParseError naming the option and leaves the
// files as they were. Two outputs may not be the same file, nor may an
// output be one of the `inputs` the run reads.
void openOutputs(std::vector<Output>& outputs, const std::vector<std::string>& inputs);
