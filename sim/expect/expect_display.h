// What the expect checker sees of the display: a virtual display of its own,
// fed the link's bytes and the display rail at the times the display has
// them, the commands as the log writes them, and whether the alarm box shows
// "Alarm".
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <string>

#include "virtual_board/virtual_board.h"
#include "virtual_display/display.h"

class ExpectDisplay {
public:
    // Bytes and commands are reported ahead of the time the display has them
    // (a byte may even be reported before its start): they wait here in time
    // order until upTo() reaches them.
    void byteSent(vb::Cycles start, uint8_t byte);
    // Reported with its last byte.
    void commandSent(const vb::Transfer& t);
    void railChanged(vb::Cycles t, bool on);
    // Everything due by `t` reaches the display; `changed` is called after
    // each, with the command if it was one (else nullptr).
    void upTo(vb::Cycles t, const std::function<void(vb::Cycles, const std::string*)>& changed);

    vd::Display& display() { return display_; }
    const vd::Display& display() const { return display_; }
    // "Alarm" drawn into the alarm box, and not drawn over since.
    bool alarmShown() const { return alarmShown_; }

private:
    struct Item {
        enum class Kind { Byte, Rail, Command };
        Item(Kind k, vb::Cycles t) : kind(k), time(t) {}
        Kind kind;
        vb::Cycles time;
        uint8_t byte = 0;
        bool on = false;
        std::string command;  // as the log writes it, without the time
    };
    void queue(Item item);
    void commandShown(const std::string& command);

    vd::Display display_;
    std::deque<Item> ahead_;
    vb::Cycles lastByteStart_ = 0;
    bool alarmShown_ = false;
    std::string alarmBox_;  // "x,y,w,h" of the box "Alarm" was drawn in
};
