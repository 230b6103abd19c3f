#include "sim/trace/vcd_writer.h"

#include <stdio.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "sim/outputs/outputs.h"

namespace {

// The writer's text for what `write` does to it.
template <typename Write>
std::string vcdText(const std::vector<std::string>& names, const std::vector<char>& initial, Write write)
{
    std::string path = ::testing::TempDir() + "vcd_writer_" + std::to_string(getpid()) + ".vcd";
    FILE* f = fopen(path.c_str(), "wb");
    OutputFile out("--vcd", path, f);
    try {
        // The writer lives only inside this block, so it is gone before the file under it is
        // closed and read back.
        VcdWriter vcd(out, names, initial);
        write(vcd);
    } catch (...) {
        out.close();
        remove(path.c_str());
        // Thrown on after the clean-up, so that a test expecting an exception still sees the
        // original one.
        throw;
    }
    // An empty string from close means that no write error was reported.
    EXPECT_EQ(out.close(), "");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    remove(path.c_str());
    return text;
}

// Wire codes are consecutive printable characters starting at '!', given in the order of the
// names.
const std::string kHeader =
    "$version orvane-sim $end\n$timescale 1 ns $end\n$scope module orvane $end\n"
    "$var wire 1 ! PB0 $end\n$var wire 1 \" PB3 $end\n$var wire 1 # PC13 $end\n"
    "$upscope $end\n$enddefinitions $end\n";

TEST(VcdWriter, HeaderValuesAtZeroThenEachChangeUnderItsTime)
{
    std::string text = vcdText({"PB0", "PB3", "PC13"}, {'1', '0', 'z'}, [](VcdWriter& vcd) {
        vcd.change(0, 2, '1');         // at time 0: under the initial stamp
        vcd.change(32, 0, '0');        // 1 µs
        vcd.change(32, 1, '1');        // same time: one stamp for both
        vcd.change(40, 1, '1');        // no change: nothing written
        vcd.change(800, 0, '1');       // 25 µs
        vcd.change(700, 1, '0');       // earlier than the last: taken as 25 µs
        vcd.change(900, 2, 'z');
        vcd.finish(32000000);          // 1 s
    });
    // Compared whole, so extra output fails too: the repeated value at cycle 40 must not leave a
    // #1250 stamp. Cycle 900 gives 900 × 31.25 = 28125.
    EXPECT_EQ(text, kHeader +
                        "#0\n1!\n0\"\nz#\n1#\n"
                        "#1000\n0!\n1\"\n"
                        "#25000\n1!\n0\"\n"
                        "#28125\nz#\n"
                        "#1000000000\n");
}

// A wire has one value at a time: of the changes under one time only the
// last stands, and only if it differs from the value before that time.
TEST(VcdWriter, OneValuePerWireAtEachTime)
{
    std::string text = vcdText({"PB0", "PB3", "PC13"}, {'1', '0', 'z'}, [](VcdWriter& vcd) {
        vcd.change(32, 0, '0');   // a pulse falls at 1 µs
        vcd.change(832, 0, '1');  // ends at 26 µs as the next begins:
        vcd.change(832, 0, '0');  // the line stays low, nothing written
        vcd.change(832, 1, '1');
        EXPECT_EQ(vcd.value(0), '0');
        vcd.change(900, 1, '0');  // 1, z, 0 under one time: 0 stands
        vcd.change(900, 1, 'z');
        vcd.change(900, 2, '1');
        vcd.change(900, 1, '0');
        vcd.change(850, 2, 'z');  // earlier: taken as the same time, back to z
        vcd.change(1632, 0, '1');
        vcd.change(1664, 2, '0');  // the last instant, written by finish
        vcd.change(1664, 2, '1');
        vcd.finish(1664);
    });
    EXPECT_EQ(text, kHeader +
                        "#0\n1!\n0\"\nz#\n"
                        "#1000\n0!\n"
                        "#26000\n1\"\n"
                        "#28125\n0\"\n"
                        "#51000\n1!\n"
                        "#52000\n1#\n");
}

TEST(VcdWriter, FinishAtTheLastChangeAddsNoStamp)
{
    std::string text = vcdText({"PB0"}, {'1'}, [](VcdWriter& vcd) {
        vcd.change(64, 0, '0');
        vcd.finish(64);
    });
    // The header for this single wire contains no '#', so the first "#0" found is the initial
    // stamp.
    EXPECT_EQ(text.substr(text.find("#0")), "#0\n1!\n#2000\n0!\n");
}

TEST(VcdWriter, NanosecondsRoundedToTheNearestAndPastTwoToTheSixtyFour)
{
    // A cycle is 31.25 ns.
    const struct {
        vb::Cycles cycles;
        // Kept as text because the last two results do not fit in 64 bits. UINT64_MAX cycles come
        // to a fraction of .75, which rounds up to the final 9.
        const char* ns;
    } cases[] = {
        {0, "0"},
        {1, "31"},
        {2, "63"},  // 62.5 rounds up
        {3, "94"},
        {32, "1000"},
        {3333, "104156"},  // a bit time at 9600 baud
        {vb::seconds(86400) * 1000000, "86400000000000000000"},  // a million days
        {UINT64_MAX, "576460752303423487969"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VcdWriter::nanoseconds(c.cycles), c.ns) << c.cycles;
    }
}

TEST(VcdWriter, SixtyFourWiresAtMost)
{
    std::vector<std::string> names;
    for (int i = 0; i < 64; i++) names.push_back("w" + std::to_string(i));
    std::string text = vcdText(names, std::vector<char>(64, '0'), [](VcdWriter& vcd) {
        vcd.change(1, 63, '1');
        vcd.finish(1);
    });
    EXPECT_NE(text.find("$var wire 1 ` w63 $end"), std::string::npos);
    EXPECT_NE(text.find("#31\n1`\n"), std::string::npos);
    names.push_back("w64");
    EXPECT_THROW(vcdText(names, std::vector<char>(65, '0'), [](VcdWriter&) {}), std::logic_error);
}

}  // namespace
