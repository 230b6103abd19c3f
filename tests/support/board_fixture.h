// Powers the firmware on from its initial state on a fresh virtual board for
// every test, and reads what it sent back out of the board's records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "virtual_board/virtual_board.h"

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override { vb::reset(); }

    // The firmware must never do what the hardware would not honour.
    void TearDown() override
    {
        for (const std::string& f : vb::faults()) {
            ADD_FAILURE() << "board fault: " << f;
        }
    }

    // One run per test: run() powers on. Schedule inputs with vb::at().
    void runFor(vb::Cycles duration)
    {
        vb::stopAt(vb::now() + duration);
        vb::run();
    }

    void runCycles(uint32_t cycles)
    {
        vb::stopAfterCycles(cycles);
        vb::run();
    }

    // Texts of the commands (not raw transfers) sent in [from, to).
    static std::vector<std::string> commands(vb::Cycles from = 0, vb::Cycles to = vb::kNever)
    {
        std::vector<std::string> out;
        for (const vb::Transfer& t : vb::transfers()) {
            if (!t.raw && t.time >= from && t.time < to) {
                out.push_back(t.bytes);
            }
        }
        return out;
    }

    // Changes of one pin, in order.
    static std::vector<vb::Edge> edgesOf(char port, uint8_t pin)
    {
        std::vector<vb::Edge> out;
        for (const vb::Edge& e : vb::edges()) {
            if (e.port == port && e.pin == pin) {
                out.push_back(e);
            }
        }
        return out;
    }

    // The transfers of each measurement cycle, in order: from after the
    // previous graph point (or the last display reset) to its own graph
    // point. Raw transfers appear as "raw <count>".
    static std::vector<std::vector<std::string>> transfersByCycle()
    {
        std::vector<std::vector<std::string>> cycles;
        std::vector<std::string> current;
        for (const vb::Transfer& t : vb::transfers()) {
            if (!t.raw && t.bytes == "rest") {
                current.clear();
                continue;
            }
            current.push_back(t.raw ? "raw " + std::to_string(t.bytes.size()) : t.bytes);
            if (!t.raw && t.bytes.rfind("add 2,0,", 0) == 0) {
                cycles.push_back(current);
                current.clear();
            }
        }
        return cycles;
    }
};
