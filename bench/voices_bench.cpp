// Cost of the voice sum per output sample with 0, 1, 10 and all 79 keys
// held, rendered in 256-sample stretches as the block renderer asks for it.
#include <benchmark/benchmark.h>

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

}  // namespace
