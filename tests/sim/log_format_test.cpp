// The display log's line format, case by case.
#include <gtest/gtest.h>

#include "sim/outputs/log_format.h"

namespace {

struct LineCase {
    vb::Cycles time;
    bool raw;
    std::string bytes;
    std::string line;
};

TEST(LogFormat, LinesForCommandsAndRawTransfers)
{
    const LineCase cases[] = {
        {0, false, "rest", "0.000 rest\n"},
        {31, false, "rest", "0.000 rest\n"},  // below a microsecond
        {vb::microseconds(1), false, "x", "0.001 x\n"},
        {vb::milliseconds(1068) + vb::microseconds(308), false, "cle 2,0", "1068.308 cle 2,0\n"},
        {vb::microseconds(10050), false, "a", "10.050 a\n"},
        {vb::seconds(7 * 86400), false, "t", "604800000.000 t\n"},
        {vb::kNever, false, "", "576460752303423.487 \n"},
        {5, false, std::string("a\0\x1f\x7f\xff~ \"", 8), "0.000 a\\x00\\x1f\\x7f\\xff~ \"\n"},
        {5, false, "\\x", "0.000 \\x\n"},
        {vb::milliseconds(2), true, std::string("\x38\x5c\x00\xff", 4), "2.000 raw 38 5c 00 ff\n"},
        {vb::milliseconds(2), true, "", "2.000 raw\n"},
    };
    // Into one buffer as well, each line after a longer or shorter one:
    // nothing of the line before may remain.
    std::string reused;
    for (const LineCase& c : cases) {
        vb::Transfer t{c.time, c.raw, c.bytes, true};
        EXPECT_EQ(formatLogLine(t), c.line) << c.line;
        formatLogLine(t, reused);
        EXPECT_EQ(reused, c.line) << c.line;
    }
    EXPECT_EQ(formatMilliseconds(vb::milliseconds(12) + vb::microseconds(7)), "12.007");
}

}  // namespace
