// Three cycles of exact counts with each kind of crystal, the fixture of
// the clock's tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "support/board_fixture.h"

struct CrystalCase {
    const char* name;
    vb::Crystal crystal;
    uint32_t coreHz;
};

inline std::ostream& operator<<(std::ostream& os, const CrystalCase& c)
{
    return os << c.name;
}

class Crystal : public BoardTest, public ::testing::WithParamInterface<CrystalCase> {
protected:
    // Three cycles with exact counts; what the display got, the start of
    // every byte on the line, and the time of each cycle's first command.
    void runThreeCycles(vb::Crystal crystal)
    {
        vb::reset();
        vb::setCrystal(crystal);
        vb::setWindowCounts({13, 250, 13});
        vb::onWireByte([this](vb::Cycles start, uint8_t) { byteStarts.push_back(start); });
        runCycles(3);
        for (const vb::Transfer& t : vb::transfers()) {
            sent.push_back(t.bytes);
            if (t.bytes.rfind("batmeter.val=", 0) == 0) {
                starts.push_back(t.time);
            }
        }
    }

    std::vector<std::string> sent;
    std::vector<vb::Cycles> byteStarts;
    std::vector<vb::Cycles> starts;
};

inline const CrystalCase crystalCases[] = {
    {"ReadyAtOnce", vb::Crystal{}, 32000000},
    {"ReadyAfter1000Polls", vb::Crystal{true, 1000}, 32000000},
    {"ReadyAtTheLastPoll", vb::Crystal{true, 1279}, 32000000},
    {"ReadyOnePollTooLate", vb::Crystal{true, 1280}, vb::kMsiHz},
    {"Missing", vb::Crystal{false, 0}, vb::kMsiHz},
};
