// Cost of the voice sum per output sample with 0, 1, 10 and all 79 keys held.
#include <benchmark/benchmark.h>

#include "engine/engine.h"
#include "tests/engine/voice_fixture.h"

namespace {

constexpr int kBlock = 1024;

void BM_RenderVoices(benchmark::State& state) {
    const int held = static_cast<int>(state.range(0));
    DspState* dsp = makeRig();
    // Spread the held keys over the keyboard.
    for (int i = 0; i < held; ++i) rigNoteOn(*dsp, kFirstNote + (i * kKeyCount) / held, 100);
    // Past the attack, contact stagger, click and bounce: the steady cost.
    for (int i = 0; i < 20000; ++i) benchmark::DoNotOptimize(renderVoices(*dsp));

    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kBlock; ++i) sum += renderVoices(*dsp);
        benchmark::DoNotOptimize(sum);
    }
    // Seconds per sample, shown with an SI prefix (e.g. "250ns").
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    destroyRig(dsp);
}

BENCHMARK(BM_RenderVoices)->Arg(0)->Arg(1)->Arg(10)->Arg(79);

}  // namespace
