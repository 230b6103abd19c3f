// The display's own project: screen size, fonts, pages and their objects
// with their designed initial state. docs/display.md describes the same
// project for the display maker's editor.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "virtual_display/framebuffer.h"

namespace vd {

// Device time in core cycles at 32 MHz, as every backend counts it.
using DeviceTime = uint64_t;
constexpr uint64_t kTimeUnitsPerSecond = 32000000;
constexpr DeviceTime millisecondsOfDeviceTime(uint64_t n) { return n * (kTimeUnitsPerSecond / 1000); }

// Named colours of the instruction set, and the project's own.
namespace colour {
constexpr uint16_t kBlack = 0, kBlue = 31, kGreen = 2016, kGray = 33840, kBrown = 48192, kRed = 63488,
                   kYellow = 65504, kWhite = 65535;
constexpr uint16_t kOrange = 64520;     // highlight, charging
constexpr uint16_t kMidGrey = 33808;    // units and captions
constexpr uint16_t kDarkGreen = 1024;   // accumulated dose
constexpr uint16_t kSlate = 10565;      // title bars
constexpr uint16_t kGraphPaper = 63390; // waveform background
constexpr uint16_t kGraphGrid = 52857;  // waveform grid
}  // namespace colour

enum class Kind : uint8_t { Text, ProgressBar, Waveform, MenuItem };

struct ObjectDesign {
    std::string name;
    Kind kind;
    uint8_t id;     // component id on its page, 1 upwards in placing order
    Box box;
    uint8_t font;   // text kinds
    uint16_t pco;   // text colour; the filled part of a bar; channel 0's trace
    uint16_t bco;   // background; the empty part of a bar
    uint8_t xcen;   // 0 left, 1 centre, 2 right
    uint8_t ycen;   // 0 top, 1 centre, 2 bottom
    std::string text;       // initial text
    uint8_t maxLength;      // txt_maxl: longer texts are cut
    int value;              // initial value of a bar
    uint16_t gridColour;    // waveform grid
    uint8_t gridWidth, gridHeight;  // waveform grid cell, 0 for none
    uint8_t channels;       // waveform channels
    std::string purpose;    // for the documentation
};

struct PageDesign {
    uint8_t number;
    std::string name;
    uint16_t background;
    std::vector<ObjectDesign> objects;
    const ObjectDesign* find(const std::string& name) const;
    const ObjectDesign* find(int id) const;
};

struct FontDesign {
    uint8_t id;
    std::string file;   // in the font directory
    int height;         // cell height in pixels: ascent plus descent
    std::string use;
};

struct Project {
    int width, height;
    std::vector<FontDesign> fonts;
    std::vector<PageDesign> pages;
    DeviceTime startupTime;          // from power-on or rest to page 0 shown
    DeviceTime transparentReadyDelay;  // from addt to its ready answer
    const FontDesign* font(int id) const;
};

const Project& orvaneProject();

// Where the fonts of the project live (fonts-dejavu-core).
std::string fontDirectory();

}  // namespace vd
