// orvane-sim (or any command) run through the shell: its exit status,
// standard output and standard error.
#pragma once

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

struct SimRun {
    int status = -1;
    std::string out, err;
};

// Any command through the shell: its exit status, standard output and error.
inline SimRun runShell(const std::string& command)
{
    // Runs may come from several threads at once: each its own file.
    static std::atomic<int> runs{0};
    std::string errPath = ::testing::TempDir() + "sim_run_" + std::to_string(getpid()) + "_" + std::to_string(runs++);
    FILE* pipe = popen((command + " 2>" + errPath).c_str(), "r");
    SimRun r;
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) r.out.append(chunk, n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errPath);
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    unlink(errPath.c_str());
    return r;
}

inline SimRun runSimulator(const std::string& arguments)
{
    return runShell(std::string(ORVANE_SIM) + " " + arguments);
}

inline std::string tempFile(const std::string& name, const std::string& content)
{
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}
