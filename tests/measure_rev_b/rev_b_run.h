// Measurement revision B driven on the virtual board: what each cycle took
// and showed, and when the tick closed each window.
#pragma once

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "measure/dose.h"
#include "rev_b/estimate.h"
#include "rev_b/windows.h"
#include "shared.h"
#include "support/board_fixture.h"
#include "virtual_board/costs.h"

namespace revb {

inline const std::string alarmLabel = "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm\"";
inline const std::string blankLabel = "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"\"";
inline const std::string overLabel = "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"OVER\"";

// One measurement cycle as the display and the firmware saw it.
struct Cycle {
    tWindow window{};  // the window the cycle took
    uint16_t cps = 0;  // counts a second the input took
    bool overload = false;
    float doseRate = 0;
    double doseSum = 0;
    std::string cpsText, mainText, averageText;
    std::string labels;  // the three alarm draws: 'A' Alarm, 'O' OVER, '-' blank
    vb::Cycles end = 0;  // its graph point
};

// The text between the quotes of `name.txt="..."`.
inline std::string textOf(const std::string& command)
{
    size_t open = command.find('"');
    return command.substr(open + 1, command.size() - open - 2);
}

class RevBTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        listen();
    }

    // A fresh board again, listened to as at the test's start.
    void resetBoard()
    {
        vb::reset();
        cycles.clear();
        closes.clear();
        closedSeen = newestSecondsSeen = 0;
        listen();
    }

    void listen()
    {
        vb::onTransfer([this](const vb::Transfer& t) {
            if (t.raw) {
                return;
            }
            const std::string& c = t.bytes;
            if (c.rfind("cpsVal.txt=", 0) == 0) {
                // The window just taken is intact until three more close.
                current.window.pulses = closedWindows[(uint8_t)(windowsTaken - 1) % windowSlots].pulses;
                current.window.ticks = closedWindows[(uint8_t)(windowsTaken - 1) % windowSlots].ticks;
                current.window.lowTicks = closedWindows[(uint8_t)(windowsTaken - 1) % windowSlots].lowTicks;
                current.window.seconds = closedWindows[(uint8_t)(windowsTaken - 1) % windowSlots].seconds;
                current.cps = cps;
                current.overload = isOverload;
                current.doseRate = doseRate;
                current.doseSum = doseSum;
                current.cpsText = textOf(c);
            } else if (c.rfind("mainVal.txt=", 0) == 0) {
                current.mainText = textOf(c);
            } else if (c.rfind("avgVal.txt=", 0) == 0) {
                current.averageText = textOf(c);
            } else if (c == alarmLabel || c == blankLabel || c == overLabel) {
                current.labels += c == alarmLabel ? 'A' : c == overLabel ? 'O' : '-';
            } else if (c.rfind("add 2,0,", 0) == 0) {
                current.end = t.time;
                cycles.push_back(current);
                current = Cycle{};
                if (afterCycle) {
                    afterCycle(cycles.size());
                }
            }
        });
        // A close is seen at the end of the tick that makes it (the count of
        // closed windows moves, or the newest one grows by a second), and
        // dated by that tick's entry.
        vb::onProbe([this](vb::Cycles t, vb::Probe p, bool level) {
            if (p != vb::Probe::TickHandler) {
                return;
            }
            if (level) {
                tickEntry = t;
                return;
            }
            uint8_t closed = windowsClosed;
            uint8_t newestSeconds = closedWindows[(uint8_t)(closed - 1) % windowSlots].seconds;
            bool isClose = closed != closedSeen || (closed != 0 && newestSeconds != newestSecondsSeen);
            closedSeen = closed;
            newestSecondsSeen = newestSeconds;
            if (isClose) {
                closes.push_back(tickEntry);
                if (afterClose) {
                    afterClose(closes.size());
                }
            }
        });
    }

    // The device held in its current board operation for `d` (the tick and
    // the detector go on), as a long send or a held key would hold it.
    static void holdLoop(vb::Cycles d) { Delay(static_cast<uint32_t>(d / vb::kDelayIterationCycles)); }

    // Beeps after `from`: trains of beeper changes less than 2 ms apart.
    static int beepsAfter(vb::Cycles from)
    {
        int beeps = 0, train = 0;
        vb::Cycles last = 0;
        for (const vb::Edge& e : edgesOf('B', 3)) {
            if (e.time <= from) {
                continue;
            }
            if (train > 0 && e.time - last >= vb::milliseconds(2)) {
                beeps += train >= 10;
                train = 0;
            }
            train++;
            last = e.time;
        }
        return beeps + (train >= 10);
    }

    // The end of the start-up: the second display reset.
    static vb::Cycles startUpEnd() { return vb::transfers().at(1).time; }

    std::vector<Cycle> cycles;
    std::vector<vb::Cycles> closes;  // entry of each tick that closed a window
    std::function<void(size_t)> afterCycle;  // called with the count of cycles so far
    std::function<void(size_t)> afterClose;  // called with the count of closes so far

private:
    Cycle current;
    uint8_t closedSeen = 0, newestSecondsSeen = 0;
    vb::Cycles tickEntry = 0;
};

}  // namespace revb
