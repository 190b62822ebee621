// A small WAV writer of our own for builds without libsndfile (Windows):
// interleaved stereo or mono, 16- or 24-bit PCM or 32-bit float, streamed
// to disk with the sizes filled in when the file is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace audio {

enum class SampleFormat { pcm16, pcm24, float32 };

struct WavWriter {
    std::FILE* file = nullptr;
    SampleFormat format = SampleFormat::pcm24;
    int channels = 2;
    int sampleRate = 44100;
    uint64_t frames = 0;  // frames written so far
    bool failed = false;  // a write went wrong; finishing reports it
};

int bytesPerSample(SampleFormat format);

// One float sample as a PCM integer of the given width: scaled by 2^(bits-1),
// rounded to nearest, limited to the integer's range.
int32_t quantizeSample(float sample, int bits);

bool openWav(WavWriter& writer, const std::string& path, SampleFormat format, int channels,
             int sampleRate, std::string& error);

// channel[c] points at frames samples of channel c.
bool writeWavFrames(WavWriter& writer, const float* const* channel, int frames);

// Completes the header and closes the file; false if anything failed.
bool finishWav(WavWriter& writer, std::string& error);

}  // namespace audio
