// What expect lines refer to, held once for the whole run: each reference
// picture file decoded once (however many lines name it, however they spell
// its path), each expression compiled once. Both are bounded, so that no
// events file can take the machine's memory.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/expect/expect_line.h"
#include "sim/expect/expect_screen.h"

class ExpectReferences {
public:
    // Distinct picture files (each at most 3.5 MB held: 350 MB in all)
    // and distinct expressions (each within Pattern::kMaxMemory: 256 MB).
    static constexpr size_t kMaxPictures = 100;
    static constexpr size_t kMaxPatterns = 1000;

    // The picture at `path`, read and decoded the first time the file is
    // named; `where` is the naming line's "file:line". Throws
    // std::runtime_error, one line naming the file, for a file that is not
    // a regular one, cannot be read as a PNG of the screen's size, or would
    // be one picture more than the bound.
    std::shared_ptr<const ReferencePicture> picture(const std::string& path, const std::string& where);
    // Throws std::length_error, one line, past the bound, and
    // std::runtime_error with the reason for an expression Pattern refuses.
    std::shared_ptr<const Pattern> pattern(const std::string& expression);

    // In the order first named.
    const std::vector<std::shared_ptr<const ReferencePicture>>& pictures() const { return pictures_; }

private:
    std::map<std::pair<dev_t, ino_t>, std::shared_ptr<const ReferencePicture>> byFile_;
    std::vector<std::shared_ptr<const ReferencePicture>> pictures_;
    std::map<std::string, std::shared_ptr<const Pattern>> patterns_;
};
