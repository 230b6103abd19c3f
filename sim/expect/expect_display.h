// What the expect checker sees of the display: a virtual display of its own,
// fed the link's bytes and the display rail at the times the display has
// them, the commands as the log writes them, and what the alarm box shows.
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
    // "Alarm" in the alarm box as the screen shows it once a cycle's drawing
    // of the box is done: the alarm checks draw into it one after another,
    // and what the last of them draws is what stays. It changes when the
    // display has the first other command after such draws (or a page is
    // loaded, or the display loses power); a draw the next one covers at
    // once changes nothing, nor does one a display unpowered or starting up
    // loses.
    bool alarmShown() const { return alarmShown_; }
    // The command draws "Alarm" into a box (on a display that has it),
    // however soon it is drawn over.
    static bool drawsAlarm(const std::string& command);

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
    bool alarmDrawn_ = false;  // by the box's last draw
    bool drawingAlarmBox_ = false;  // no other command since its last draw
    std::string alarmBox_;  // "x,y,w,h" of the box "Alarm" was drawn in
};
