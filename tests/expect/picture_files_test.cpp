// The files of expect screen lines under abuse: the reference pictures are
// inputs, read only from regular files and held once each; the difference
// pictures are outputs; both are checked before the run with every other
// file of it, and a difference never lands on anything but its own name.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "sim/sim_run.h"

namespace {

// A folder of its own with main.png, the screen at 4 s of an idle run.
class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = ::testing::TempDir() + "picture_files_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        runShell("rm -rf " + dir_);
        mkdir(dir_.c_str(), 0755);
        ASSERT_EQ(runSimulator("--for 4s --window-counts 0 --log /dev/null --screenshot " + dir_ + "/main.png").status,
                  0);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // orvane-sim on an events file of `lines` in the folder, from the folder.
    SimRun run(const std::string& lines, const std::string& options = "")
    {
        std::ofstream(path("screen.events"), std::ios::binary) << lines;
        return runShell("cd " + dir_ + " && timeout -s KILL 60 " + ORVANE_SIM + " --window-counts 0 --events screen.events " +
                        (options.find("--log") == std::string::npos ? "--log /dev/null " : "") +
                        (options.find("--for") == std::string::npos ? "--for 5s " : "") + options);
    }
    std::string text(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir_;
};

int lines(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

// A screen that differs from main.png at 4.5 s: the menu's.
const char kMenu[] = "3s press menu 500ms\n";

}  // namespace

// Refused before the run, exit 2, one line naming the file and line: a
// reference or a difference that is no regular file (a FIFO never opened, so
// never waited on), a picture's name with control bytes (a NUL once cut the
// name short, so that the difference was written over the reference).
TEST_F(PictureFiles, WhatIsNoRegularFileOrHasControlBytesIsRefusedBeforeTheRun)
{
    ASSERT_EQ(mkfifo(path("fifo.png").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(path("diffifo.diff.png").c_str(), 0644), 0);
    symlink("main.png", path("diffifo.png").c_str());
    mkdir(path("folder.png").c_str(), 0755);
    mkdir(path("dirdiff.diff.png").c_str(), 0755);
    symlink("main.png", path("dirdiff.png").c_str());
    std::string reference = text("main.png");
    const struct {
        std::string line;
        const char* says;
    } cases[] = {
        {"4.5s expect screen fifo.png", "'fifo.png' is a FIFO, not a regular file"},
        {"4.5s expect screen folder.png", "'folder.png' is a directory, not a regular file"},
        {"4.5s expect screen /dev/zero", "'/dev/zero' is a character device, not a regular file"},
        {"4.5s expect screen diffifo.png", "'diffifo.diff.png' is not a regular file"},
        {"4.5s expect screen dirdiff.png", "'dirdiff.diff.png' is a directory"},
        {std::string("4.5s expect screen main.png") + '\0' + "x", "'main.png\\x00x' holds control bytes"},
        {"4.5s expect screen main\x01.png", "'main\\x01.png' holds control bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SimRun r = run(kMenu + c.line + "\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("screen.events:2"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(text("main.png") == reference);
    }
}

// The pictures are inputs and their differences outputs of the run, under
// the guard of every other file: however a name spells the same file (a
// link, "./"), no output may be an input or another output.
TEST_F(PictureFiles, PicturesAndDifferencesAreGuardedWithTheRunsOtherFiles)
{
    symlink("main.png", path("link.png").c_str());
    symlink("screen.events", path("events.diff.png").c_str());
    symlink("main.png", path("events.png").c_str());
    runShell("cd " + dir_ + " && cp main.png other && cp main.png other.png && cp main.png main.diff.png && cp main.png fresh.png");
    symlink("main.png", path("turned.png").c_str());
    symlink("turned.png", path("turned.diff.png").c_str());
    const struct {
        std::string lines, options;
        const char* says;
    } cases[] = {
        {"4s expect screen main.png\n", "--log main.png", "--log: 'main.png' is the file of screen.events:1 (expect screen), an input"},
        {"4s expect screen main.png\n", "--log ./main.diff.png", "--log and screen.events:1 (expect screen's difference): the same file"},
        // An output not there yet, created by the run.
        {"4s expect screen fresh.png\n", "--log ./fresh.diff.png", "--log and screen.events:1 (expect screen's difference): the same file"},
        {"4s expect screen link.png\n", "--screenshot ./main.png", "--screenshot: './main.png' is the file of screen.events:1 (expect screen)"},
        {"4s expect screen events.png\n", "", "'events.diff.png' is the file of --events"},
        {"4s expect screen turned.png\n", "", "'turned.diff.png' is the file of screen.events:1 (expect screen)"},
        // Two pictures whose differences would be one file.
        {"4s expect screen other\n4s expect screen other.png\n", "",
         "screen.events:1 (expect screen's difference) and screen.events:2 (expect screen's difference): the same file"},
        // One picture's difference the other's reference.
        {"4s expect screen main.diff.png\n4s expect screen main.png\n", "", "is the file of screen.events:1 (expect screen)"},
    };
    std::string reference = text("main.png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines + " " + c.options);
        SimRun r = run(c.lines, c.options);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(text("main.png") == reference);
    }
}

// A difference is a new file renamed to its name: a link there is replaced,
// the file it pointed to left as it was; every line naming the picture
// shares one difference, its first failure's.
TEST_F(PictureFiles, ADifferenceReplacesALinkAndIsWrittenOncePerPicture)
{
    std::ofstream(path("elsewhere"), std::ios::binary) << "not a picture";
    symlink("elsewhere", path("main.diff.png").c_str());
    SimRun r = run(std::string(kMenu) + "4.5s expect screen main.png\n4.6s expect screen ./main.png\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), 3) << r.err;  // both failures and the closing count
    EXPECT_NE(r.err.find("screen.events:2: at 4500.000 ms: expected screen main.png; seen "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; the difference is in main.diff.png\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; the difference at this picture's first failure, screen.events:2, is in main.diff.png\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(text("elsewhere") == "not a picture") << "written through the link";
    struct stat diff;
    ASSERT_EQ(lstat(path("main.diff.png").c_str(), &diff), 0);
    EXPECT_TRUE(S_ISREG(diff.st_mode));
    EXPECT_EQ(text("main.diff.png").substr(1, 3), "PNG");
    EXPECT_TRUE(runShell("ls -A " + dir_).out.find(".main.diff.png.") == std::string::npos) << "no temporary file left";
}

// One decoded copy per picture file: many lines naming one picture cost
// what one does; distinct pictures are bounded, past the bound refused in one
// line before the run.
TEST_F(PictureFiles, EachPictureIsHeldOnceAndTheirNumberIsBounded)
{
    std::string many;
    for (int i = 0; i < 1500; i++) many += "4s expect screen main.png\n";
    SimRun r = run(many);
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 400);
    struct rusage children;
    getrusage(RUSAGE_CHILDREN, &children);
    // 1.1 MB a copy would be 1.6 GB.
    EXPECT_LT(children.ru_maxrss, 600 * 1024) << "KiB at the most";

    std::string distinct;
    for (int i = 0; i <= 100; i++) {
        std::string name = "copy" + std::to_string(i) + ".png";
        runShell("cp " + path("main.png") + " " + path(name));
        distinct += "4s expect screen " + name + "\n";
        if (i == 99) {
            SimRun hundred = run(distinct);
            EXPECT_EQ(hundred.status, 0) << hundred.err.substr(0, 400);
        }
    }
    SimRun past = run(distinct);
    EXPECT_EQ(past.status, 2);
    EXPECT_EQ(lines(past.err), 1) << past.err.substr(0, 400);
    EXPECT_NE(past.err.find("screen.events:101: 'copy100.png' is one picture file more than a run takes: at most 100"),
              std::string::npos)
        << past.err;
}

// An input the machine has not the memory for is refused in one line, as
// bad input: never an abort.
TEST_F(PictureFiles, TooLittleMemoryForThePicturesIsOneLineNotAnAbort)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory takes more address space than any limit here";
#endif
    std::string events;
    for (int i = 0; i < 100; i++) {
        std::string name = "copy" + std::to_string(i) + ".png";
        runShell("cp " + path("main.png") + " " + path(name));
        events += "4s expect screen " + name + "\n";
    }
    std::ofstream(path("screen.events"), std::ios::binary) << events;
    // 150 MB of address space: room for the simulator, not for 100 pictures.
    SimRun r = runShell("cd " + dir_ + " && ulimit -v 150000 && " + ORVANE_SIM +
                        " --for 5s --window-counts 0 --log /dev/null --events screen.events");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("not enough memory"), std::string::npos) << r.err;
}
