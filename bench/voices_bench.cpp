// Cost of the voice sum per output sample with 0, 1, 10 and all 79 keys
// held, and with 61 keys struck again and again, rendered in 256-sample
// stretches as the block renderer asks for it.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "engine/engine.h"
#include "tests/engine/voice_fixture.h"

namespace {

constexpr int kBlock = 256;

void BM_RenderVoices(benchmark::State& state) {
    const int held = static_cast<int>(state.range(0));
    DspState* dsp = makeRig();
    // Spread the held keys over the keyboard.
    for (int i = 0; i < held; ++i) rigNoteOn(*dsp, kFirstNote + (i * kKeyCount) / held, 100);
    float sums[kBlock];
    // Past the attack, contact stagger, click, bounce and percussion: the steady cost.
    for (int i = 0; i < 100; ++i) renderVoiceBlock(*dsp, sums, kBlock);

    for (auto _ : state) {
        renderVoiceBlock(*dsp, sums, kBlock);
        benchmark::DoNotOptimize(sums);
    }
    // Seconds per sample, shown with an SI prefix (e.g. "250ns").
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    destroyRig(dsp);
}

BENCHMARK(BM_RenderVoices)->Arg(0)->Arg(1)->Arg(10)->Arg(79);

// Fast playing: 61 held keys struck again every 50 ms (2205 samples), so
// that they stay in their attack; one iteration is one such period.
void BM_RestrikeVoices(benchmark::State& state) {
    constexpr int kPeriod = 2205;
    DspState* dsp = makeRig();
    for (int note = 36; note <= 96; ++note) rigNoteOn(*dsp, note, 100);
    float sums[kBlock];
    for (int i = 0; i < 100; ++i) renderVoiceBlock(*dsp, sums, kBlock);

    for (auto _ : state) {
        for (int note = 36; note <= 96; ++note) rigNoteOn(*dsp, note, 100);
        for (int done = 0; done < kPeriod; done += kBlock) {
            renderVoiceBlock(*dsp, sums, std::min(kBlock, kPeriod - done));
            benchmark::DoNotOptimize(sums);
        }
    }
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPeriod,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    destroyRig(dsp);
}

BENCHMARK(BM_RestrikeVoices);

}  // namespace
