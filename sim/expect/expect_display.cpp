/*
 * Keeps bytes, commands and rail changes in one queue ordered by time until upTo() reaches them.
 * The bytes and the rail drive the virtual display, while the commands serve the caller's callback
 * and the tracking of the alarm box. The box's state is settled by the first command after a
 * series of draws into it, not by the draws themselves.
 */
#include "sim/expect/expect_display.h"

#include <algorithm>

#include "sim/outputs/log_format.h"
#include "sim/trace/vcd_trace.h"

namespace {

// A byte is the display's once its stop bit is over: ten bit times after
// its start.
constexpr vb::Cycles kByteCycles = 10 * VcdTrace::kBitCycles;

// The text of an xstr, and the box it is drawn in ("x,y,w,h"); false for
// any other command.
bool xstrOf(const std::string& command, std::string& box, std::string& text)
{
    const std::string head = "xstr ";
    if (command.compare(0, head.size(), head) != 0) return false;
    // From the first quote to the last, so quotes inside the text stay part of it.
    size_t firstQuote = command.find('"'), lastQuote = command.rfind('"');
    if (firstQuote == std::string::npos || lastQuote == firstQuote) return false;
    text = command.substr(firstQuote + 1, lastQuote - firstQuote - 1);
    size_t comma = head.size();
    // Steps to the fourth comma: "xstr 10,20,100,30,1,..." gives the box "10,20,100,30". With
    // fewer commas the box is all that follows the head.
    for (int i = 0; i < 4 && comma != std::string::npos; i++) comma = command.find(',', comma + 1);
    box = command.substr(head.size(), comma == std::string::npos ? std::string::npos : comma - head.size());
    return true;
}

}  // namespace

void ExpectDisplay::queue(Item item)
{
    // Items of the same time keep the order they came in.
    auto later = std::upper_bound(ahead_.begin(), ahead_.end(), item.time,
                                  [](vb::Cycles t, const Item& i) { return t < i.time; });
    ahead_.insert(later, std::move(item));
}

void ExpectDisplay::byteSent(vb::Cycles start, uint8_t byte)
{
    lastByteStart_ = start;
    Item item(Item::Kind::Byte, start + kByteCycles);
    item.byte = byte;
    queue(std::move(item));
}

void ExpectDisplay::commandSent(const vb::Transfer& t)
{
    std::string line = formatLogLine(t);
    size_t space = line.find(' ');
    // This is the time its last byte is queued for, and equal times keep their order, so the
    // display has that byte before the command is announced.
    Item item(Item::Kind::Command, std::max(lastByteStart_, t.time) + kByteCycles);
    // Drops the time in front of the first space and the line's last character.
    item.command = line.substr(space + 1, line.size() - space - 2);
    queue(std::move(item));
}

void ExpectDisplay::railChanged(vb::Cycles t, bool on)
{
    Item item(Item::Kind::Rail, t);
    item.on = on;
    queue(std::move(item));
}

void ExpectDisplay::upTo(vb::Cycles t, const std::function<void(vb::Cycles, const std::string*)>& changed)
{
    while (!ahead_.empty() && ahead_.front().time <= t) {
        Item item = std::move(ahead_.front());
        ahead_.pop_front();
        display_.advanceTo(item.time);
        switch (item.kind) {
        case Item::Kind::Byte: display_.receive(item.time, item.byte); break;
        case Item::Kind::Rail:
            display_.setPower(item.time, item.on);
            // alarmBox_ is kept: it says where the box is, not what it shows.
            if (!item.on) alarmShown_ = alarmDrawn_ = drawingAlarmBox_ = false;
            break;
        case Item::Kind::Command:
            // Bytes a display without power or still starting up loses.
            if (display_.started()) commandShown(item.command);
            break;
        }
        changed(item.time, item.kind == Item::Kind::Command ? &item.command : nullptr);
    }
    display_.advanceTo(t);
}

bool ExpectDisplay::drawsAlarm(const std::string& command)
{
    std::string box, text;
    return xstrOf(command, box, text) && text == "Alarm";
}

void ExpectDisplay::commandShown(const std::string& command)
{
    std::string box, text;
    // Any text drawn into the known box counts, as it covers what was there. "Alarm" and then "OK"
    // in the same box leave alarmDrawn_ false, and alarmShown_ never turns true in between.
    if (xstrOf(command, box, text) && (text == "Alarm" || box == alarmBox_)) {
        if (text == "Alarm") alarmBox_ = box;
        alarmDrawn_ = text == "Alarm";
        drawingAlarmBox_ = true;
        return;
    }
    if (drawingAlarmBox_) {
        alarmShown_ = alarmDrawn_;
        drawingAlarmBox_ = false;
    }
    // Comes after the pending draws are settled, so that a page load has the last word.
    if (command.compare(0, 5, "page ") == 0) {
        alarmShown_ = alarmDrawn_ = false;  // a page drawn anew
    }
}
