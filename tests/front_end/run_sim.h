// Runs orvane-sim as a user would and reads back the files it wrote.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Exit status of `orvane-sim ARGS` (stdout and stderr to /dev/null unless
// the arguments redirect them).
int runSim(const std::string& args);

// A fresh, empty scratch folder for one test.
std::string scratchFolder(const std::string& name);

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel
    struct Pixel {
        uint8_t r, g, b;
        bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
    };
    Pixel at(int x, int y) const
    {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};
// Decodes a PNG (libpng); fails the test when it cannot.
Image readPng(const std::string& path);

// Mono samples of a WAV file (libsndfile), with its rate.
std::vector<float> readWav(const std::string& path, int* rate);

std::string readText(const std::string& path);
