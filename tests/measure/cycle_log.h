// Reading measurement cycles out of the display log.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

#include "support/board_fixture.h"

namespace cyclelog {

inline const std::string alarmLabel = "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm\"";
inline const std::string blankLabel = "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"\"";
inline const std::string doseUnit = "xstr 220,162,95,30,5,33808,WHITE,1,1,1,\"uSv\"";

inline std::string doseText(const std::string& text)
{
    return "xstr 220,133,95,30,1,1024,WHITE,1,1,1,\"" + text + "\"";
}

inline std::string scaleLabel(int factor)
{
    return "xstr 6,195,100,30,5,BLUE,WHITE,0,1,1,\"x" + std::to_string(factor) + "\"";
}

// The battery gauge's two commands carry the battery's state, which is not
// what these tests are about: only their place in the cycle is kept.
inline std::vector<std::string> withBatteryMasked(std::vector<std::string> cycle)
{
    for (std::string& cmd : cycle) {
        if (cmd.rfind("batmeter.val=", 0) == 0) {
            cmd = "batmeter.val=*";
        } else if (cmd.rfind("batmeter.bco=", 0) == 0) {
            cmd = "batmeter.bco=*";
        }
    }
    return cycle;
}

// The value of a cycle's last command, its graph point.
inline int pointOf(const std::vector<std::string>& cycle)
{
    return atoi(cycle.back().c_str() + sizeof("add 2,0,") - 1);
}

// The three alarm-box draws of a cycle, as 'A' (alarm) or '-' (blank).
inline std::string labelsOf(const std::vector<std::string>& cycle)
{
    std::string out;
    for (const std::string& cmd : cycle) {
        if (cmd == alarmLabel) {
            out += 'A';
        } else if (cmd == blankLabel) {
            out += '-';
        }
    }
    return out;
}

inline bool redraws(const std::vector<std::string>& cycle)
{
    for (const std::string& cmd : cycle) {
        if (cmd.rfind("addt ", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Raw transfers of the whole run, in order.
inline std::vector<std::string> rawTransfers()
{
    std::vector<std::string> out;
    for (const vb::Transfer& t : vb::transfers()) {
        if (t.raw) {
            out.push_back(t.bytes);
        }
    }
    return out;
}

}  // namespace cyclelog
