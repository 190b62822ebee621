// The cost of one plug-in instance as a host sees it: rendering through
// processReplacing at 48000 Hz in 256-frame blocks with program "Sample0",
// and the cost of construction, memory and a wheel-table rebuild.
//
//   zel_perf render CASE   renders the case's warm-up, then one second that
//                          is measured; under callgrind only the
//                          processReplacing calls of that second are collected
//                          (run with --collect-atstart=no), else it prints the
//                          wall time per second of audio.
//   zel_perf render CASE --lv2
//                          the same through the LV2 bundle's run(), hosted on
//                          lilv with the bundle's "Sample0" preset.
//   zel_perf render strike10|restrike61
//                          fast playing, keys kept in their attack: a
//                          ten-note chord struck every 50 ms (held 25 ms),
//                          61 held keys struck again every 50 ms.
//   zel_perf blocks restrike61
//                          the 61-key re-strike natively: worst, 99.9th
//                          percentile and median time of a 256-frame block.
//   zel_perf instance      construction time, memory, rebuild time.
//   zel_perf changes       setParameter per parameter and setProgram on the
//                          audio thread (in place) and on another thread while
//                          audio runs (mailbox), median and worst; and
//                          processReplacing's 99.9th percentile and worst at
//                          64-frame blocks with and without those changes.
//   zel_perf construct|rebuild
//                          under callgrind, counts one construction or one
//                          parameter change that rebuilds the wheel tables.
//
// scripts/bench runs every case under callgrind and natively and prints the
// table.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

#include "engine/param_id.h"
#include "tools/common/tool_help.h"
#include "tools/host/vst_host.h"
#if defined(ZEL_PERF_LV2)
#include <memory>

#include "tools/lv2host/lv2_host.h"
#endif

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_TOGGLE_COLLECT
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 256;
constexpr int64_t kMeasured = 48000;  // one second

using Clock = std::chrono::steady_clock;

struct Case {
    const char* name;
    std::vector<int> notes;  // held through the measured second
    bool releaseFirst;       // release them before measuring
    bool untilSilent;        // wait for exact silence before measuring
};

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int n = from; n <= to; ++n) v.push_back(n);
    return v;
}

const std::vector<int> kChord = {36, 43, 48, 52, 55, 60, 64, 67, 72, 76};

std::vector<Case> cases() {
    return {
        {"silence", kChord, true, true},
        {"tails", kChord, true, false},
        {"one", {60}, false, false},
        {"chord10", kChord, false, false},
        {"keys61", range(36, 96), false, false},
        {"keys79", range(36, 114), false, false},
    };
}

struct Rig {
    host::Plugin plugin;
#if defined(ZEL_PERF_LV2)
    std::unique_ptr<lv2host::Instance> lv2;  // set: the LV2 build is measured
    std::vector<lv2host::Midi> pending;
#endif
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    bool sounded = false;  // a non-zero sample since the last reset

    explicit operator bool() const {
#if defined(ZEL_PERF_LV2)
        if (lv2) return lv2->ok();
#endif
        return static_cast<bool>(plugin);
    }

    // With measured set, callgrind collects inside processReplacing (or
    // run()) only.
    void render(int64_t frames, bool measured = false) {
        for (int64_t done = 0; done < frames;) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(kBlock, frames - done));
            renderTimed(n, measured);
            done += n;
        }
    }
    // Events at their frames in the next block.
    void send(const std::vector<host::MidiMessage>& messages) {
#if defined(ZEL_PERF_LV2)
        if (lv2) {
            for (const host::MidiMessage& m : messages)
                pending.push_back({static_cast<uint32_t>(m.deltaFrames),
                                   {m.bytes[0], m.bytes[1], m.bytes[2]}});
            return;
        }
#endif
        plugin.sendMidi(messages);
    }
    // One block of at most kBlock frames, its time returned.
    double renderTimed(int32_t n, bool measured) {
        const Clock::time_point start = Clock::now();
#if defined(ZEL_PERF_LV2)
        if (lv2) {
            lv2->prepareEvents(pending);
            pending.clear();
            if (measured) CALLGRIND_TOGGLE_COLLECT;
            lv2->runPrepared(left.data(), right.data(), static_cast<uint32_t>(n));
            if (measured) CALLGRIND_TOGGLE_COLLECT;
        } else
#endif
        {
            if (measured) CALLGRIND_TOGGLE_COLLECT;
            plugin.process(left.data(), right.data(), n);
            if (measured) CALLGRIND_TOGGLE_COLLECT;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        for (int32_t i = 0; i < n; ++i)
            if (left[i] != 0.0f || right[i] != 0.0f) sounded = true;
        return seconds;
    }
    void notes(const std::vector<int>& list, uint8_t status, uint8_t velocity) {
#if defined(ZEL_PERF_LV2)
        if (lv2) {
            for (int n : list) pending.push_back({0, {status, static_cast<uint8_t>(n), velocity}});
            return;
        }
#endif
        std::vector<host::MidiMessage> messages;
        for (int n : list) messages.push_back({0, {status, static_cast<uint8_t>(n), velocity}});
        plugin.sendMidi(messages);
    }
};

host::Plugin openPlugin() {
    host::setVersionAnswer(2400);
    host::Plugin plugin = host::loadPlugin(host::defaultPluginPath());
    if (!plugin) return plugin;
    plugin.open();
    plugin.setSampleRate(kRate);
    plugin.setBlockSize(kBlock);
    plugin.setProgram(0);
    plugin.resume();
    return plugin;
}

bool useLv2 = false;

#if defined(ZEL_PERF_LV2)
bool openLv2(Rig& rig) {
    rig.lv2 = std::make_unique<lv2host::Instance>(kRate, kBlock);
    LilvState* preset = lv2host::presetState(0);
    if (!rig.lv2->ok() || !preset) {
        std::fprintf(stderr, "zel_perf: the LV2 bundle did not load\n");
        return false;
    }
    const bool named = std::string(lilv_state_get_label(preset)) == "Sample0";
    rig.lv2->restore(preset);
    lilv_state_free(preset);
    rig.lv2->activate();
    if (!named) std::fprintf(stderr, "zel_perf: preset 0 is not \"Sample0\"\n");
    return named;
}
#endif

// Plays the case up to the second that is measured.
bool warmUp(const Case& c, Rig& rig) {
#if defined(ZEL_PERF_LV2)
    if (useLv2 && !openLv2(rig)) return false;
#endif
    if (!useLv2) rig.plugin = openPlugin();
    if (!rig) {
        std::fprintf(stderr, "zel_perf: %s\n", rig.plugin.error.c_str());
        return false;
    }
    if (!useLv2 && rig.plugin.programName() != "Sample0") {
        std::fprintf(stderr, "zel_perf: program 0 is \"%s\"\n", rig.plugin.programName().c_str());
        return false;
    }
    rig.render(4800);
    rig.notes(c.notes, 0x90, 100);
    // Past every attack, contact stagger, click, bounce and the percussion decay.
    rig.render(48000);
    if (c.releaseFirst) {
        rig.notes(c.notes, 0x80, 0);
        rig.render(2400);  // the voices' own release is over
    }
    if (c.untilSilent) {
        // Two seconds of exact zeros, within five minutes of audio.
        int64_t quiet = 0;
        for (int64_t t = 0; quiet < 96000 && t < 300 * 48000; t += kBlock) {
            rig.sounded = false;
            rig.render(kBlock);
            quiet = rig.sounded ? 0 : quiet + kBlock;
        }
        if (quiet < 96000) {
            std::fprintf(stderr, "zel_perf: the tails never ended\n");
            return false;
        }
    }
    rig.sounded = false;
    return true;
}

int renderCase(const Case& c) {
    const bool valgrind = RUNNING_ON_VALGRIND != 0;
    // Natively the wall time is the median over repeats of the whole case,
    // so a busy machine disturbs it less.
    const int repeats = valgrind ? 1 : 9;
    std::vector<double> seconds;
    bool sounded = false;
    for (int r = 0; r < repeats; ++r) {
        Rig rig;
        if (!warmUp(c, rig)) return 1;
        CALLGRIND_START_INSTRUMENTATION;  // the warm-up ran uninstrumented, for speed
        const Clock::time_point start = Clock::now();
        rig.render(kMeasured, true);
        const Clock::time_point end = Clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
        if (c.untilSilent && rig.sounded) {
            std::fprintf(stderr, "zel_perf: sound in the silent case\n");
            return 1;
        }
        sounded = rig.sounded;
    }
    std::sort(seconds.begin(), seconds.end());
    // frames measured, whether the output sounded, wall seconds per second of audio
    std::printf("frames %lld sounded %d wall %.6f\n", static_cast<long long>(kMeasured),
                sounded ? 1 : 0, seconds[seconds.size() / 2]);
    return 0;
}

// Fast playing: keys struck again and again, so that they stay in their
// attack (contacts closing, envelopes rising, click and bounce running).
struct StrikeCase {
    const char* name;
    std::vector<int> notes;
    int64_t period;  // frames from one strike to the next
    int64_t held;    // frames each strike is held before its release; 0: until struck again
};

std::vector<StrikeCase> strikeCases() {
    return {
        {"strike10", kChord, 2400, 1200},
        {"restrike61", range(36, 96), 2400, 0},
    };
}

const StrikeCase* findStrikeCase(const std::string& name) {
    static const std::vector<StrikeCase> all = strikeCases();
    for (const StrikeCase& c : all)
        if (c.name == name) return &c;
    return nullptr;
}

// Plays frames of the strike pattern from its first strike at frame 0,
// with each event at its frame inside the block; blockSeconds, when
// given, gets the time of every processReplacing call.
void playStrikes(const StrikeCase& c, Rig& rig, int64_t frames, bool measured,
                 std::vector<double>* blockSeconds) {
    for (int64_t t = 0; t < frames; t += kBlock) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(kBlock, frames - t));
        std::vector<host::MidiMessage> messages;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t at = (t + i) % c.period;
            const auto delta = static_cast<int32_t>(i);
            if (c.held > 0 && at == c.held)
                for (int note : c.notes)
                    messages.push_back({delta, {0x80, static_cast<uint8_t>(note), 0}});
            if (at == 0)
                for (int note : c.notes)
                    messages.push_back({delta, {0x90, static_cast<uint8_t>(note), 100}});
        }
        if (!messages.empty()) rig.send(messages);
        const double seconds = rig.renderTimed(n, measured);
        if (blockSeconds != nullptr) blockSeconds->push_back(seconds);
    }
}

// The keys held past their attack, then a second of strikes warms up.
bool warmUpStrikes(const StrikeCase& c, Rig& rig) {
    const Case held{c.name, c.notes, false, false};
    if (!warmUp(held, rig)) return false;
    playStrikes(c, rig, 48000, false, nullptr);
    rig.sounded = false;
    return true;
}

int renderStrikeCase(const StrikeCase& c) {
    const bool valgrind = RUNNING_ON_VALGRIND != 0;
    const int repeats = valgrind ? 1 : 9;
    std::vector<double> seconds;
    bool sounded = false;
    for (int r = 0; r < repeats; ++r) {
        Rig rig;
        if (!warmUpStrikes(c, rig)) return 1;
        CALLGRIND_START_INSTRUMENTATION;
        std::vector<double> blocks;
        playStrikes(c, rig, kMeasured, true, &blocks);
        double total = 0.0;
        for (double b : blocks) total += b;
        seconds.push_back(total);
        sounded = rig.sounded;
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("frames %lld sounded %d wall %.6f\n", static_cast<long long>(kMeasured),
                sounded ? 1 : 0, seconds[seconds.size() / 2]);
    return 0;
}

// Block times of twenty seconds of the case, natively.
int strikeBlockTimes(const StrikeCase& c) {
    Rig rig;
    if (!warmUpStrikes(c, rig)) return 1;
    std::vector<double> blocks;
    playStrikes(c, rig, 20 * kMeasured, false, &blocks);
    std::sort(blocks.begin(), blocks.end());
    const size_t p999 = std::min(blocks.size() - 1, (blocks.size() * 999) / 1000);
    std::printf("blocks %zu worst %.6f p999 %.6f median %.6f\n", blocks.size(), blocks.back(),
                blocks[p999], blocks[blocks.size() / 2]);
    return 0;
}

size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int instanceFigures() {
    host::setVersionAnswer(2400);
    // The library stays loaded, so the figures below are the instance's own.
    host::Plugin keeper = host::loadPlugin(host::defaultPluginPath());
    if (!keeper) {
        std::fprintf(stderr, "zel_perf: %s\n", keeper.error.c_str());
        return 1;
    }

    std::vector<double> construct, constructAt48k;
    for (int r = 0; r < 21; ++r) {
        const Clock::time_point start = Clock::now();
        host::Plugin p = host::loadPlugin(host::defaultPluginPath());
        const Clock::time_point built = Clock::now();
        p.open();
        p.setSampleRate(kRate);
        p.setBlockSize(kBlock);
        const Clock::time_point ready = Clock::now();
        construct.push_back(std::chrono::duration<double>(built - start).count());
        constructAt48k.push_back(std::chrono::duration<double>(ready - start).count());
    }

    const size_t before = heapInUse();
    size_t after = before;
    {
        host::Plugin p = openPlugin();
        std::vector<float> l(kBlock), r(kBlock);
        p.process(l.data(), r.data(), kBlock);
        after = heapInUse();
    }

    std::vector<double> rebuild;
    {
        host::Plugin p = openPlugin();
        for (int r = 0; r < 41; ++r) {
            // "Wave param 1" rebuilds the group and wheel tables.
            const float value = (r % 2) != 0 ? 0.2f : 0.06f;
            const Clock::time_point start = Clock::now();
            p.setParameter(paramIndex(ParamId::WaveParam0), value);
            rebuild.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }

    std::printf("construct %.6f construct48k %.6f memory %zu rebuild %.6f\n", median(construct),
                median(constructAt48k), after - before, median(rebuild));
    return 0;
}

// One construction or one wheel-table rebuild, for callgrind to count.
int countEvent(const std::string& event) {
    host::setVersionAnswer(2400);
    host::Plugin keeper = openPlugin();  // the library stays loaded
    if (!keeper) {
        std::fprintf(stderr, "zel_perf: %s\n", keeper.error.c_str());
        return 1;
    }
    CALLGRIND_START_INSTRUMENTATION;
    if (event == "construct") {
        CALLGRIND_TOGGLE_COLLECT;
        host::Plugin p = host::loadPlugin(host::defaultPluginPath());
        CALLGRIND_TOGGLE_COLLECT;
    } else {
        keeper.setParameter(paramIndex(ParamId::WaveParam0), 0.06f);
        CALLGRIND_TOGGLE_COLLECT;
        keeper.setParameter(paramIndex(ParamId::WaveParam0), 0.2f);
        CALLGRIND_TOGGLE_COLLECT;
    }
    std::printf("events 1\n");
    return 0;
}

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

host::Plugin chordAt64() {
    host::Plugin p = host::loadPlugin(host::defaultPluginPath());
    p.open();
    p.setSampleRate(kRate);
    p.setBlockSize(64);
    p.resume();
    std::vector<host::MidiMessage> chord;
    for (uint8_t n : {48, 52, 55, 60, 64, 67, 72, 76, 79, 84}) chord.push_back({0, {0x90, n, 100}});
    p.sendMidi(chord);
    return p;
}

// Times of one kind of change: every parameter between two values, then programs.
void timeChanges(const host::Plugin& p, const char* where) {
    for (int32_t i = 0; i < 29; ++i) {
        std::vector<double> t;
        for (int r = 0; r < 41; ++r) {
            const Clock::time_point start = Clock::now();
            if (i < 28)
                p.setParameter(i, (r % 2) != 0 ? 0.7f : 0.3f);
            else
                p.setProgram(r % 4);
            t.push_back(seconds(start));
        }
        std::printf("%s %s%d median_ms %.4f worst_ms %.4f\n", where, i < 28 ? "param" : "program",
                    i < 28 ? i : 0, median(t) * 1e3, quantile(t, 1.0) * 1e3);
    }
}

// processReplacing at 64 frames on its own thread, optionally with changes
// arriving from this one (parameters 30 a second, wave knobs twice a second,
// a program a second, sped up tenfold).
void timeBlocks(bool withChanges) {
    host::Plugin p = chordAt64();
    std::atomic<bool> done{false};
    std::vector<double> t;
    t.reserve(200000);
    std::thread audio([&] {
        std::vector<float> l(64), r(64);
        for (int b = 0; b < 200; ++b) p.process(l.data(), r.data(), 64);
        for (int b = 0; b < 150000; ++b) {
            const Clock::time_point start = Clock::now();
            p.process(l.data(), r.data(), 64);
            t.push_back(seconds(start));
        }
        done.store(true);
    });
    for (int k = 0; withChanges && !done.load(); ++k) {
        p.setParameter(static_cast<int32_t>(k % 28 == 11 ? 10 : k % 28), (k % 7) * 0.14f);
        if (k % 15 == 0)
            p.setParameter(paramIndex(ParamId::WaveType) + (k / 15) % 3, ((k / 15) % 5) * 0.2f);
        if (k % 30 == 0) p.setProgram((k / 30) % 4);
        std::this_thread::sleep_for(std::chrono::microseconds(3300));
    }
    audio.join();
    std::printf("blocks64 %s p999_ms %.4f worst_ms %.4f budget_ms %.4f\n",
                withChanges ? "with_changes" : "alone", quantile(t, 0.999) * 1e3,
                quantile(t, 1.0) * 1e3, 64.0 / 48.0);
}

int changeFigures() {
    host::setVersionAnswer(2400);
    {
        host::Plugin p = chordAt64();
        std::vector<float> l(64), r(64);
        p.process(l.data(), r.data(), 64);  // this thread is now the audio thread
        timeChanges(p, "audio_thread");
    }
    {
        host::Plugin p = chordAt64();
        std::atomic<bool> done{false};
        std::thread audio([&] {
            std::vector<float> l(64), r(64);
            while (!done.load()) p.process(l.data(), r.data(), 64);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        timeChanges(p, "other_thread");
        done.store(true);
        audio.join();
    }
    timeBlocks(false);
    timeBlocks(true);
    return 0;
}

}  // namespace

const char* kHelp =
    "usage: zel_perf render silence|tails|one|chord10|keys61|keys79\n"
    "       zel_perf instance\n"
    "       zel_perf construct|rebuild   (under callgrind: one event counted)\n"
    "\n"
    "The cost figures scripts/bench prints.\n"
    "exit codes: 0 measured, 1 a figure failed, 2 bad command line\n";

int main(int argc, char** argv) {
    if (tool::answeredHelpOrVersion(argc, argv, "zel_perf", kHelp)) return 0;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "render" && argc > 3 && std::string(argv[3]) == "--lv2") {
#if defined(ZEL_PERF_LV2)
        useLv2 = true;
#else
        std::fprintf(stderr, "zel_perf: this build has no LV2 bundle\n");
        return 2;
#endif
    }
    if (mode == "render" && argc > 2) {
        for (const Case& c : cases())
            if (c.name == std::string(argv[2])) return renderCase(c);
        if (const StrikeCase* c = findStrikeCase(argv[2])) return renderStrikeCase(*c);
        std::fprintf(stderr, "zel_perf: no case %s\n", argv[2]);
        return 2;
    }
    if (mode == "blocks" && argc > 2) {
        if (const StrikeCase* c = findStrikeCase(argv[2])) return strikeBlockTimes(*c);
        std::fprintf(stderr, "zel_perf: no case %s\n", argv[2]);
        return 2;
    }
    if (mode == "instance") return instanceFigures();
    if (mode == "changes") return changeFigures();
    if (mode == "construct" || mode == "rebuild") return countEvent(mode);
    std::fprintf(stderr,
                 "usage: zel_perf render silence|tails|one|chord10|keys61|keys79|\n"
                 "                       strike10|restrike61 [--lv2]\n"
                 "       zel_perf blocks restrike61\n"
                 "       zel_perf instance\n"
                 "       zel_perf changes\n"
                 "       zel_perf construct|rebuild   (under callgrind: one event counted)\n");
    return 2;
}
