// A debugger that sends what a test scripted, one chunk per read, and
// keeps everything the server sent. Waiting with nothing left is the
// debugger gone, and so is the chunk kGone.
#pragma once

#include <deque>
#include <string>

#include "gdb_server/channel.h"

class ScriptedChannel : public gdb::Channel {
public:
    static constexpr const char* kGone = "<the debugger is gone>";
    std::deque<std::string> incoming;
    std::string sent;

    bool send(std::string_view bytes) override
    {
        sent += bytes;
        return true;
    }

    bool receive(std::string& out, bool wait) override
    {
        if (incoming.empty()) {
            return !wait;
        }
        if (incoming.front() == kGone) {
            return false;
        }
        out += incoming.front();
        incoming.pop_front();
        return true;
    }
};
