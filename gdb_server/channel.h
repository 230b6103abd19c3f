// The byte stream to the debugger: a TCP connection, or a test's script.
#pragma once

#include <string>
#include <string_view>

namespace gdb {

class Channel {
public:
    virtual ~Channel() = default;
    // False when the debugger is gone.
    virtual bool send(std::string_view bytes) = 0;
    // Appends what has arrived. With `wait`, blocks until something does;
    // without, returns at once. False when the debugger is gone.
    virtual bool receive(std::string& out, bool wait) = 0;
};

}  // namespace gdb
