// A generated scenario played with the checker, and the same scenario
// replayed by orvane-sim from the events file the long run wrote.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>


namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string& command)
{
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(LongRun, ASimulatorRunOfTheWrittenScenarioIsTheCheckedRun)
{
    std::string base = ::testing::TempDir() + "longrun_" + std::to_string(getpid());
    ASSERT_EQ(run(std::string(ORVANE_LONGRUN) + " --for 40m --seed 5 --write-events " + base + ".events --log " +
                  base + ".checked.log > /dev/null"),
              0);
    ASSERT_EQ(run(std::string(ORVANE_SIM) + " --for 40m --seed 5 --events " + base + ".events --log " + base +
                  ".sim.log"),
              0);
    std::string checked = readFile(base + ".checked.log");
    EXPECT_GT(checked.size(), 100000u);
    EXPECT_TRUE(checked == readFile(base + ".sim.log"));
    for (const char* suffix : {".events", ".checked.log", ".sim.log"}) remove((base + suffix).c_str());
}

// The long run plays events, it does not check expectations: a file with
// them still plays, and the run says they went unchecked.
TEST(LongRun, ExpectLinesOfAnEventsFileAreNamedAsNotChecked)
{
    std::string base = ::testing::TempDir() + "longrun_expect_" + std::to_string(getpid());
    {
        std::ofstream events(base + ".events");
        events << "1s press menu 500ms\n2s expect page 1\n3s expect no beep for 1s\n";
    }
    ASSERT_EQ(run(std::string(ORVANE_LONGRUN) + " --for 5s --events " + base + ".events > /dev/null 2> " + base +
                  ".err"),
              0);
    EXPECT_EQ(readFile(base + ".err"),
              "orvane-longrun: warning: " + base + ".events:2: 2 expect lines not checked here (orvane-sim checks them)\n");
    for (const char* suffix : {".events", ".err"}) remove((base + suffix).c_str());
}
