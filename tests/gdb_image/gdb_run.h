// Running orvane-sim --gdb on the chip image with Debian's gdb-multiarch in
// batch mode attached, and reading what GDB printed: for the tests of
// tests/gdb_image.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "127.0.0.1:PORT" from the simulator's line saying where it listens, or "".
inline std::string listeningAt(const std::string& err)
{
    const std::string before = "waiting for GDB on ";
    size_t at = err.find(before);
    size_t end = at == std::string::npos ? at : err.find(" (target remote", at);
    return end == std::string::npos ? "" : err.substr(at + before.size(), end - at - before.size());
}

// The line of frame `n` in a backtrace GDB printed ("#n  ..."), or "".
inline std::string frameLine(const std::string& gdbOutput, int n)
{
    std::string mark = "#" + std::to_string(n) + "  ";
    size_t at = gdbOutput.find("\n" + mark);
    if (at == std::string::npos) {
        return "";
    }
    size_t end = gdbOutput.find('\n', at + 1);
    return gdbOutput.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

inline pid_t spawnShell(const std::string& command)
{
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The exit status, or -1; a process still there after `seconds` is killed.
inline int waitFor(pid_t pid, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

struct Debugged {
    int simStatus = -1;
    std::string simErr, log;
    std::string gdb;  // what GDB printed
};

// Runs orvane-sim on the image with `simArgs` and --gdb on a port the
// system picks (told on its standard error), and GDB with `script` once
// the simulator listens. `whileGdbRuns` is given GDB's pid and output file.
inline Debugged debugRun(const std::string& name, const std::string& simArgs, const std::string& script,
                  const std::function<void(pid_t, const std::string&)>& whileGdbRuns = {})
{
    std::string base = ::testing::TempDir() + "gdb_image_" + std::to_string(getpid()) + "_" + name;
    std::string err = base + ".err", log = base + ".log", gdbOut = base + ".gdb", scriptPath = base + ".x";
    pid_t sim = spawnShell(std::string("exec ") + ORVANE_SIM + " --image " + ORVANE_IMAGE + " " + simArgs +
                           " --gdb 0 --log " + log + " 2>" + err);
    std::string where;
    for (int i = 0; i < 6000 && (where = listeningAt(readFile(err))).empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Debugged d;
    if (!where.empty()) {
        std::ofstream(scriptPath) << "target remote " << where << "\n" << script;
        // From the checkout, as a user runs it: the image names its sources from there.
        pid_t gdb = spawnShell(std::string("cd ") + ORVANE_SOURCE_DIR + " && exec " + ORVANE_GDB + " -q -batch -nx " +
                               ORVANE_IMAGE + " -x " + scriptPath + " >" + gdbOut + " 2>&1 </dev/null");
        if (whileGdbRuns) {
            whileGdbRuns(gdb, gdbOut);
        }
        waitFor(gdb, 120);
    }
    d.simStatus = waitFor(sim, 120);
    d.simErr = readFile(err);
    d.log = readFile(log);
    d.gdb = readFile(gdbOut);
    for (const std::string& f : {err, log, gdbOut, scriptPath}) {
        unlink(f.c_str());
    }
    return d;
}

// Each "N.NNN ms of device time" that `monitor time` printed, in order.
inline std::vector<double> deviceTimes(const std::string& gdbOutput)
{
    std::vector<double> times;
    const std::string unit = " ms of device time";
    for (size_t at = gdbOutput.find(unit); at != std::string::npos; at = gdbOutput.find(unit, at + 1)) {
        size_t start = gdbOutput.find_last_not_of("0123456789.", at - 1);
        times.push_back(std::stod(gdbOutput.substr(start + 1, at - start - 1)));
    }
    return times;
}

inline bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Sends GDB SIGINT (as Ctrl-C at its prompt does) once it has printed
// `marker` and gone on to the next command, until it says it stopped: a
// SIGINT before that command began would be lost.
inline std::function<void(pid_t, const std::string&)> interruptAfter(const std::string& marker)
{
    return [marker](pid_t gdb, const std::string& out) {
        for (int i = 0; i < 600 && !has(readFile(out), "SIGINT"); i++) {
            if (has(readFile(out), marker)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kill(gdb, SIGINT);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
}

// The number of the line of `file` (from the checkout) that holds `text`, or 0.
inline int lineOf(const std::string& file, const std::string& text)
{
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/" + file);
    std::string line;
    for (int n = 1; std::getline(in, line); n++) {
        if (has(line, text)) {
            return n;
        }
    }
    return 0;
}
