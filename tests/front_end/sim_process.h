// orvane-sim run as a process the test can watch, stop and examine: its exit
// status (or the signal that ended it), its standard error, and the files it
// wrote.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Finished {
    int status = -1;  // the exit status; 128 + N if signal N ended it
    std::string err;  // standard error
    std::vector<std::string> errLines() const;
};

// `command` run by bash, `SIM` replaced by the simulator's path; its
// standard error is captured unless the command redirects it.
Finished runShell(const std::string& command);

class SimProcess {
public:
    // Starts `SIM ARGUMENTS` through bash (with `environment` before it).
    explicit SimProcess(const std::string& arguments, const std::string& environment = "");
    ~SimProcess();
    // Waits until `path` holds at least `bytes` (false after 60 s, or if
    // the process ended first).
    bool waitForBytes(const std::string& path, long bytes);
    void signal(int number);
    Finished wait();
    pid_t pid() const { return pid_; }
    // The file its standard error goes to, as it is written.
    const std::string& errPath() const { return errPath_; }

private:
    pid_t pid_ = -1;
    std::string errPath_;
    bool waited_ = false;
};

// An X server of its own (Xvfb), on a display number it picks; stopped
// with the object, or at once by stop().
class XServer {
public:
    explicit XServer(const std::string& folder);
    ~XServer() { stop(); }
    const std::string& display() const { return display_; }  // ":N", "" if it did not start
    void stop();

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The chip image for --image runs, or "" when it was not built.
std::string chipImage();
// "--image PATH" for backend 1, "" for backend 0 (the virtual board), so
// that a table can run every case on both.
std::string backendArgument(int backend);
const char* backendName(int backend);

long fileSize(const std::string& path);
// Samples of a WAV (or RF64) file, -1 if it does not decode.
long wavFrames(const std::string& path);
// The device time in ms of "(at 12000.000 ms)" or "at 12000.000 ms" in `text`; -1 if none.
double atMilliseconds(const std::string& text);
void writeFile(const std::string& path, const std::string& bytes);
