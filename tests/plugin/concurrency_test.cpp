// Hosts call the plug-in from several threads at once: automation and the
// user interface change parameters and programs, a control thread suspends,
// resumes and re-prepares it, while the audio thread plays notes. These tests
// do all of that at once. Under ThreadSanitizer they show any state shared
// without a guard; in every build they show that the audio stays sound (every
// sample written, finite, within the output bound) and that nothing hangs.
// Each thread runs a fixed number of operations; no timing is asserted.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "tests/plugin/plugin_fixture.h"

namespace {

constexpr float kOutputBound = 1.004f;  // the output stage's largest gain
constexpr int32_t kLargestHostBlock = 2048;

// The audio thread: blocks of varying length, each with a few notes and
// controllers at offsets inside it, until the control threads are done.
struct AudioThreadReport {
    int64_t blocks = 0;
    int64_t frames = 0;
    int64_t unwritten = 0;  // samples still holding the sentinel
    int64_t notFinite = 0;
    int64_t outOfBounds = 0;
    int64_t sounding = 0;  // samples that are not zero
};

AudioThreadReport playUntil(const host::Plugin& plugin, const std::atomic<bool>& controlsDone,
                            int64_t minimumBlocks, uint32_t seed) {
    static constexpr int32_t kBlockSizes[] = {1, 17, 64, 256, 333, 512, 1024, 2048};
    std::mt19937 random(seed);
    std::vector<float> left(kLargestHostBlock), right(kLargestHostBlock);
    const float sentinel = std::numeric_limits<float>::quiet_NaN();
    AudioThreadReport report;
    uint8_t held[4] = {0, 0, 0, 0};
    while (!controlsDone.load() || report.blocks < minimumBlocks) {
        const int32_t n = kBlockSizes[random() % std::size(kBlockSizes)];
        std::vector<host::MidiMessage> events;
        for (uint8_t& note : held) {
            if (random() % 4) continue;
            const int32_t at = static_cast<int32_t>(random() % static_cast<uint32_t>(n));
            if (note) events.push_back({at, {0x80, note, 0}});
            note = static_cast<uint8_t>(36 + random() % 79);
            events.push_back({at, {0x90, note, static_cast<uint8_t>(1 + random() % 127)}});
        }
        if (random() % 8 == 0)
            events.push_back({0, {0xB0, static_cast<uint8_t>(20 + random() % 9),
                                  static_cast<uint8_t>(random() % 128)}});
        plugin.sendMidi(events);
        std::fill_n(left.data(), n, sentinel);
        std::fill_n(right.data(), n, sentinel);
        plugin.process(left.data(), right.data(), n);
        for (const std::vector<float>* channel : {&left, &right}) {
            for (int32_t i = 0; i < n; ++i) {
                const float x = (*channel)[i];
                if (std::isnan(x)) {
                    ++report.unwritten;  // the sentinel, or a NaN of our own making
                } else if (!std::isfinite(x)) {
                    ++report.notFinite;
                } else if (std::fabs(x) > kOutputBound) {
                    ++report.outOfBounds;
                } else if (x != 0.0f) {
                    ++report.sounding;
                }
            }
        }
        ++report.blocks;
        report.frames += n;
    }
    return report;
}

void expectSound(const AudioThreadReport& r) {
    EXPECT_GT(r.blocks, 0);
    EXPECT_EQ(r.unwritten, 0) << "of " << r.frames * 2 << " samples";
    EXPECT_EQ(r.notFinite, 0);
    EXPECT_EQ(r.outOfBounds, 0);
    // Changes skip chunks, but they must not silence the whole run.
    EXPECT_GT(r.sounding, 0);
}

// Any value a host might send, the odd ones included.
float hostValue(std::mt19937& random) {
    static constexpr float kOdd[] = {0.0f, 1.0f, -1.0f, 2.0f, 1e30f, -0.0f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity()};
    if (random() % 16 == 0) return kOdd[random() % std::size(kOdd)];
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
}

// Starts the threads together, so the changes meet the processing.
struct StartLine {
    explicit StartLine(int threads) : waiting(threads) {}
    void arriveAndWait() {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
    }
    std::atomic<int> waiting;
};

constexpr int kParameterChanges = 3000;
constexpr int kProgramChanges = 6;
constexpr int kParameterChangesBetweenPrograms = 100;
constexpr int64_t kMinimumBlocks = 400;

}  // namespace

TEST_F(PluginTest, ParameterAndProgramChangesFromTwoThreadsWhileProcessing) {
    plugin.open();
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(512);
    plugin.resume();

    StartLine start(3);
    std::atomic<bool> controlsDone{false};
    std::atomic<int> controlsRunning{2};
    auto finished = [&] {
        if (controlsRunning.fetch_sub(1) == 1) controlsDone.store(true);
    };
    AudioThreadReport report;
    std::thread audio([&] {
        start.arriveAndWait();
        report = playUntil(plugin, controlsDone, kMinimumBlocks, 1);
    });
    std::thread automation([&] {
        std::mt19937 random(2);
        start.arriveAndWait();
        for (int i = 0; i < kParameterChanges; ++i)
            plugin.setParameter(static_cast<int32_t>(random() % 28), hostValue(random));
        finished();
    });
    std::thread programs([&] {
        std::mt19937 random(3);
        start.arriveAndWait();
        for (int p = 0; p < kProgramChanges; ++p) {
            plugin.setProgram(static_cast<int32_t>(random() % 4));
            for (int i = 0; i < kParameterChangesBetweenPrograms; ++i)
                plugin.setParameter(static_cast<int32_t>(random() % 28), hostValue(random));
        }
        finished();
    });
    automation.join();
    programs.join();
    audio.join();
    expectSound(report);
    // Still answering and still in range after the storm.
    for (int32_t i = 0; i < 28; ++i) {
        const float v = plugin.getParameter(i);
        EXPECT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 2.0f) << i << ": " << v;
    }
    EXPECT_GE(plugin.program(), 0);
    EXPECT_LT(plugin.program(), 4);
}

TEST_F(PluginTest, SuspendResumeAndRePreparationWhileProcessing) {
    plugin.open();
    plugin.resume();

    StartLine start(3);
    std::atomic<bool> controlsDone{false};
    std::atomic<int> controlsRunning{2};
    auto finished = [&] {
        if (controlsRunning.fetch_sub(1) == 1) controlsDone.store(true);
    };
    AudioThreadReport report;
    std::thread audio([&] {
        start.arriveAndWait();
        report = playUntil(plugin, controlsDone, kMinimumBlocks, 4);
    });
    std::thread control([&] {
        static constexpr float kRates[] = {48000.0f, 22050.0f, 96000.0f, 8000.0f, 44100.0f};
        static constexpr int32_t kSizes[] = {64, 7, 4096, 1000, 256};
        start.arriveAndWait();
        for (size_t k = 0; k < std::size(kRates); ++k) {
            plugin.setBlockSize(kSizes[k]);
            for (int i = 0; i < 50; ++i) {
                plugin.suspend();
                plugin.resume();
            }
            plugin.setSampleRate(kRates[k]);
            // Both at once, in the order some hosts use.
            plugin.dispatch(vst::effSetBlockSizeAndSampleRate, 0, kSizes[(k + 2) % std::size(kSizes)],
                            nullptr, kRates[(k + 1) % std::size(kRates)]);
        }
        plugin.resume();
        finished();
    });
    std::thread automation([&] {
        std::mt19937 random(5);
        start.arriveAndWait();
        for (int i = 0; i < kParameterChanges; ++i)
            plugin.setParameter(static_cast<int32_t>(random() % 28), hostValue(random));
        finished();
    });
    control.join();
    automation.join();
    audio.join();
    expectSound(report);
}
