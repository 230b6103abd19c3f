/*
 * Helpers that run the simulator through the shell and load its output files into memory for tests
 * to check. A PNG or WAV that cannot be opened fails the test but still returns an empty result,
 * so the caller carries on.
 */
#include "front_end/run_sim.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

int runSim(const std::string& args)
{
    std::string command = std::string(ORVANE_SIM) + " " + args;
    // A '>' anywhere in the arguments, even inside a quoted path, leaves both streams as the
    // caller set them.
    if (args.find('>') == std::string::npos) {
        command += " >/dev/null 2>&1";
    }
    int status = system(command.c_str());
    // -1 also covers system() itself failing.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string scratchFolder(const std::string& name)
{
    std::string dir = std::string(ORVANE_SCRATCH) + "/" + name;
    std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    return dir;
}

Image readPng(const std::string& path)
{
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path;
        return image;
    }
    // Set between the two calls: the header read fills in the size, and PNG_IMAGE_SIZE depends on
    // this format, so 800 x 480 gives 1152000 bytes.
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path;
    }
    return image;
}

std::vector<float> readWav(const std::string& path, int* rate)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    // Here *rate stays unwritten.
    if (!f) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    EXPECT_EQ(info.channels, 1);
    *rate = info.samplerate;
    std::vector<float> samples(size_t(info.frames));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return samples;
}

// A missing file reads as empty, with no test failure.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
