// Cost of each effect stage per sample, at two sample rates, and the cost of
// long silent tails (where denormal numbers would show up as a slowdown).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <cstdint>
#include <vector>

#include "effects/age.h"
#include "effects/biquad.h"
#include "effects/chorus_flanger.h"
#include "effects/echo.h"
#include "effects/saturation.h"

namespace {

// Length of each timed run in the per-stage benchmarks, and the largest piece runInBlocks hands to
// a stage.
constexpr int32_t kBlock = 512;

// The seed is fixed, so each call with the same count and amplitude gives the same samples and
// runs can be compared.
std::vector<float> noiseBlock(int32_t count, float amplitude) {
    std::vector<float> out(static_cast<size_t>(count));
    uint32_t seed = 987654321u;
    for (float& v : out) {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // The shift drops the low bits, the least random ones in such a generator, and leaves 24,
        // which a float holds exactly. Dividing 0 to 16777215 by 2^23 and subtracting 1 gives a
        // range from -1 up to just below 1, before the amplitude is applied.
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

// Call after the timing loop, when the iteration count is final. The rate flag divides the samples
// by the elapsed time and the invert flag turns that over into seconds per sample: 1000 iterations
// of 512 samples in 5.12 ms show as 10 ns.
void reportPerSample(benchmark::State& state, int64_t samplesPerIteration) {
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations() * samplesPerIteration),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Only for benchmarks registered through rates; the tail benchmarks carry seconds in range(0).
float rateOf(const benchmark::State& state) { return static_cast<float>(state.range(0)); }

// The tone-program chain: phaser stages, then the high-pass and low-pass.
struct FilterChain {
    // The filters are linked by pointers to one another inside this object, so a copied or moved
    // FilterChain would still point into its source.
    Biquad phaser1{}, phaser2{}, highPass{}, lowPass{};
    std::vector<float> sweep;
    float* sweepBuffer = nullptr;

    FilterChain(float sampleRate, int32_t sweepLength) : sweep(static_cast<size_t>(sweepLength)) {
        // A 5 Hz sine: at 44100 Hz one cycle takes 8820 samples, and a table of one second holds
        // five whole cycles.
        for (int32_t i = 0; i < sweepLength; ++i)
            sweep[static_cast<size_t>(i)] =
                static_cast<float>(std::sin(2.0 * std::numbers::pi * 5.0 * i / sampleRate));
        sweepBuffer = sweep.data();
        for (Biquad* f : {&phaser1, &phaser2, &highPass, &lowPass}) initBiquad(*f);
        highPass.type = HighPass4;
        highPass.q = 0.9f;
        highPass.mix = 1.0f;
        highPass.frequency = 40.0f;
        // With the links set further down, the path is phaser1, phaser2, highPass, lowPass, which
        // is why run passes only phaser1.
        highPass.next = &lowPass;
        lowPass.type = LowPass4;
        lowPass.q = 0.707f;
        lowPass.mix = 1.0f;
        lowPass.frequency = 5000.0f;
        for (Biquad* s : {&phaser1, &phaser2}) {
            s->type = AllPass;
            s->mix = 0.5f;
            s->q = 3.0f;
            s->sweepSpreadHz = 500.0f;
            // The address of sweepBuffer is handed over, not the table itself, so run can move the
            // window by changing that one pointer.
            resizeCoefficientSets(*s, 64, &sweepBuffer);
        }
        phaser1.next = &phaser2;
        phaser2.next = &highPass;
        // The design calls come after the type, frequency, q and mix are set, as they work from
        // those fields; the phasers' design also takes the high-pass frequency.
        designBiquad(highPass, sampleRate, 0);
        designBiquad(lowPass, sampleRate, 0);
        designPhaserSets(phaser1, phaser2, highPass.frequency, sampleRate);
    }
    // The sweep vector is destroyed only after this body, so sweepBuffer still points at live
    // memory while the filters are freed.
    ~FilterChain() {
        for (Biquad* f : {&phaser1, &phaser2, &highPass, &lowPass}) freeBiquad(*f);
    }
    // Runs count samples, moving the sweep window along with them.
    void run(float* samples, int32_t count, int64_t& clock) {
        const int64_t length = static_cast<int64_t>(sweep.size());
        // A window that would pass the end starts again at 0. With 44100 entries and blocks of
        // 512, 86 blocks fit (44032 samples) and the 87th wraps. count must not exceed the table
        // length, since the reset can't make room for more.
        if (clock + count > length) clock = 0;
        sweepBuffer = sweep.data() + clock;
        runFilterChain(&phaser1, samples, count);
        clock += count;
    }
};

void BM_Age(benchmark::State& state) {
    AgeState age{};
    age.lengthMs = 5.0f;
    age.mix = 0.1f;
    prepareAge(age, rateOf(state));
    std::vector<float> input = noiseBlock(kBlock, 0.5f), x(kBlock);
    for (auto _ : state) {
        // The stage works in place, so the input is copied back each time; otherwise each
        // iteration would process the last one's output. The copy is inside the timed loop and
        // counts towards the figure, here and in the benchmarks below.
        x = input;
        runAge(age, x.data(), kBlock);
        benchmark::DoNotOptimize(x.data());
    }
    reportPerSample(state, kBlock);
    freeAge(age);
}

// Runs a chain of a single low shelf, a figure to set beside the four linked filters of
// BM_FilterChain.
void BM_Equaliser(benchmark::State& state) {
    Biquad eq;
    initBiquad(eq);
    eq.type = LowShelf;
    eq.frequency = 450.0f;
    eq.q = 1.0f;
    eq.gainDb = -0.3f;
    eq.mix = 1.0f;
    designBiquad(eq, rateOf(state), 0);
    std::vector<float> input = noiseBlock(kBlock, 0.5f), x(kBlock);
    for (auto _ : state) {
        x = input;
        runFilterChain(&eq, x.data(), kBlock);
        benchmark::DoNotOptimize(x.data());
    }
    reportPerSample(state, kBlock);
}

void BM_FilterChain(benchmark::State& state) {
    // The sweep table is one second long at either rate.
    FilterChain chain(rateOf(state), static_cast<int32_t>(rateOf(state)));
    std::vector<float> input = noiseBlock(kBlock, 0.5f), x(kBlock);
    int64_t clock = 0;
    for (auto _ : state) {
        x = input;
        chain.run(x.data(), kBlock, clock);
        benchmark::DoNotOptimize(x.data());
    }
    reportPerSample(state, kBlock);
}

void BM_Flanger(benchmark::State& state) {
    FlangerState flanger{};
    flanger.rateHz = 3.5f;
    flanger.delay = 0.18f;
    flanger.depth = 0.23f;
    flanger.feedback = 0.2f;
    prepareFlanger(flanger, rateOf(state));
    std::vector<float> input = noiseBlock(kBlock, 0.5f), x(kBlock);
    for (auto _ : state) {
        x = input;
        runFlanger(flanger, x.data(), kBlock);
        benchmark::DoNotOptimize(x.data());
    }
    reportPerSample(state, kBlock);
    freeFlanger(flanger);
}

void BM_Chorus(benchmark::State& state) {
    ChorusState chorus{};
    chorus.rateHz = 7.0f;
    chorus.delay = 0.01f;
    chorus.depth = 0.5f;
    chorus.mix = 0.5f;
    prepareChorus(chorus, rateOf(state));
    std::vector<float> input = noiseBlock(kBlock, 0.5f), x(kBlock);
    for (auto _ : state) {
        x = input;
        runChorus(chorus, x.data(), kBlock);
        benchmark::DoNotOptimize(x.data());
    }
    reportPerSample(state, kBlock);
    freeChorus(chorus);
}

void BM_Echo(benchmark::State& state) {
    EchoState echo{};
    echo.lengthMs = 100;
    echo.level = 0.15f;
    echo.feedback = 0.3f;
    prepareEcho(echo, rateOf(state));
    std::vector<float> input = noiseBlock(kBlock, 0.5f), x(kBlock);
    for (auto _ : state) {
        x = input;
        runEcho(echo, x.data(), kBlock);
        benchmark::DoNotOptimize(x.data());
    }
    reportPerSample(state, kBlock);
    freeEcho(echo);
}

void BM_Saturation(benchmark::State& state) {
    SaturationTable table{};
    buildSaturationTable(table);
    // Amplitude 3 takes the input well past full scale, unlike the 0.5 used for the other stages.
    std::vector<float> input = noiseBlock(kBlock, 3.0f), x(kBlock);
    for (auto _ : state) {
        x = input;
        runSaturation(table, x.data(), kBlock);
        benchmark::DoNotOptimize(x.data());
    }
    reportPerSample(state, kBlock);
    freeSaturationTable(table);
}

// Silent tails: a one-second loud burst, then silence; each iteration times
// one second of silence starting range(0) seconds after the burst. Flat
// figures across the seconds mean no denormal slowdown.
constexpr float kTailRate = 44100.0f;
// Must equal kTailRate: buffer offsets use this one, the effects are prepared with the other.
constexpr int32_t kSecond = 44100;

// Processes the range in place. The stage is a plain function pointer plus a context pointer, so a
// lambda without captures can be passed; from + count must lie within the signal.
void runInBlocks(std::vector<float>& signal, int32_t from, int32_t count,
                 void (*stage)(void*, float*, int32_t), void* context) {
    for (int32_t done = 0; done < count; done += kBlock) {
        // The last piece may be shorter: 44100 samples make 86 blocks of 512 and one of 68.
        const int32_t n = count - done < kBlock ? count - done : kBlock;
        stage(context, signal.data() + from + done, n);
    }
}

void BM_EchoTail(benchmark::State& state) {
    const int32_t second = static_cast<int32_t>(state.range(0));
    // One second of burst, range(0) seconds of untimed silence and the timed second.
    std::vector<float> signal(static_cast<size_t>(kSecond) * (second + 2), 0.0f);
    const std::vector<float> burst = noiseBlock(kSecond, 1.0f);
    EchoState echo{};
    echo.lengthMs = 100;
    echo.level = 1.0f;
    echo.feedback = 0.4f;  // the longest tail the parameters give
    auto stage = [](void* e, float* x, int32_t n) { runEcho(*static_cast<EchoState*>(e), x, n); };
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(signal.begin(), signal.end(), 0.0f);
        std::copy(burst.begin(), burst.end(), signal.begin());
        prepareEcho(echo, kTailRate);
        // Runs the burst and the lead-in silence untimed, so the echo's state has decayed for
        // range(0) seconds when timing resumes. With 0 the timed second follows the burst
        // directly.
        runInBlocks(signal, 0, kSecond * (second + 1), stage, &echo);
        state.ResumeTiming();
        runInBlocks(signal, kSecond * (second + 1), kSecond, stage, &echo);
        benchmark::DoNotOptimize(signal.data());
    }
    reportPerSample(state, kSecond);
    freeEcho(echo);
}

void BM_FilterChainTail(benchmark::State& state) {
    const int32_t second = static_cast<int32_t>(state.range(0));
    std::vector<float> signal(static_cast<size_t>(kSecond) * (second + 2), 0.0f);
    const std::vector<float> burst = noiseBlock(kSecond, 4.0f);
    // Keeps the sweep position with the chain, so it carries on from one block to the next through
    // the single context pointer.
    struct Context {
        FilterChain chain{kTailRate, kSecond};
        int64_t clock = 0;
    } context;
    auto stage = [](void* c, float* x, int32_t n) {
        Context& k = *static_cast<Context*>(c);
        k.chain.run(x, n, k.clock);
    };
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(signal.begin(), signal.end(), 0.0f);
        std::copy(burst.begin(), burst.end(), signal.begin());
        // Clears the filters' histories so that no tail from the previous iteration is left in
        // them; the designs and the sweep position stay.
        for (Biquad* f : {&context.chain.phaser1, &context.chain.phaser2, &context.chain.highPass,
                          &context.chain.lowPass})
            f->first = f->second = BiquadHistory{};
        runInBlocks(signal, 0, kSecond * (second + 1), stage, &context);
        state.ResumeTiming();
        runInBlocks(signal, kSecond * (second + 1), kSecond, stage, &context);
        benchmark::DoNotOptimize(signal.data());
    }
    reportPerSample(state, kSecond);
}

void rates(benchmark::internal::Benchmark* b) { b->Arg(44100)->Arg(96000); }
void tailSeconds(benchmark::internal::Benchmark* b) {
    // The steps are closest around 8 to 12 seconds. If each 100 ms echo pass scales the signal by
    // 0.4, a full-scale tail falls below the smallest normal float (about 1.2e-38) after some 9.5
    // seconds and below the smallest denormal after about 11.3.
    for (int s : {0, 2, 5, 8, 9, 10, 11, 12, 15, 30, 59}) b->Arg(s);
    // The count is fixed because the library would otherwise choose it from the timed part alone,
    // while at 59 each iteration also runs 60 untimed seconds of signal.
    b->Iterations(5)->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Age)->Apply(rates);
BENCHMARK(BM_Equaliser)->Apply(rates);
BENCHMARK(BM_FilterChain)->Apply(rates);
BENCHMARK(BM_Flanger)->Apply(rates);
BENCHMARK(BM_Chorus)->Apply(rates);
BENCHMARK(BM_Echo)->Apply(rates);
BENCHMARK(BM_Saturation)->Apply(rates);
BENCHMARK(BM_EchoTail)->Apply(tailSeconds);
BENCHMARK(BM_FilterChainTail)->Apply(tailSeconds);
