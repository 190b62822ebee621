// The renderer's audio output: WAV or FLAC chosen by the file's extension.
// Natively the files are written by libsndfile; the Windows build, which has
// no libsndfile, writes WAV through our own writer behind the same verbs.
#pragma once

#include <string>

#include "tools/render/wav_writer.h"

namespace audio {

enum class Container { wav, flac, ogg };  // ogg: Vorbis, the sample format unused

struct AudioFileLayout {
    Container container = Container::wav;
    SampleFormat format = SampleFormat::pcm24;
    int sampleRate = 44100;
    int channels = 2;
};

struct AudioFile;  // one per back end

// The container named by the path's extension (.wav, .flac or .ogg, any case).
bool containerForPath(const std::string& path, Container& container);

// Whether this build can write the combination (FLAC has no float samples,
// the Windows build writes WAV only); explains why not in error.
bool canWrite(const AudioFileLayout& layout, std::string& error);

AudioFile* createAudioFile(const std::string& path, const AudioFileLayout& layout,
                           std::string& error);

// channel[c] points at frames samples of channel c.
bool writeAudioFrames(AudioFile& file, const float* const* channel, int frames);

// Finishes and closes the file and frees the record; false if anything failed.
bool closeAudioFile(AudioFile* file, std::string& error);

}  // namespace audio
