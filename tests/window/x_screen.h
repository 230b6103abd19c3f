// A virtual X screen of its own (Xvfb) for a test, of the size asked, on a
// display number the server picks; stopped with the object.
#pragma once

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

class XScreen {
public:
    // `size` as "1920x1200"; `folder` takes the display number's file.
    XScreen(const std::string& size, const std::string& folder)
    {
        std::string numberFile = folder + "/x_display.txt";
        unlink(numberFile.c_str());
        pid_ = fork();
        if (pid_ == 0) {
            std::string command =
                "exec Xvfb -displayfd 3 -screen 0 " + size + "x24 3>" + numberFile + " >/dev/null 2>&1";
            execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Until the server has written its number: it is ready then.
        for (int i = 0; i < 1500; i++) {
            std::ifstream in(numberFile);
            std::string number;
            if (std::getline(in, number) && in.good() && !number.empty()) {
                display_ = ":" + number;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~XScreen()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;
    const std::string& display() const { return display_; }  // ":N", "" if it did not start

private:
    pid_t pid_ = -1;
    std::string display_;
};

inline bool haveXvfb()
{
    return system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") == 0;
}
