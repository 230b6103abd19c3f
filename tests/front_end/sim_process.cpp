/*
 * Runs the simulator for tests, either to its end through a shell or as a child process a test can
 * watch and signal. Both ways send standard error to a scratch file, which is read into a Finished
 * and then deleted. SimProcess shares waited_ between its methods to record that the child has
 * been reaped, which decides whether wait() and the destructor still have a process to deal with.
 * The rest starts an X server, picks backend arguments and examines output files.
 */
#include "front_end/sim_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "front_end/run_sim.h"

namespace {

std::string withSim(std::string command)
{
    // Each search restarts at the beginning, so the loop ends only if the simulator's path itself
    // has no "SIM" in it.
    for (size_t at; (at = command.find("SIM")) != std::string::npos;) {
        command.replace(at, 3, ORVANE_SIM);
    }
    return command;
}

std::string freshErrPath()
{
    // The pid keeps test processes running side by side apart, the counter the calls within one
    // process.
    static int n = 0;
    return std::string(ORVANE_SCRATCH) + "/stderr_" + std::to_string(getpid()) + "_" + std::to_string(n++) + ".txt";
}

// Signals follow the shell's convention: SIGKILL (9) gives 137.
int statusOf(int raw)
{
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

std::vector<std::string> Finished::errLines() const
{
    std::vector<std::string> out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

Finished runShell(const std::string& command)
{
    std::string errPath = freshErrPath();
    mkdir(ORVANE_SCRATCH, 0777);
    std::string full = withSim(command);
    // The command's own redirection of standard error (2>&-) wins.
    std::string quoted = "'";
    // system() goes through sh, so the text is single-quoted to reach bash as one argument; a
    // quote inside becomes '\'' (close, escaped quote, reopen). The braces put the redirection on
    // the whole command list.
    for (char c : "{ " + full + " ; } 2>" + errPath) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    Finished f;
    f.status = statusOf(system(("bash -c " + quoted).c_str()));
    f.status = f.status >= 0 ? f.status : -1;
    f.err = readText(errPath);
    unlink(errPath.c_str());
    return f;
}

SimProcess::SimProcess(const std::string& arguments, const std::string& environment)
{
    mkdir(ORVANE_SCRATCH, 0777);
    errPath_ = freshErrPath();
    // With exec the simulator takes over bash's pid, so signals and waitpid act on it directly.
    std::string command = "exec " + (environment.empty() ? "" : "env " + environment + " ") + ORVANE_SIM + " " +
                          arguments + " 2>" + errPath_;
    pid_ = fork();
    if (pid_ == 0) {
        execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

SimProcess::~SimProcess()
{
    // A failed fork leaves pid_ at -1, and kill(-1) would signal every process the user may
    // signal.
    if (!waited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool SimProcess::waitForBytes(const std::string& path, long bytes)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // A missing file has size -1, so it counts as not there yet even when `bytes` is 0.
        if (fileSize(path) >= bytes) return true;
        int raw;
        // This reaps the child and drops its status, so a later wait() reports -1.
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            waited_ = true;
            ADD_FAILURE() << "the run ended before " << path << " held " << bytes << " bytes: " << readText(errPath_);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void SimProcess::signal(int number)
{
    kill(pid_, number);
}

Finished SimProcess::wait()
{
    Finished f;
    int raw = 0;
    if (!waited_) {
        waitpid(pid_, &raw, 0);
        waited_ = true;
        f.status = statusOf(raw);
    }
    f.err = readText(errPath_);
    unlink(errPath_.c_str());
    return f;
}

XServer::XServer(const std::string& folder)
{
    std::string numberFile = folder + "/x_display.txt";
    // A number left by an earlier server would otherwise be taken for this one's.
    unlink(numberFile.c_str());
    pid_ = fork();
    if (pid_ == 0) {
        std::string command = "exec Xvfb -displayfd 3 -screen 0 1920x1200x24 3>" + numberFile + " >/dev/null 2>&1";
        execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Polls for at most 500 x 20 ms = 10 s; the newline shows that the number is complete.
    for (int i = 0; i < 500 && readText(numberFile).find('\n') == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string number = readText(numberFile);
    if (!number.empty() && number.back() == '\n') {
        number.pop_back();
        display_ = ":" + number;
    }
}

void XServer::stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        // Makes a second call, such as the destructor's after an explicit stop(), do nothing.
        pid_ = -1;
    }
}

std::string chipImage()
{
#ifdef ORVANE_IMAGE
    return access(ORVANE_IMAGE, R_OK) == 0 ? ORVANE_IMAGE : "";
#else
    return "";
#endif
}

std::string backendArgument(int backend)
{
    return backend == 0 ? "" : " --image " + chipImage() + " ";
}

const char* backendName(int backend)
{
    return backend == 0 ? "virtual board" : "emulated chip";
}

long fileSize(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? long(s.st_size) : -1;
}

long wavFrames(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return -1;
    // Read to the end: a header that claims more than the file holds fails here.
    std::vector<float> samples(size_t(info.frames));
    sf_count_t read = sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return read == info.frames ? long(info.frames) : -1;
}

// Searches backwards, so the last match wins: in "at 5.000 ms, at exit" the second "at " has no
// number and the result is 5.
double atMilliseconds(const std::string& text)
{
    size_t at = text.rfind("at ");
    while (at != std::string::npos) {
        char* end = nullptr;
        double ms = strtod(text.c_str() + at + 3, &end);
        if (end != text.c_str() + at + 3 && std::string(end).rfind(" ms", 0) == 0) return ms;
        // At index 0, at - 1 would wrap round to npos and restart the search from the end.
        at = at == 0 ? std::string::npos : text.rfind("at ", at - 1);
    }
    return -1;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are flushed before the
    // return.
    std::ofstream(path, std::ios::binary) << bytes;
}
