// Live use, paced in real time: a held ten-note chord in 256-frame blocks at
// 48000 Hz while another thread moves parameters 30 times a second, the wave
// knobs twice a second and programs once a second (each program change
// stops the notes; the player strikes the chord again at once, as a host's
// player does after the next block). The same schedule is then run with
// every change made on the audio thread between blocks. Fails (exit code 1)
// when the live run has a silent block or a run of exact zeros, a
// sample-to-sample jump well beyond what the same changes give on one
// thread, or when a parameter does not answer the last value set.
//   zel_live_soak [--seconds N] [--plugin PATH]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/param_id.h"
#include "tools/host/vst_host.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kFrames = 256;
constexpr int kChangesPerSecond = 30;

using Clock = std::chrono::steady_clock;

// The k-th change of the schedule: index kProgramChange is a program.
constexpr int32_t kProgramChange = kParamCount;

struct Change {
    int32_t index;
    float x;
};

Change changeAt(int k, std::mt19937& random) {
    if (k % kChangesPerSecond == 0) return {kProgramChange, static_cast<float>(random() % 4)};
    if (k % (kChangesPerSecond / 2) == 7)
        return {paramIndex(ParamId::WaveType) + static_cast<int32_t>(random() % 3),
                (random() % 5) * 0.25f};
    // Knobs that leave the chord audible: no drawbar, volume or expression to 0.
    static constexpr ParamId kKnobs[] = {
        ParamId::Click,        ParamId::OnOffset,    ParamId::HighPass,   ParamId::LowPass,
        ParamId::ChorusFreq,   ParamId::ChorusDelay, ParamId::ChorusDepth, ParamId::TremoloFreq,
        ParamId::TremoloDepth, ParamId::ReverbLevel, ParamId::ReverbTime, ParamId::Age,
        ParamId::ChorusRatio};
    return {paramIndex(kKnobs[random() % std::size(kKnobs)]),
            std::uniform_real_distribution<float>(0.1f, 0.9f)(random)};
}

void apply(const host::Plugin& p, const Change& c) {
    if (c.index == kProgramChange)
        p.setProgram(static_cast<int32_t>(c.x));
    else
        p.setParameter(c.index, c.x);
}

host::Plugin openPlugin(const std::string& path) {
    host::Plugin p = host::loadPlugin(path);
    if (!p) return p;
    p.open();
    p.setSampleRate(kRate);
    p.setBlockSize(kFrames);
    p.resume();
    return p;
}

std::vector<host::MidiMessage> chord() {
    std::vector<host::MidiMessage> m;
    for (uint8_t n : {48, 52, 55, 60, 64, 67, 72, 76, 79, 84}) m.push_back({0, {0x90, n, 100}});
    return m;
}

// A sounding chord is never exactly zero for this many samples running: such
// a run is a stretch written as silence, whole block or not.
constexpr int32_t kGapSamples = 16;

struct Run {
    long blocks = 0;
    long silent = 0;
    long gaps = 0;  // runs of at least kGapSamples exact zeros
    float largestJump = 0.0f;
    long late = 0;  // blocks that ended after their deadline
    int32_t zerosRunning = 0;
};

void measure(const std::vector<float>& l, const std::vector<float>& r, float& previousL,
             float& previousR, Run& run) {
    bool any = false;
    for (int32_t i = 0; i < kFrames; ++i) {
        const bool zero = l[i] == 0.0f && r[i] == 0.0f;
        any = any || !zero;
        run.zerosRunning = zero ? run.zerosRunning + 1 : 0;
        if (run.zerosRunning == kGapSamples) ++run.gaps;
        run.largestJump = std::max({run.largestJump, std::fabs(l[i] - previousL),
                                    std::fabs(r[i] - previousR)});
        previousL = l[i];
        previousR = r[i];
    }
    if (!any) ++run.silent;
    ++run.blocks;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60.0;
    std::string path = host::defaultPluginPath();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (arg == "--plugin") path = argv[i + 1];
    }
    host::setVersionAnswer(2400);
    const long blocks = static_cast<long>(seconds * kRate / kFrames);
    const double blockSeconds = kFrames / static_cast<double>(kRate);
    const int changes = static_cast<int>(seconds * kChangesPerSecond);

    // Live: the changes from their own thread, the audio paced in real time.
    host::Plugin live = openPlugin(path);
    if (!live) {
        std::fprintf(stderr, "live_soak: %s\n", live.error.c_str());
        return 1;
    }
    std::atomic<int> programsSet{0};
    std::vector<Change> lastSet(kParamCount, Change{-1, 0.0f});
    Run a;
    std::atomic<bool> audioStarted{false};
    std::thread audio([&] {
        std::vector<float> l(kFrames), r(kFrames);
        float pl = 0.0f, pr = 0.0f;
        int struck = -1;
        const Clock::time_point start = Clock::now();
        for (long b = 0; b < blocks; ++b) {
            const int programs = programsSet.load();
            if (programs != struck) {
                live.sendMidi(chord());
                struck = programs;
            }
            live.process(l.data(), r.data(), kFrames);
            audioStarted.store(true);
            if (b > 0) measure(l, r, pl, pr, a);
            const Clock::time_point deadline =
                start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>((b + 1) * blockSeconds));
            if (Clock::now() > deadline) ++a.late;
            std::this_thread::sleep_until(deadline);
        }
    });
    while (!audioStarted.load()) std::this_thread::yield();
    {
        std::mt19937 random(1);
        const Clock::time_point start = Clock::now();
        for (int k = 1; k < changes; ++k) {
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(k / static_cast<double>(kChangesPerSecond))));
            const Change c = changeAt(k, random);
            apply(live, c);
            if (c.index == kProgramChange) {
                programsSet.fetch_add(1);
                // The program sets all but the velocity curve and the ON offset.
                for (Change& set : lastSet)
                    if (set.index != paramIndex(ParamId::VelocitySens) &&
                        set.index != paramIndex(ParamId::OnOffset))
                        set.index = -1;
            } else {
                lastSet[c.index] = c;
            }
        }
    }
    audio.join();

    // The same schedule on one thread, each change between the blocks where
    // its time falls.
    host::Plugin alone = openPlugin(path);
    Run b;
    {
        std::mt19937 random(1);
        std::vector<float> l(kFrames), r(kFrames);
        float pl = 0.0f, pr = 0.0f;
        int k = 1;
        bool strike = true;
        for (long n = 0; n < blocks; ++n) {
            while (k < changes && k / static_cast<double>(kChangesPerSecond) <= n * blockSeconds) {
                const Change c = changeAt(k++, random);
                apply(alone, c);
                if (c.index == kProgramChange) strike = true;
            }
            if (strike) alone.sendMidi(chord());
            strike = false;
            alone.process(l.data(), r.data(), kFrames);
            if (n > 0) measure(l, r, pl, pr, b);
        }
    }

    // Every parameter answers the last value set, as a lone instance does.
    int stale = 0;
    host::Plugin lone = host::loadPlugin(path);
    for (const Change& c : lastSet) {
        if (c.index < 0) continue;
        lone.setParameter(c.index, c.x);
        if (live.getParameter(c.index) != lone.getParameter(c.index) ||
            live.parameterDisplay(c.index) != lone.parameterDisplay(c.index))
            ++stale;
    }

    // The largest jump depends on where each change meets the waves, which
    // moves by a block or so with the machine's timing: the bound leaves room
    // for that, while a stretch of silence shows as a gap on its own.
    const float jumpBound = b.largestJump * 2.0f + 0.01f;
    std::printf("live: %ld blocks, %ld silent, %ld gaps, largest jump %.4f, %ld late\n", a.blocks,
                a.silent, a.gaps, static_cast<double>(a.largestJump), a.late);
    std::printf("one thread: %ld blocks, %ld silent, %ld gaps, largest jump %.4f\n", b.blocks,
                b.silent, b.gaps, static_cast<double>(b.largestJump));
    std::printf("parameters not answering the last value set: %d\n", stale);
    const bool passed = a.silent == 0 && a.gaps == 0 && b.gaps == 0 &&
                        a.largestJump <= jumpBound && stale == 0;
    std::printf("live soak: %s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}
