/*
 * Compiles an expression on first request and hands the same compiled object to later lines that
 * spell it identically.
 */
#include "sim/expect/expect_references.h"

#include <new>
#include <stdexcept>

#include "sim/scenario/printable.h"

std::shared_ptr<const Pattern> ExpectReferences::pattern(const std::string& expression)
{
    auto known = patterns_.find(expression);
    if (known != patterns_.end()) {
        return known->second;
    }
    // A known expression has already returned, so repeats still work once the limit is reached.
    if (patterns_.size() == kMaxPatterns) {
        throw std::length_error(quoted(expression) + " is one expression more than a run takes: at most " +
                                std::to_string(kMaxPatterns) + " different ones, each compiled within " +
                                std::to_string(Pattern::kMaxMemory >> 10) + " KiB");
    }
    std::shared_ptr<const Pattern> p;
    try {
        p = std::make_shared<const Pattern>(expression);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("not enough memory to compile it");
    }
    // Stored only after compiling succeeds, so a refused expression uses up no place.
    patterns_[expression] = p;
    return p;
}
