// --coverage with the chip image: an lcov tracefile of the source lines that
// ran, counted per instruction, that lcov reads and that changes nothing
// else the run writes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "front_end/run_sim.h"
#include "front_end/sim_process.h"

namespace {

// file -> line -> count, from a tracefile's SF and DA records.
using Counts = std::map<std::string, std::map<int, unsigned long long>>;

Counts readTracefile(const std::string& path)
{
    Counts counts;
    std::ifstream in(path);
    std::string file;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("SF:", 0) == 0) {
            file = line.substr(3);
        } else if (line.rfind("DA:", 0) == 0) {
            int number = 0;
            unsigned long long count = 0;
            sscanf(line.c_str(), "DA:%d,%llu", &number, &count);
            counts[file][number] = count;
        }
    }
    return counts;
}

// The number of the first line of `file` (from the source root) holding `text`.
int lineOf(const std::string& file, const std::string& text)
{
    std::ifstream in(std::string(ORVANE_SOURCE) + "/" + file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        if (line.find(text) != std::string::npos) {
            return number;
        }
    }
    return 0;
}

int linesIn(const std::string& file)
{
    std::ifstream in(std::string(ORVANE_SOURCE) + "/" + file);
    int n = 0;
    for (std::string line; std::getline(in, line);) n++;
    return n;
}

unsigned long long pulsesCounted(const std::string& err)
{
    size_t at = err.find("pulses counted: ");
    return at == std::string::npos ? 0 : std::stoull(err.substr(at + 16));
}

}  // namespace

TEST(ImageCoverage, CountsEachLineAsItsInstructionsRanAndChangesNoOtherOutput)
{
    std::string image = chipImage();
    if (image.empty()) GTEST_SKIP() << "no chip image built";
    std::string d = scratchFolder("coverage");
    const std::string run = "SIM --image " + image + " --cycles 8 --window-counts 3*4,11*4 --stats";
    Finished covered = runShell(run + " --log " + d + "/covered.log --coverage " + d + "/run.info");
    ASSERT_EQ(covered.status, 0) << covered.err;
    Finished plain = runShell(run + " --log " + d + "/plain.log");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(readText(d + "/covered.log"), readText(d + "/plain.log"));

    Counts counts = readTracefile(d + "/run.info");
    // The pulse handler's count runs once per pulse counted.
    int counting = lineOf("firmware/input/pulse.cpp", "counter = counter + 1");
    ASSERT_GT(counting, 0);
    ASSERT_EQ(counts["firmware/input/pulse.cpp"].count(counting), 1u);
    EXPECT_EQ(counts["firmware/input/pulse.cpp"][counting], pulsesCounted(covered.err));
    EXPECT_GT(pulsesCounted(covered.err), 0u);
    // The switch is looked at, standby never entered: a line of code that
    // did not run is there with 0.
    auto& standby = counts["firmware/power/standby.cpp"];
    int looked = lineOf("firmware/power/standby.cpp", "GPIO_ReadInputDataBit(GPIOB, powerSwitchPin)");
    int entered = lineOf("firmware/power/standby.cpp", "PWR_EnterSTANDBYMode();");
    ASSERT_TRUE(standby.count(looked) && standby.count(entered));
    EXPECT_GT(standby[looked], 0u);
    EXPECT_EQ(standby[entered], 0u);
    // Only the project's files, each line within its file; lcov reads it.
    for (const auto& [file, lines] : counts) {
        EXPECT_TRUE(file.rfind("firmware/", 0) == 0 || file.rfind("chip/", 0) == 0) << file;
        EXPECT_LE(lines.rbegin()->first, linesIn(file)) << file;
    }
    EXPECT_EQ(runShell("lcov --summary " + d + "/run.info >/dev/null 2>&1").status, 0);
}

TEST(ImageCoverage, RefusedBeforeTheRunInOneLine)
{
    std::string image = chipImage();
    if (image.empty()) GTEST_SKIP() << "no chip image built";
    std::string d = scratchFolder("coverage_refused");
    ASSERT_EQ(runShell("arm-none-eabi-objcopy --strip-debug " + image + " " + d + "/stripped.elf").status, 0);
    const struct {
        std::string arguments, says;
    } cases[] = {
        {"--for 1s --coverage D/x.info", "--coverage: only with --image"},
        {"--for 1s --image D/stripped.elf --coverage D/x.info", "no debug information"},
        {"--for 1s --image IMAGE --log D/x.info --coverage D/x.info", "--coverage"},
        {"--for 1s --image IMAGE --coverage IMAGE", "--coverage"},
    };
    for (const auto& c : cases) {
        std::string arguments = c.arguments;
        for (size_t at; (at = arguments.find("D/")) != std::string::npos;) arguments.replace(at, 1, d);
        for (size_t at; (at = arguments.find("IMAGE")) != std::string::npos;) arguments.replace(at, 5, image);
        Finished f = runShell("SIM " + arguments);
        EXPECT_EQ(f.status, 2) << arguments << ": " << f.err;
        EXPECT_EQ(f.errLines().size(), 1u) << arguments << ": " << f.err;
        EXPECT_NE(f.err.find(c.says), std::string::npos) << arguments << ": " << f.err;
        EXPECT_NE(access((d + "/x.info").c_str(), F_OK), 0) << arguments << ": no output may be left";
    }
}
