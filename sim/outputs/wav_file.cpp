/*
 * Turns beeper pin changes into 16-bit mono samples and writes them through libsndfile. Pin
 * changes and passing time drive sound_, whose callback writes the samples it is given; the end of
 * the run flushes the rest and closes both handles. Once the file is open, the first failure is
 * kept in error_ for the caller to query, not thrown.
 */
#include "sim/outputs/wav_file.h"

#include <sndfile.h>

#include <stdexcept>

WavKind wavKindFor(double seconds)
{
    if (seconds <= 0) {
        return WavKind::RiffIfFits;
    }
    // 16-bit mono samples, with room to spare for the header.
    constexpr double kRiffMostDataBytes = 4.0e9;
    // At 44100 Hz a second takes 88200 bytes, so 45351 seconds still gives a plain WAV and 45352
    // gives RF64.
    return 2.0 * kSampleRate * seconds < kRiffMostDataBytes ? WavKind::Wav : WavKind::Rf64;
}

WavFile::WavFile(FILE* file, const std::string& path, WavKind kind)
    : path_(path), stream_(file), sound_([this](const float* samples, size_t count) {
          if (file_ && sf_write_float(file_, samples, sf_count_t(count)) != sf_count_t(count) && error_.empty()) {
              error_ = "cannot write '" + path_ + "': " + sf_strerror(file_);
          }
      })
{
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = (kind == WavKind::Wav ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_PCM_16;
    // SF_FALSE leaves the descriptor to the FILE, so sf_close does not close it and stream_ needs
    // its own fclose.
    file_ = sf_open_fd(fileno(file), SFM_WRITE, &info, SF_FALSE);
    if (file_ && kind == WavKind::RiffIfFits) {
        sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }
    if (!file_) {
        fclose(file);
        stream_ = nullptr;
        throw std::runtime_error("--audio: cannot write '" + path + "' as a WAV file (it must be a seekable file)");
    }
}

WavFile::~WavFile()
{
    // Has work to do only if runEnded, which nulls both handles, was not reached.
    if (file_) {
        sf_close(file_);
    }
    if (stream_) {
        fclose(stream_);
    }
}

void WavFile::pinChanged(DeviceTime t, Signal s, bool high)
{
    if (s == Signal::Beeper) {
        sound_.level(t, high);
    }
}

void WavFile::timePassed(DeviceTime t)
{
    sound_.advance(t);
}

void WavFile::runEnded(DeviceTime t)
{
    sound_.advance(t);
    sound_.flush();
    if (file_ && sf_error(file_) != SF_ERR_NO_ERROR && error_.empty()) {
        error_ = "cannot write '" + path_ + "': " + sf_strerror(file_);
    }
    // libsndfile closes first, as it may still update the header through the descriptor that
    // fclose then ends.
    if (file_ && sf_close(file_) != 0 && error_.empty()) {
        error_ = "cannot write '" + path_ + "'";
    }
    file_ = nullptr;
    if (stream_ && fclose(stream_) != 0 && error_.empty()) {
        error_ = "cannot write '" + path_ + "'";
    }
    stream_ = nullptr;
}
