// A powered, started virtual display, fed instructions byte by byte at the
// link's pace, with everything it answers and reports collected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "virtual_display/display.h"

class DisplayTest : public ::testing::Test {
protected:
    // One byte at 9600 baud 8N1.
    static constexpr vd::DeviceTime kByte = 33330;

    vd::Display display;
    vd::DeviceTime now = 0;
    std::vector<vd::Answer> answers;
    std::vector<vd::Incident> incidents;

    void SetUp() override
    {
        display.onAnswer([this](const vd::Answer& a) { answers.push_back(a); });
        display.onIncident([this](const vd::Incident& i) { incidents.push_back(i); });
        display.setPower(0, true);
        wait(display.project().startupTime);
        answers.clear();
    }

    void wait(vd::DeviceTime span)
    {
        now += span;
        display.advanceTo(now);
    }
    void sendBytes(const std::string& bytes)
    {
        for (unsigned char b : bytes) {
            now += kByte;
            display.receive(now, b);
        }
    }
    // An instruction with its terminator.
    void send(const std::string& text) { sendBytes(text + "\xFF\xFF\xFF"); }

    // The first code of each answer since the last clear.
    std::vector<int> answerCodes() const
    {
        std::vector<int> codes;
        for (const vd::Answer& a : answers) {
            codes.push_back(a.bytes.empty() ? -1 : a.bytes[0]);
        }
        return codes;
    }

    const vd::PageDesign& page(int n) const { return display.project().pages[size_t(n)]; }
    vd::Box boxOf(const std::string& object, int pageNumber = 0) const
    {
        const vd::ObjectDesign* o = page(pageNumber).find(object);
        EXPECT_NE(o, nullptr) << object;
        return o ? o->box : vd::Box{0, 0, 0, 0};
    }
};
