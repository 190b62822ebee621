// The audio-file verbs over libsndfile: WAV and FLAC.
#include <sndfile.h>

#include <vector>

#include "tools/render/audio_file.h"

namespace audio {

// interleaved stays between writes so its storage is reused, and failed, once set, stays set until
// the file is closed.
struct AudioFile {
    SNDFILE* handle = nullptr;
    int channels = 2;
    std::vector<float> interleaved;
    bool failed = false;
};

namespace {

int subtypeFor(SampleFormat format) {
    switch (format) {
    case SampleFormat::pcm16: return SF_FORMAT_PCM_16;
    case SampleFormat::pcm24: return SF_FORMAT_PCM_24;
    case SampleFormat::float32: return SF_FORMAT_FLOAT;
    }
    return SF_FORMAT_PCM_24;
}

}  // namespace

bool canWrite(const AudioFileLayout& layout, std::string& error) {
    if (layout.container == Container::flac && layout.format == SampleFormat::float32) {
        error = "FLAC holds 16- or 24-bit samples only; choose --format 16 or 24, or a .wav file";
        return false;
    }
    return true;
}

AudioFile* createAudioFile(const std::string& path, const AudioFileLayout& layout,
                           std::string& error) {
    if (!canWrite(layout, error)) return nullptr;
    SF_INFO info{};
    info.samplerate = layout.sampleRate;
    info.channels = layout.channels;
    switch (layout.container) {
    case Container::wav: info.format = SF_FORMAT_WAV | subtypeFor(layout.format); break;
    case Container::flac: info.format = SF_FORMAT_FLAC | subtypeFor(layout.format); break;
    // Vorbis stores no fixed sample width, so layout.format has no effect here.
    case Container::ogg: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    }
    if (!sf_format_check(&info)) {
        error = "libsndfile cannot write this format";
        return nullptr;
    }
    SNDFILE* handle = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!handle) {
        // No handle exists after a failed open, so the null argument asks for the library's own
        // last error.
        error = "cannot create " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    // Loud passages are limited to full scale rather than wrapped around.
    sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // No PEAK chunk: it carries a time stamp, and the same render should give
    // the same file.
    sf_command(handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Allocated after the checks and the open, so the failure returns above have no object to
    // free.
    AudioFile* file = new AudioFile;
    file->handle = handle;
    file->channels = layout.channels;
    return file;
}

// Weaves separate channel arrays into one: frame i of channel c lands at i * channels + c, so in
// stereo frame 3 on the right goes to index 7.
bool writeAudioFrames(AudioFile& file, const float* const* channel, int frames) {
    if (file.failed) return false;
    file.interleaved.resize(static_cast<size_t>(frames) * file.channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < file.channels; ++c)
            file.interleaved[static_cast<size_t>(i) * file.channels + c] = channel[c][i];
    sf_count_t written = sf_writef_float(file.handle, file.interleaved.data(), frames);
    // A short write marks the file for good: later writes are refused, and closeAudioFile reports
    // the failure.
    if (written != frames) file.failed = true;
    return !file.failed;
}

bool closeAudioFile(AudioFile* file, std::string& error) {
    bool ok = !file->failed;
    // Asked before sf_close, since the handle is no longer valid afterwards.
    if (!ok) error = std::string("writing the audio file failed: ") + sf_strerror(file->handle);
    // Closing happens even after a failed write; the test of ok keeps the write's message from
    // being replaced.
    if (sf_close(file->handle) != 0 && ok) {
        error = "closing the audio file failed";
        ok = false;
    }
    delete file;
    return ok;
}

}  // namespace audio
