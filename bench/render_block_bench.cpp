// The whole block renderer (voices and every effect stage) per output
// sample, at two sample rates, with 0, 1, 10 and 79 keys held; and a minute
// of silence after a loud chord, where the tails decay toward denormals.
#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <vector>

#include "engine/engine.h"

namespace {

constexpr int kBlock = 256;

struct Engine {
    explicit Engine(float sampleRate) {
        engine.sampleRate = sampleRate;
        engine.blockSize = kBlock;
        for (ChannelState& c : engine.channels) c = ChannelState{{}, 1.0f, 1.0f, 0.5f, 0.5f};
        constructEngine(engine);
    }
    ~Engine() { destroyEngine(engine); }
    void hold(int keys) {
        for (int i = 0; i < keys; ++i)
            handleMidiMessage(engine, 0x90, static_cast<int16_t>(kFirstNote + (i * kKeyCount) / keys), 100);
    }
    void render(int blocks) {
        float* outputs[2] = {left.data(), right.data()};
        for (int b = 0; b < blocks; ++b) renderBlock(engine, outputs, kBlock);
    }
    OrganEngine engine{};
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
};

// Processing runs with flush-to-zero, as the plug-in sets it for each call.
struct FlushToZero {
    FlushToZero() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040u); }
    ~FlushToZero() { _mm_setcsr(saved); }
    unsigned saved;
};

void perSample(benchmark::State& state, double samples) {
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RenderBlock(benchmark::State& state) {
    FlushToZero ftz;
    Engine e(static_cast<float>(state.range(0)));
    e.hold(static_cast<int>(state.range(1)));
    e.render(200);  // past the attacks
    for (auto _ : state) {
        e.render(1);
        benchmark::DoNotOptimize(e.left.data());
    }
    perSample(state, static_cast<double>(state.iterations()) * kBlock);
}

void BM_SilenceAfterChord(benchmark::State& state) {
    FlushToZero ftz;
    const float rate = 44100.0f;
    const int blocksPerSecond = static_cast<int>(rate) / kBlock;
    for (auto _ : state) {
        state.PauseTiming();
        Engine e(rate);
        e.hold(10);
        e.render(blocksPerSecond);
        for (int k = 0; k < kKeyCount; ++k) handleMidiMessage(e.engine, 0x80, static_cast<int16_t>(kFirstNote + k), 0);
        state.ResumeTiming();
        e.render(blocksPerSecond * 60);
        benchmark::DoNotOptimize(e.left.data());
    }
    perSample(state, static_cast<double>(state.iterations()) * blocksPerSecond * 60 * kBlock);
}

}  // namespace

BENCHMARK(BM_RenderBlock)->ArgsProduct({{44100, 96000}, {0, 1, 10, 79}});
BENCHMARK(BM_SilenceAfterChord)->Unit(benchmark::kMillisecond)->Iterations(1);
