// Our own WAV writer read back by libsndfile (an independent reader), and
// the native audio-file verbs' WAV and FLAC output.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/render/audio_file.h"
#include "tools/render/wav_writer.h"

namespace {

using audio::SampleFormat;

// Writes known signals to temporary files through two writers, reads them back with libsndfile and
// compares format, rate, frame count and samples. The signal function supplies the data, with
// clipping cases at its start, and readBack returns a whole file both as floats and as integers.
// The WAV writer is held to exact codes, the native files to within one quantisation step.
// Separate tests check the raw chunk sizes, the choice of container by file extension and the
// refusal of float FLAC.
std::string formatName(SampleFormat f) {
    return f == SampleFormat::pcm16 ? "pcm16" : f == SampleFormat::pcm24 ? "pcm24" : "float";
}

// TempDir ends in a path separator, so plain joining works. Tests that may run at the same time
// need different names.
std::string tempPath(const std::string& name) { return ::testing::TempDir() + "zel_audio_" + name; }

// A test signal: exact multiples of the 24-bit step, a few values beyond
// full scale, and a sweep of ordinary values.
std::vector<float> signal(int frames, int channel) {
    std::vector<float> s(static_cast<size_t>(frames));
    // The frequency grows with the channel number, so swapped channels would show up, and the
    // factor 0.9 keeps the sweep itself inside full scale.
    for (int i = 0; i < frames; ++i)
        s[i] = static_cast<float>(std::sin(0.01 * i * (channel + 1)) * 0.9);
    // The special values take indices 0 to 6. Shorter signals, the empty one included, go without
    // them.
    if (frames > 8) {
        s[0] = 1.5f;
        s[1] = -1.5f;
        s[2] = 1.0f;
        s[3] = -1.0f;
        s[4] = 0.0f;
        // Exactly code 12345 in 24 bits. In 16 bits it falls between codes, at about 48.2, and so
        // exercises rounding.
        s[5] = static_cast<float>(12345.0 / 8388608.0);
        // Exact in both depths: code -300 in 16 bits and -76800 in 24.
        s[6] = static_cast<float>(-300.0 / 32768.0);
    }
    return s;
}

struct ReadBack {
    // Zeroed because sf_open expects a cleared format field when it opens a file for reading.
    SF_INFO info{};
    std::vector<float> floats;  // interleaved
    std::vector<int> ints;      // interleaved, left-justified 32-bit
};

// Decodes the file twice, as floats and as integers. Returns false if it cannot be opened or if
// either pass yields fewer frames than the header promised.
bool readBack(const std::string& path, ReadBack& out) {
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &out.info);
    if (!f) return false;
    size_t n = static_cast<size_t>(out.info.frames * out.info.channels);
    out.floats.resize(n);
    out.ints.resize(n);
    sf_count_t a = sf_readf_float(f, out.floats.data(), out.info.frames);
    // Without going back to frame 0, the integer pass would start at the end of the file and read
    // nothing.
    sf_seek(f, 0, SEEK_SET);
    sf_count_t b = sf_readf_int(f, out.ints.data(), out.info.frames);
    sf_close(f);
    return a == out.info.frames && b == out.info.frames;
}

struct WavCase {
    SampleFormat format;
    int channels;
    int rate;
    int frames;
    int subtype;
};

class OwnWavWriter : public ::testing::TestWithParam<WavCase> {};

TEST_P(OwnWavWriter, LibsndfileReadsWhatWasWritten) {
    const WavCase c = GetParam();
    std::vector<std::vector<float>> data;
    std::vector<const float*> channel;
    for (int ch = 0; ch < c.channels; ++ch) data.push_back(signal(c.frames, ch));
    for (auto& d : data) channel.push_back(d.data());
    // The name carries format, channels and frames but not the rate, so cases that differ in rate
    // alone would share a file.
    std::string path =
        tempPath("own_" + std::to_string(int(c.format)) + "_" + std::to_string(c.channels) + "_" +
                 std::to_string(c.frames) + ".wav");
    audio::WavWriter w;
    std::string error;
    ASSERT_TRUE(audio::openWav(w, path, c.format, c.channels, c.rate, error)) << error;
    // Written in uneven pieces, as the renderer's blocks arrive.
    int done = 0, piece = 1;
    while (done < c.frames) {
        int n = std::min(piece, c.frames - done);
        std::vector<const float*> at;
        for (auto p : channel) at.push_back(p + done);
        ASSERT_TRUE(audio::writeWavFrames(w, at.data(), n));
        done += n;
        piece = piece * 3 + 1;
    }
    ASSERT_TRUE(audio::finishWav(w, error)) << error;

    ReadBack r;
    ASSERT_TRUE(readBack(path, r));
    EXPECT_EQ(r.info.format, SF_FORMAT_WAV | c.subtype);
    EXPECT_EQ(r.info.samplerate, c.rate);
    EXPECT_EQ(r.info.channels, c.channels);
    // Must hold before the loop below, which indexes the decoded samples by the expected frame
    // count.
    ASSERT_EQ(r.info.frames, c.frames);
    // Float cases get 24 here too, but they leave the loop body before the value is used.
    const int bits = c.format == SampleFormat::pcm16 ? 16 : 24;
    const double step = std::ldexp(1.0, -(bits - 1));
    for (int i = 0; i < c.frames; ++i) {
        for (int ch = 0; ch < c.channels; ++ch) {
            float x = data[ch][i];
            size_t at = static_cast<size_t>(i) * c.channels + ch;
            if (c.format == SampleFormat::float32) {
                // Float files are not clipped, so 1.5 has to come back as 1.5.
                ASSERT_EQ(r.floats[at], x) << i;  // bit for bit
                continue;
            }
            // Full scale clips to the largest code, below -1 to the smallest;
            // in between, the nearest code.
            double code = double(r.ints[at]) / std::ldexp(1.0, 32 - bits);
            double top = std::ldexp(1.0, bits - 1);
            // In 16 bits top is 32768, so 1.0 and 1.5 both want 32767, -1.5 wants -32768, and
            // 12345 / 8388608 wants 48.
            double want = x >= 1.0f ? top - 1 : x <= -1.0f ? -top : std::nearbyint(x * top);
            ASSERT_EQ(code, want) << "frame " << i << " channel " << ch << " x " << x;
            // In range, rounding may cost half a step. Clipping 1.5 costs 0.5 plus one step, about
            // 0.50003 in 16 bits, hence the looser 0.51.
            ASSERT_LE(std::fabs(code * step - x), x > -1.0f && x < 1.0f ? step / 2 : 0.51);
        }
    }
    std::remove(path.c_str());
}

// The mono 24-bit case holds 4001 * 3 = 12003 data bytes, an odd number. The last case has no
// frames and checks that a file without samples still reads back.
INSTANTIATE_TEST_SUITE_P(
    Formats, OwnWavWriter,
    ::testing::Values(WavCase{SampleFormat::pcm16, 2, 44100, 5000, SF_FORMAT_PCM_16},
                      WavCase{SampleFormat::pcm24, 2, 48000, 5000, SF_FORMAT_PCM_24},
                      WavCase{SampleFormat::float32, 2, 96000, 5000, SF_FORMAT_FLOAT},
                      // Odd data size: the chunk needs its pad byte.
                      WavCase{SampleFormat::pcm24, 1, 88200, 4001, SF_FORMAT_PCM_24},
                      WavCase{SampleFormat::pcm16, 1, 44100, 0, SF_FORMAT_PCM_16}),
    [](const ::testing::TestParamInfo<WavCase>& info) {
        return formatName(info.param.format) + "_" + std::to_string(info.param.channels) + "ch_" +
               std::to_string(info.param.rate) + "_" + std::to_string(info.param.frames);
    });

// The byte layout a reader relies on: RIFF sizes that add up.
TEST(OwnWavWriter, ChunkSizesAddUp) {
    std::string path = tempPath("sizes.wav");
    audio::WavWriter w;
    std::string error;
    ASSERT_TRUE(audio::openWav(w, path, SampleFormat::pcm24, 1, 44100, error));
    float x[3] = {0.1f, 0.2f, 0.3f};
    const float* ch[1] = {x};
    ASSERT_TRUE(audio::writeWavFrames(w, ch, 3));
    ASSERT_TRUE(audio::finishWav(w, error));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Larger than the 54 bytes expected, so surplus bytes would raise the count instead of going
    // unseen.
    unsigned char b[64] = {};
    size_t n = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    // Assembles a little-endian value. The top byte is made unsigned before its shift, because 128
    // or more shifted by 24 would not fit an int.
    auto u32 = [&](int at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | unsigned(b[at + 3]) << 24;
    };
    EXPECT_EQ(n, 44u + 9 + 1);  // header, 9 data bytes, pad byte
    // The RIFF size leaves out its own first 8 bytes but includes the pad byte: 54 - 8 = 46. The
    // data size below leaves the pad out and stays 9.
    EXPECT_EQ(u32(4), n - 8);
    EXPECT_EQ(u32(40), 9u);
    std::remove(path.c_str());
}

TEST(AudioFile, ContainerFollowsTheExtension) {
    struct Case {
        const char* path;
        bool ok;
        audio::Container container;
    };
    // The match ignores case and looks at the end of the file name alone: a dot in a directory
    // name does not count. In rows with ok false the container is a filler and is not compared.
    const Case cases[] = {
        {"out.wav", true, audio::Container::wav},      {"OUT.WAV", true, audio::Container::wav},
        {"a.b/c.flac", true, audio::Container::flac},  {"x.Flac", true, audio::Container::flac},
        {"out.mp3", false, audio::Container::wav},     {"out", false, audio::Container::wav},
        {"dir.wav/out", false, audio::Container::wav},
    };
    for (const Case& c : cases) {
        audio::Container got = audio::Container::wav;
        EXPECT_EQ(audio::containerForPath(c.path, got), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(got, c.container) << c.path;
        }
    }
}

struct NativeCase {
    audio::Container container;
    SampleFormat format;
    int rate;
    int expectedFormat;
};

class NativeAudioFile : public ::testing::TestWithParam<NativeCase> {};

TEST_P(NativeAudioFile, WritesStereoAtTheRequestedRate) {
    const NativeCase c = GetParam();
    audio::AudioFileLayout layout;
    layout.container = c.container;
    layout.format = c.format;
    layout.sampleRate = c.rate;
    std::string path = tempPath("native_" + std::to_string(c.rate) +
                                (c.container == audio::Container::flac ? ".flac" : ".wav"));
    std::string error;
    audio::AudioFile* file = audio::createAudioFile(path, layout, error);
    ASSERT_NE(file, nullptr) << error;
    std::vector<float> left = signal(3000, 0), right = signal(3000, 1);
    const float* ch[2] = {left.data(), right.data()};
    ASSERT_TRUE(audio::writeAudioFrames(*file, ch, 3000));
    // Closed before reading, so that libsndfile sees the finished file.
    ASSERT_TRUE(audio::closeAudioFile(file, error)) << error;
    ReadBack r;
    ASSERT_TRUE(readBack(path, r));
    EXPECT_EQ(r.info.format, c.expectedFormat);
    EXPECT_EQ(r.info.samplerate, c.rate);
    ASSERT_EQ(r.info.channels, 2);
    ASSERT_EQ(r.info.frames, 3000);
    const double step = c.format == SampleFormat::pcm16 ? 1.0 / 32768 : 1.0 / 8388608;
    // Starts past the special values, some of which clip and would miss the tolerance of one step.
    for (int i = 7; i < 3000; ++i) {
        ASSERT_NEAR(r.floats[2 * i], left[i], step) << i;
        ASSERT_NEAR(r.floats[2 * i + 1], right[i], step) << i;
    }
    // Beyond full scale clips instead of wrapping round.
    EXPECT_GT(r.floats[0], 0.99f);
    // Samples are interleaved, so index 0 is the left 1.5 of frame 0 and index 2 the left -1.5 of
    // frame 1. Wrapping would have flipped their signs.
    EXPECT_LT(r.floats[2], -0.99f);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, NativeAudioFile,
                         ::testing::Values(NativeCase{audio::Container::wav, SampleFormat::pcm24,
                                                      44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                                           NativeCase{audio::Container::wav, SampleFormat::pcm16,
                                                      48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                           NativeCase{audio::Container::flac, SampleFormat::pcm24,
                                                      88200, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                                           NativeCase{audio::Container::flac, SampleFormat::pcm16,
                                                      96000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16}),
                         [](const ::testing::TestParamInfo<NativeCase>& info) {
                             return std::string(info.param.container == audio::Container::flac
                                                    ? "flac_"
                                                    : "wav_") +
                                    formatName(info.param.format) + "_" +
                                    std::to_string(info.param.rate);
                         });

TEST(NativeAudioFile, FlacRefusesFloatSamples) {
    audio::AudioFileLayout layout;
    layout.container = audio::Container::flac;
    layout.format = SampleFormat::float32;
    std::string error;
    // The refusal must come from both places: canWrite gives a message that names FLAC, and
    // createAudioFile returns null for the same layout.
    EXPECT_FALSE(audio::canWrite(layout, error));
    EXPECT_NE(error.find("FLAC"), std::string::npos);
    EXPECT_EQ(audio::createAudioFile(tempPath("f.flac"), layout, error), nullptr);
}

}  // namespace
