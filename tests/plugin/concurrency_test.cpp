// Hosts call the plug-in from several threads at once: automation and the
// user interface change parameters and programs, a control thread suspends,
// resumes and re-prepares it, while the audio thread plays notes. These tests
// do all of that at once. Under ThreadSanitizer they show any state shared
// without a guard; in every build they show that the audio stays sound (every
// sample written, finite, within the output bound) and that nothing hangs.
// Each thread runs a fixed number of operations; no timing is asserted.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/param_id.h"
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
                            int64_t minimumBlocks, uint32_t seed, bool drawbarControllers = true) {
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
        if (drawbarControllers && random() % 8 == 0)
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
    // Program changes stop the notes, but the run is not silent.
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

namespace {

// What a parameter can answer: every value and text a lone thread sees for
// the given host values and for every program.
struct Answers {
    std::vector<float> values;
    std::vector<std::string> texts;
    bool holds(float v) const { return std::find(values.begin(), values.end(), v) != values.end(); }
    bool holds(const std::string& t) const {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    }
};

Answers answersOf(int32_t index, std::initializer_list<float> hostValues) {
    host::Plugin lone = loadBuiltPlugin();
    Answers a;
    for (float x : hostValues) {
        lone.setParameter(index, x);
        a.values.push_back(lone.getParameter(index));
        a.texts.push_back(lone.parameterDisplay(index));
    }
    for (int32_t p = 0; p < 4; ++p) {
        lone.setProgram(p);
        a.values.push_back(lone.getParameter(index));
        a.texts.push_back(lone.parameterDisplay(index));
    }
    return a;
}

constexpr int kReads = 20000;

}  // namespace

// Two host threads read and set while the audio thread plays: each answer is
// a value and a text the parameter asked for can have, never another's.
TEST_F(PluginTest, AnswersBelongToTheirParameterWhileOtherThreadsSetAndRead) {
    const Answers drawbar = answersOf(0, {0.25f, 0.5f});
    const Answers volume = answersOf(26, {0.1f, 0.2f});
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
        // No drawbar controllers: they would set parameter 0 to values of their own.
        report = playUntil(plugin, controlsDone, 50, 4, false);
    });
    int64_t wrong = 0;
    std::thread setter([&] {
        start.arriveAndWait();
        std::mt19937 random(5);
        for (int i = 0; i < kReads; ++i) {
            plugin.setParameter(paramIndex(ParamId::Drawbar16), i % 2 ? 0.25f : 0.5f);
            plugin.setParameter(paramIndex(ParamId::Volume), i % 3 ? 0.1f : 0.2f);
            if (i % 2000 == 0) plugin.setProgram(static_cast<int32_t>(random() % 4));
            const int32_t other = static_cast<int32_t>(random() % 28);
            (void)plugin.getParameter(other);
            (void)plugin.parameterDisplay(other);
        }
        finished();
    });
    std::thread reader([&] {
        start.arriveAndWait();
        for (int i = 0; i < kReads; ++i) {
            if (!drawbar.holds(plugin.getParameter(paramIndex(ParamId::Drawbar16)))) ++wrong;
            if (!volume.holds(plugin.getParameter(paramIndex(ParamId::Volume)))) ++wrong;
            if (!drawbar.holds(plugin.parameterDisplay(paramIndex(ParamId::Drawbar16)))) ++wrong;
            if (!volume.holds(plugin.parameterDisplay(paramIndex(ParamId::Volume)))) ++wrong;
        }
        finished();
    });
    setter.join();
    reader.join();
    audio.join();
    EXPECT_EQ(wrong, 0);
    expectSound(report);
}

// Every event of a block is applied, in order, whatever another thread sets
// meanwhile: short notes leave no key sounding.
TEST_F(PluginTest, ShortNotesEndSilentWhileAnotherThreadSetsBackToBack) {
    constexpr int32_t kFrames = 256;
    constexpr int kEpisodes = 300;
    plugin.resume();
    std::atomic<bool> done{false};
    std::thread automation([&] {
        std::mt19937 random(6);
        while (!done.load()) {
            plugin.setParameter(paramIndex(ParamId::Click), hostValue(random));
            plugin.setParameter(paramIndex(ParamId::WaveParam0), (random() % 50) * 0.02f);
        }
    });
    std::vector<float> left(kFrames), right(kFrames);
    for (int e = 0; e < kEpisodes; ++e) {
        std::vector<host::MidiMessage> notes;
        for (uint8_t k = 0; k < 8; ++k) {
            const uint8_t note = static_cast<uint8_t>(40 + (e * 8 + k) % 70);
            notes.push_back({k * 30, {0x90, note, 100}});
            notes.push_back({k * 30 + 15, {0x80, note, 0}});
        }
        plugin.sendMidi(notes);
        plugin.process(left.data(), right.data(), kFrames);
    }
    done.store(true);
    automation.join();
    // Two seconds for every release and the echo to die away.
    for (int32_t b = 0; b < 2 * 44100 / kFrames; ++b)
        plugin.process(left.data(), right.data(), kFrames);
    float loudest = 0.0f;
    for (int32_t b = 0; b < 8; ++b) {
        plugin.process(left.data(), right.data(), kFrames);
        for (int32_t i = 0; i < kFrames; ++i)
            loudest = std::max({loudest, std::fabs(left[i]), std::fabs(right[i])});
    }
    EXPECT_LT(loudest, 1e-4f) << "a key still sounds";
}

// A held chord goes on sounding in every block while another thread moves
// knobs and the wave knobs: no chunk is skipped or silenced.
TEST_F(PluginTest, HeldChordHasNoSilentBlockWhileAnotherThreadMovesKnobs) {
    constexpr int32_t kFrames = 64;
    plugin.resume();
    std::vector<host::MidiMessage> chord;
    for (uint8_t n : {48, 52, 55, 60, 64, 67, 72, 76, 79, 84}) chord.push_back({0, {0x90, n, 100}});
    plugin.sendMidi(chord);
    std::vector<float> left(kFrames), right(kFrames);
    for (int b = 0; b < 200; ++b) plugin.process(left.data(), right.data(), kFrames);  // attack
    std::atomic<bool> done{false};
    std::thread knobs([&] {
        std::mt19937 random(7);
        static constexpr ParamId kKnobs[] = {
            ParamId::Click,       ParamId::WaveType,    ParamId::WaveParam0,  ParamId::WaveParam1,
            ParamId::OnOffset,    ParamId::HighPass,    ParamId::LowPass,     ParamId::ChorusFreq,
            ParamId::ChorusDelay, ParamId::ChorusDepth, ParamId::TremoloFreq, ParamId::TremoloDepth,
            ParamId::ReverbLevel, ParamId::ReverbTime,  ParamId::ChorusRatio};
        for (int i = 0; !done.load(); ++i)
            plugin.setParameter(paramIndex(kKnobs[random() % std::size(kKnobs)]),
                                std::uniform_real_distribution<float>(0.2f, 1.0f)(random));
    });
    int silent = 0;
    for (int b = 0; b < 3000; ++b) {
        plugin.process(left.data(), right.data(), kFrames);
        bool any = false;
        for (int32_t i = 0; i < kFrames && !any; ++i) any = left[i] != 0.0f || right[i] != 0.0f;
        if (!any) ++silent;
    }
    done.store(true);
    knobs.join();
    EXPECT_EQ(silent, 0);
}
