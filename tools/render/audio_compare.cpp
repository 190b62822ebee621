// zel_audio_compare: the largest sample difference between two audio files
// (any format libsndfile reads), the shorter one counted as continuing in
// silence. Used to compare the Windows build's renders with the native ones.
//   zel_audio_compare A B [--tolerance X]
// Exit 0 when the files have the same rate and channels and differ by at
// most X (default 0: bit-identical samples), 1 when they differ more, 2 when
// a file cannot be read.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/tool_help.h"

namespace {

struct Audio {
    SF_INFO info{};
    std::vector<float> samples;  // interleaved
};

bool load(const char* path, Audio& a) {
    SNDFILE* f = sf_open(path, SFM_READ, &a.info);
    if (!f) {
        std::fprintf(stderr, "zel_audio_compare: %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    a.samples.resize(static_cast<size_t>(a.info.frames * a.info.channels));
    sf_count_t n = sf_readf_float(f, a.samples.data(), a.info.frames);
    sf_close(f);
    return n == a.info.frames;
}

}  // namespace

const char* kHelp =
    "usage: zel_audio_compare A B [--tolerance X]\n"
    "\n"
    "Compares two audio files sample by sample and prints the largest difference.\n"
    "\n"
    "exit codes: 0 within the tolerance (default 0), 1 different, 2 bad command\n"
    "line or a file unreadable\n";

int main(int argc, char** argv) {
    if (tool::answeredHelpOrVersion(argc, argv, "zel_audio_compare", kHelp)) return 0;
    double tolerance = 0.0;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tolerance") == 0 && i + 1 < argc)
            tolerance = std::atof(argv[++i]);
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: zel_audio_compare A B [--tolerance X]\n");
        return 2;
    }
    Audio a, b;
    if (!load(files[0], a) || !load(files[1], b)) return 2;
    if (a.info.samplerate != b.info.samplerate || a.info.channels != b.info.channels) {
        std::printf("different layouts: %d Hz x %d against %d Hz x %d\n", a.info.samplerate,
                    a.info.channels, b.info.samplerate, b.info.channels);
        return 1;
    }
    const int ch = a.info.channels;
    const sf_count_t frames = std::max(a.info.frames, b.info.frames);
    double largest = 0.0;
    sf_count_t where = 0;
    int channel = 0;
    size_t differing = 0;
    for (sf_count_t i = 0; i < frames; ++i) {
        for (int c = 0; c < ch; ++c) {
            size_t at = static_cast<size_t>(i * ch + c);
            float x = i < a.info.frames ? a.samples[at] : 0.0f;
            float y = i < b.info.frames ? b.samples[at] : 0.0f;
            double d = std::fabs(double(x) - double(y));
            if (d > 0.0) ++differing;
            if (d > largest) {
                largest = d;
                where = i;
                channel = c;
            }
        }
    }
    std::printf("frames %lld and %lld; %zu samples differ; largest difference %.3g",
                static_cast<long long>(a.info.frames), static_cast<long long>(b.info.frames),
                differing, largest);
    if (largest > 0.0)
        std::printf(" (%.1f dBFS) at frame %lld, channel %d", 20.0 * std::log10(largest),
                    static_cast<long long>(where), channel + 1);
    std::printf("; tolerance %.3g\n", tolerance);
    return largest <= tolerance ? 0 : 1;
}
