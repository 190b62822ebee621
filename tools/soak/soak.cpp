// Soak test: plays the plug-in for a long time the way a busy session does.
// A player thread sends random notes and controllers (through a ring to the
// audio thread, which hands them over before each block), automates
// parameters and switches programs; the audio thread processes blocks of
// varying size as fast as it can. At the end it reports the audio rendered,
// the events sent and the changes applied, and fails (exit code 1) when any
// sample was unwritten, not finite or beyond the output bound, or when the
// process's memory grew after the warm-up.
//   zel_soak [--seconds N] [--seed N] [--rate HZ] [--plugin PATH]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/tool_help.h"
#include "tools/host/vst_host.h"
#include "tools/soak/event_ring.h"
#include "tools/probe/process_probe.h"

namespace {

constexpr float kOutputBound = 1.004f;
constexpr int32_t kLargestBlock = 1024;
constexpr int32_t kMaxEventsPerBlock = 256;
constexpr int64_t kLookahead = kLargestBlock;  // frames the player may run ahead of the audio
// Memory growth allowed after the warm-up, beyond allocator noise.
constexpr double kHeapToleranceMb = 0.25;
constexpr double kResidentToleranceMb = 4.0;

struct Options {
    double seconds = 60.0;
    uint32_t seed = 1;
    float rate = 44100.0f;
    std::string plugin;
};

bool parse(int argc, char** argv, Options& o) {
    o.plugin = host::defaultPluginPath();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (arg == "--seconds") o.seconds = std::atof(value);
        else if (arg == "--seed") o.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        else if (arg == "--rate") o.rate = static_cast<float>(std::atof(value));
        else if (arg == "--plugin") o.plugin = value;
        else return false;
    }
    return o.seconds > 0.0 && o.rate > 0.0f;
}

struct Shared {
    EventRing<4096> ring;
    std::atomic<int64_t> framesRendered{0};
    // The player has sent everything due before this sample. The audio waits
    // for it, so the changes keep their density per second of audio: a block
    // skipped for a change costs nothing, and unpaced, skipping would feed
    // on itself.
    std::atomic<int64_t> playerTime{0};
    std::atomic<bool> stop{false};
};

struct AudioReport {
    int64_t blocks = 0;
    int64_t frames = 0;
    int64_t eventsHandedOver = 0;
    int64_t unwritten = 0;
    int64_t notFinite = 0;
    int64_t outOfBounds = 0;
    int64_t silentBlocks = 0;  // all zero: skipped for a change, or nothing sounding
    float peak = 0.0f;
};

struct PlayerReport {
    int64_t events = 0;  // every message sent: note-ons, note-offs, controllers
    int64_t notes = 0;
    int64_t controllers = 0;
    int64_t parameterChanges = 0;
    int64_t programChanges = 0;
};

// The audio thread: events due in the coming block go to the plug-in first,
// then the block is processed into buffers holding a sentinel and checked.
void runAudio(const host::Plugin& plugin, Shared& shared, uint32_t seed, AudioReport& report) {
    std::mt19937 random(seed);
    std::vector<float> left(kLargestBlock), right(kLargestBlock), silence(kLargestBlock, 0.0f);
    std::vector<vst::VstMidiEvent> records(kMaxEventsPerBlock);
    std::vector<unsigned char> listStorage(sizeof(vst::VstEvents) +
                                           sizeof(vst::VstEvent*) * kMaxEventsPerBlock);
    auto* list = reinterpret_cast<vst::VstEvents*>(listStorage.data());
    vst::VstEvent** slots = list->events;
    const float sentinel = std::numeric_limits<float>::quiet_NaN();
    int64_t now = 0;
    while (!shared.stop.load(std::memory_order_relaxed)) {
        const int32_t n = 32 + static_cast<int32_t>(random() % (kLargestBlock - 31));
        while (shared.playerTime.load(std::memory_order_acquire) < now + n &&
               !shared.stop.load(std::memory_order_relaxed))
            std::this_thread::yield();
        int32_t count = 0;
        while (count < kMaxEventsPerBlock) {
            const TimedEvent* e = peekEvent(shared.ring);
            if (!e || e->time >= now + n) break;
            vst::VstMidiEvent& r = records[count];
            std::memset(&r, 0, sizeof r);
            r.type = vst::kVstMidiType;
            r.byteSize = sizeof r;
            r.deltaFrames = static_cast<int32_t>(std::max<int64_t>(0, e->time - now));
            for (int b = 0; b < 3; ++b) r.midiData[b] = static_cast<char>(e->bytes[b]);
            slots[count++] = reinterpret_cast<vst::VstEvent*>(&r);
            popEvent(shared.ring);
        }
        list->numEvents = count;
        list->reserved = 0;
        plugin.dispatch(vst::effProcessEvents, 0, 0, list);
        report.eventsHandedOver += count;

        std::fill_n(left.data(), n, sentinel);
        std::fill_n(right.data(), n, sentinel);
        float* inputs[2] = {silence.data(), silence.data()};
        float* outputs[2] = {left.data(), right.data()};
        plugin.effect->processReplacing(plugin.effect, inputs, outputs, n);
        bool silent = true;
        for (const std::vector<float>* channel : {&left, &right}) {
            for (int32_t i = 0; i < n; ++i) {
                const float x = (*channel)[i];
                if (std::isnan(x)) {
                    ++report.unwritten;
                } else if (!std::isfinite(x)) {
                    ++report.notFinite;
                } else {
                    const float a = std::fabs(x);
                    if (a > kOutputBound) ++report.outOfBounds;
                    if (a != 0.0f) silent = false;
                    report.peak = std::max(report.peak, a);
                }
            }
        }
        if (silent) ++report.silentBlocks;
        now += n;
        ++report.blocks;
        report.frames += n;
        shared.framesRendered.store(now, std::memory_order_release);
    }
}

// The player: notes, controllers, automation and program changes at their
// times in the audio, never more than a little ahead of it.
void runPlayer(const host::Plugin& plugin, Shared& shared, uint32_t seed, float rate,
               PlayerReport& report) {
    std::mt19937 random(seed);
    auto chance = [&](uint32_t outOf) { return random() % outOf == 0; };
    const int64_t step = static_cast<int64_t>(rate * 0.005f);  // 5 ms of audio
    const int64_t programEvery = static_cast<int64_t>(rate * 3.0f);
    uint8_t held[8] = {};
    int64_t time = 0;
    int64_t nextProgram = programEvery;
    auto send = [&](const TimedEvent& e) {
        while (!pushEvent(shared.ring, e)) {
            if (shared.stop.load()) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ++report.events;
    };
    while (!shared.stop.load(std::memory_order_relaxed)) {
        if (time > shared.framesRendered.load(std::memory_order_acquire) + kLookahead) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        const int64_t at = time + static_cast<int64_t>(random() % static_cast<uint32_t>(step));
        if (chance(6)) {
            uint8_t& note = held[random() % 8];
            if (note) send({at, {0x80, note, 0}});
            note = static_cast<uint8_t>(24 + random() % 100);  // past both ends of the keyboard
            send({at, {0x90, note, static_cast<uint8_t>(1 + random() % 127)}});
            ++report.notes;
        }
        if (chance(4)) {
            static constexpr uint8_t kControllers[] = {1, 7, 10, 11, 20, 21, 22, 23, 24, 25, 26, 27, 28, 64};
            const uint8_t cc = kControllers[random() % std::size(kControllers)];
            // Keep the volume and expression audible so the run is not silent.
            const uint8_t v = (cc == 7 || cc == 11) ? static_cast<uint8_t>(64 + random() % 64)
                                                    : static_cast<uint8_t>(random() % 128);
            send({at, {static_cast<uint8_t>(0xB0 | (random() % 2)), cc, v}});
            ++report.controllers;
        }
        if (chance(400)) {
            send({at, {0xB0, 123, 0}});  // all notes off
            ++report.controllers;
            std::memset(held, 0, sizeof held);
        }
        if (chance(4)) {  // about 50 automation moves a second of audio
            plugin.setParameter(static_cast<int32_t>(random() % 28),
                                std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
            ++report.parameterChanges;
        }
        if (time >= nextProgram) {
            plugin.setProgram(static_cast<int32_t>(random() % 4));
            ++report.programChanges;
            nextProgram += programEvery;
        }
        time += step;
        shared.playerTime.store(time, std::memory_order_release);
    }
}

// The smallest figure of a stretch of samples: transients of a rebuild that
// happen to be caught mid-way do not count as growth.
struct MemoryWindow {
    double heap = std::numeric_limits<double>::infinity();
    double resident = std::numeric_limits<double>::infinity();
    void add(const MemorySample& s) {
        heap = std::min(heap, s.heapMb);
        resident = std::min(resident, s.residentMb);
    }
};

}  // namespace

const char* kHelp =
    "usage: zel_soak [--seconds N] [--seed N] [--rate HZ] [--plugin PATH]\n"
    "\n"
    "Plays the plug-in for N seconds (default 60) as a busy session does: random\n"
    "notes, controllers, automation and program changes from one thread while\n"
    "another processes blocks of varying size; checks every sample and the memory.\n"
    "\n"
    "exit codes: 0 passed, 1 a sample or the memory failed, 2 bad command line or\n"
    "the plug-in failed to load\n";

int main(int argc, char** argv) {
    if (tool::answeredHelpOrVersion(argc, argv, "zel_soak", kHelp)) return 0;
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: zel_soak [--seconds N] [--seed N] [--rate HZ] [--plugin PATH]\n");
        return 2;
    }
    host::Plugin plugin = host::loadPlugin(o.plugin);
    if (!plugin) {
        std::fprintf(stderr, "zel_soak: %s\n", plugin.error.c_str());
        return 2;
    }
    plugin.open();
    plugin.setSampleRate(o.rate);
    plugin.setBlockSize(kLargestBlock);
    plugin.resume();

    Shared shared;
    AudioReport audio;
    PlayerReport player;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::thread audioThread(runAudio, std::cref(plugin), std::ref(shared), o.seed, std::ref(audio));
    std::thread playerThread(runPlayer, std::cref(plugin), std::ref(shared), o.seed + 1, o.rate,
                             std::ref(player));

    // Warm-up: the first tenth of the run (at least a second), while every
    // buffer reaches the size it keeps. Growth is judged between the last
    // tenth of the warm-up and the last tenth of the run.
    const double warmUp = std::max(1.0, o.seconds * 0.1);
    MemoryWindow afterWarmUp, atEnd;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        if (t >= o.seconds) break;
        const MemorySample m = sampleMemory();
        if (t >= warmUp * 0.9 && t < warmUp) afterWarmUp.add(m);
        if (t >= o.seconds * 0.9 || t >= o.seconds - 0.5) atEnd.add(m);
    }
    shared.stop.store(true);
    playerThread.join();
    audioThread.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    atEnd.add(sampleMemory());

    const double audioSeconds = static_cast<double>(audio.frames) / o.rate;
    std::printf("soak: %.1f s of audio at %.0f Hz in %.1f s (%.1f times real time), %lld blocks"
                " (%lld silent)\n",
                audioSeconds, static_cast<double>(o.rate), wall, audioSeconds / wall,
                static_cast<long long>(audio.blocks), static_cast<long long>(audio.silentBlocks));
    std::printf("soak: events sent %lld (%lld notes, %lld controllers), handed over %lld\n",
                static_cast<long long>(player.events),
                static_cast<long long>(player.notes), static_cast<long long>(player.controllers),
                static_cast<long long>(audio.eventsHandedOver));
    std::printf("soak: changes applied %lld (%lld parameter, %lld program)\n",
                static_cast<long long>(player.parameterChanges + player.programChanges),
                static_cast<long long>(player.parameterChanges),
                static_cast<long long>(player.programChanges));
    std::printf("soak: samples unwritten %lld, not finite %lld, out of bounds %lld; peak %.4f\n",
                static_cast<long long>(audio.unwritten), static_cast<long long>(audio.notFinite),
                static_cast<long long>(audio.outOfBounds), static_cast<double>(audio.peak));

    bool failed = audio.unwritten || audio.notFinite || audio.outOfBounds || audio.frames == 0 ||
                  audio.peak == 0.0f;
    if (audio.peak == 0.0f) std::printf("soak: the whole run was silent\n");
    const bool measuredHeap = afterWarmUp.heap >= 0.0 && std::isfinite(afterWarmUp.heap);
    if (!std::isfinite(afterWarmUp.resident)) {
        std::printf("soak: run too short to judge memory\n");
        failed = true;
    } else {
        const double residentGrowth = atEnd.resident - afterWarmUp.resident;
        std::printf("soak: memory after warm-up %.2f MB, at the end %.2f MB", afterWarmUp.resident,
                    atEnd.resident);
        if (measuredHeap)
            std::printf("; heap in use %.3f MB and %.3f MB", afterWarmUp.heap, atEnd.heap);
        std::printf("\n");
        // An allocator that keeps freed blocks (AddressSanitizer's) grows the
        // resident set on its own; the heap figure then decides alone.
#if defined(__SANITIZE_ADDRESS__)
        const bool judgeResident = false;
#else
        const bool judgeResident = true;
#endif
        if (judgeResident && residentGrowth > kResidentToleranceMb) {
            std::printf("soak: memory grew by %.2f MB after warm-up\n", residentGrowth);
            failed = true;
        }
        if (measuredHeap && atEnd.heap - afterWarmUp.heap > kHeapToleranceMb) {
            std::printf("soak: heap grew by %.3f MB after warm-up\n", atEnd.heap - afterWarmUp.heap);
            failed = true;
        }
    }
    std::printf("soak: %s\n", failed ? "FAILED" : "passed");
    return failed ? 1 : 0;
}
