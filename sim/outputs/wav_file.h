// --audio FILE.wav: the beeper pin as a 44.1 kHz mono WAV file (libsndfile).
#pragma once

#include <stdio.h>

#include <string>

#include "sim/device/device_stream.h"
#include "sim/outputs/beeper_sound.h"

typedef struct sf_private_tag SNDFILE;

// A RIFF WAV file holds at most 4 GB; an RF64 file any length.
enum class WavKind {
    Wav,        // the run is known to fit
    Rf64,       // the run is known not to fit
    RiffIfFits  // length unknown: RF64, made a RIFF WAV at the end if it fits
};

// The kind for a run of `seconds` of device time (0: not known).
WavKind wavKindFor(double seconds);

class WavFile : public DeviceListener {
public:
    // Into a file open for writing, closed at the run's end. Throws
    // std::runtime_error naming `path` when it cannot be written.
    WavFile(FILE* file, const std::string& path, WavKind kind = WavKind::Wav);
    ~WavFile() override;

    void pinChanged(DeviceTime t, Signal s, bool high) override;
    void timePassed(DeviceTime t) override;
    void runEnded(DeviceTime t) override;
    // False, with the reason, when a write failed.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    FILE* stream_;
    SNDFILE* file_ = nullptr;
    BeeperSound sound_;
    std::string error_;
};
