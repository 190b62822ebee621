// The audio-file verbs over our own WAV writer, for builds without libsndfile.
#include "tools/render/audio_file.h"

namespace audio {

// Shares its name and its functions with the libsndfile version but not its fields, so a build
// links one or the other.
struct AudioFile {
    WavWriter wav;
};

bool canWrite(const AudioFileLayout& layout, std::string& error) {
    if (layout.container != Container::wav) {
        error = "this build writes WAV only; FLAC and Ogg need the native build (libsndfile)";
        return false;
    }
    return true;
}

AudioFile* createAudioFile(const std::string& path, const AudioFileLayout& layout,
                           std::string& error) {
    if (!canWrite(layout, error)) return nullptr;
    AudioFile* file = new AudioFile;
    if (!openWav(file->wav, path, layout.format, layout.channels, layout.sampleRate, error)) {
        // Nobody else holds this object yet, so a failed open frees it here.
        delete file;
        return nullptr;
    }
    return file;
}

bool writeAudioFrames(AudioFile& file, const float* const* channel, int frames) {
    return writeWavFrames(file.wav, channel, frames);
}

bool closeAudioFile(AudioFile* file, std::string& error) {
    // Finishing needs the writer inside file, so it comes before the delete, which happens whether
    // or not finishing succeeded.
    bool ok = finishWav(file->wav, error);
    delete file;
    return ok;
}

}  // namespace audio
