// Each reorganised effect run against its sample-by-sample reference, fed
// the same signal from the same state: outputs and state bit-identical, for
// every shape of call the chain can make (stretch lengths, wraps, settings
// at their edges).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "effects/chorus_flanger.h"
#include "effects/delay_ring.h"
#include "effects/filter_pipeline.h"
#include "tests/effects/signal_helpers.h"
#include "tests/reference/reference.h"

namespace {

using effects_test::noise;

// The loops below pick entries with k % 7, so the modulus has to follow any change in the number
// of entries. One full cycle covers 5381 samples.
const int32_t kStretches[] = {1, 3, 8, 17, 256, 1000, 4096};

// Bit patterns, so that a -0 against a +0 or two different NaNs also count.
void expectSameBits(const std::vector<float>& a, const std::vector<float>& b, const char* what) {
    // A fatal assertion returns from this helper only. The calling test carries on and still
    // reaches its own clean-up.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Copying the bytes reads the pattern without breaking the aliasing rules. Comparing as
        // floats would accept -0 against +0 and reject a NaN against itself.
        uint32_t x, y;
        std::memcpy(&x, &a[i], 4);
        std::memcpy(&y, &b[i], 4);
        ASSERT_EQ(x, y) << what << " sample " << i << ": " << a[i] << " vs " << b[i];
    }
}

// Loud and nearly silent spans alternate every 350 samples: indices 0 to 349 keep the full scale,
// 350 to 699 are multiplied by 1e-27, and 700 is loud again. The effects thus have to carry their
// state from large values into tiny ones and back.
std::vector<float> signal(int32_t count, uint32_t seed, float scale) {
    std::vector<float> x = noise(count, seed);
    for (int32_t i = 0; i < count; ++i) x[i] = x[i] * scale * (i % 700 < 350 ? 1.0f : 1e-27f);
    return x;
}

TEST(StageEquivalence, ReadOscillator) {
    // A wave with jumps, so that both the smoothed and the sharp reads occur.
    std::vector<float> table = noise(512, 7);
    // Plateaus of 37 points alternate between -0.9 and +0.9, starting low: points 0 to 36 sit
    // around -0.9 and 37 to 73 around +0.9.
    for (int i = 0; i < 512; ++i) table[i] = table[i] * 0.4f + ((i / 37) % 2 != 0 ? 0.9f : -0.9f);
    // Neighbours exactly a unit apart (kept sharp) and just under it (smoothed).
    for (int i = 0; i < 512; i += 8) {
        // 0.25 and 1.25 are both exact in binary, so their difference is exactly 1 with no
        // rounding to blur which side of the threshold it falls on.
        table[i] = 0.25f;
        table[i + 1] = 1.25f;
        table[i + 4] = 0.1f;
        table[i + 5] = 1.0999999f;
    }
    // One factor for each sample of the longest stretch, 4096. A longer entry in kStretches would
    // need a longer vector here.
    std::vector<float> modulation = noise(4096, 9);
    for (float& m : modulation) m = 1.0f + 0.5f * m;
    struct Case {
        uint8_t flags;
        int32_t loopStart;
        float rate, position;
        bool modulated;
    };
    // Each row is run at every stretch length. The rows vary interpolation, loop start, direction,
    // start position and modulation.
    const Case cases[] = {
        {kOscillatorInterpolate, 0, 6.9f, 0.0f, false},
        {kOscillatorInterpolate, 100, 355.0f, 511.7f, false},
        {kOscillatorInterpolate, 600, 40.0f, 12.0f, false},  // loop start outside the table
        {kOscillatorInterpolate, 0, 90.0f, -0.5f, true},
        {0, 0, 13.0f, 3.25f, false},
        {0, 20, 700.0f, 0.0f, true},
        {kOscillatorInterpolate, 0, -3.0f, 1.0f, false},      // runs out below the table
        {kOscillatorInterpolate, 0, 60000.0f, 0.0f, false}};  // a step past the end
    for (const Case& c : cases) {
        TableOscillator o{};
        o.cycles = 1;
        o.flags = c.flags;
        o.length = 512;
        o.loopStart = c.loopStart;
        o.table = table.data();
        // Table points per sample for each hertz, with one cycle in 512 points at 48 kHz. The
        // 60000 rate therefore steps 640 points, more than the whole table, and the -3 rate moves
        // back by 0.032 points a sample.
        o.stepPerHz = 512.0f / 48000.0f;
        for (int32_t n : kStretches) {
            // Both buffers start at 5, so a sample that one reader writes and the other leaves
            // alone shows up as a difference.
            std::vector<float> a(static_cast<size_t>(n), 5.0f), b = a;
            OscillatorReader ra{c.position, c.rate, a.data(),
                                c.modulated ? modulation.data() : nullptr, n};
            // The copy takes the same start position, rate and modulation. Its output must then be
            // redirected, or both readers would write into the same buffer.
            OscillatorReader rb = ra;
            rb.output = b.data();
            // The readers are not reset between rounds, so each round starts from the position the
            // last one left, and a wrong carry-over shows in the next.
            for (int round = 0; round < 3; ++round) {
                readOscillator(o, ra);
                referenceReadOscillator(o, rb);
                expectSameBits(a, b, "oscillator");
                ASSERT_EQ(ra.position, rb.position);
            }
        }
    }
}

TEST(StageEquivalence, Age) {
    // At 48 kHz, 0.05 ms is 2.4 samples, 5 ms is 240 and 15 ms is 720, so the calls are both
    // shorter and longer than the length set.
    for (float lengthMs : {0.0f, 0.05f, 5.0f, 15.0f}) {
        for (float mix : {0.0f, 0.1f, 1.0f}) {
            AgeState a{}, b{};
            a.lengthMs = b.lengthMs = lengthMs;
            a.mix = b.mix = mix;
            prepareAge(a, 48000.0f);
            prepareAge(b, 48000.0f);
            // Both sides work in place, so the second copy has to be taken before either one runs.
            std::vector<float> x = signal(20000, 3, 2.5f), y = x;
            // The state carries over from call to call, and the last call is cut to what remains.
            // Three cycles make 16143 samples, the next six calls bring it to 17428, and the final
            // one gets 2572 instead of 4096.
            for (int32_t done = 0, k = 0; done < 20000; ++k) {
                const int32_t n = std::min<int32_t>(kStretches[k % 7], 20000 - done);
                runAge(a, x.data() + done, n);
                referenceRunAge(b, y.data() + done, n);
                done += n;
            }
            expectSameBits(x, y, "age");
            // These are expectations rather than assertions, so a mismatch still lets the loop
            // body reach the frees below.
            EXPECT_EQ(a.levelSum, b.levelSum);
            EXPECT_EQ(a.writeIndex, b.writeIndex);
            freeAge(a);
            freeAge(b);
        }
    }
}

TEST(StageEquivalence, Echo) {
    for (float feedback : {0.0f, 0.3f, 0.4f, -0.9f}) {
        // At 44.1 kHz, 1 ms is about 44 samples and 100 ms is 4410. The longest call spans the
        // short delay many times over but stays within the long one.
        for (int8_t lengthMs : {int8_t{1}, int8_t{100}}) {
            EchoState a{}, b{};
            a.lengthMs = b.lengthMs = lengthMs;
            a.level = b.level = 0.6f;
            a.feedback = b.feedback = feedback;
            prepareEcho(a, 44100.0f);
            prepareEcho(b, 44100.0f);
            std::vector<float> x = signal(30000, 4, 1.0f), y = x;
            for (int32_t done = 0, k = 0; done < 30000; ++k) {
                const int32_t n = std::min<int32_t>(kStretches[k % 7], 30000 - done);
                runEcho(a, x.data() + done, n);
                referenceRunEcho(b, y.data() + done, n);
                done += n;
            }
            expectSameBits(x, y, "echo");
            EXPECT_EQ(a.writeIndex, b.writeIndex);
            freeEcho(a);
            freeEcho(b);
        }
    }
}

TEST(StageEquivalence, Saturation) {
    SaturationTable t{};
    buildSaturationTable(t);
    std::vector<float> x = signal(5000, 5, 6.0f);
    // Both signs of zero, the values at and just below 4, huge and infinite inputs, a NaN, and
    // 1e-40, which is below the smallest normal float.
    const float edges[] = {0.0f,
                           -0.0f,
                           4.0f,
                           -4.0f,
                           3.9999998f,
                           1e30f,
                           -1e30f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           1e-40f,
                           -1e-40f};
    for (float e : edges) x.push_back(e);
    for (int32_t n : kStretches) {
        // The lengths run from 4001 to 5012, so the calls end at different remainders. The edge
        // values sit from index 5000 on, so only the last length includes them.
        std::vector<float> a(x.begin(), x.begin() + std::min<size_t>(x.size(), n + 4000)), b = a;
        runSaturation(t, a.data(), static_cast<int32_t>(a.size()));
        referenceRunSaturation(t, b.data(), static_cast<int32_t>(b.size()));
        expectSameBits(a, b, "saturation");
    }
    // The edge values once more on their own, now at the start of a short buffer of twelve samples
    // instead of at the tail of a long one.
    std::vector<float> a(std::begin(edges), std::end(edges)), b = a;
    runSaturation(t, a.data(), static_cast<int32_t>(a.size()));
    referenceRunSaturation(t, b.data(), static_cast<int32_t>(b.size()));
    expectSameBits(a, b, "saturation edges");
    freeSaturationTable(t);
}

TEST(StageEquivalence, FlangerAndChorus) {
    FlangerState fa{}, fb{};
    fa.rateHz = fb.rateHz = 3.5f;
    fa.delay = fb.delay = 0.18f;
    fa.depth = fb.depth = 0.23f;
    fa.feedback = fb.feedback = 0.2f;
    ChorusState ca{}, cb{};
    ca.rateHz = cb.rateHz = 7.0f;
    ca.delay = cb.delay = 0.01f;
    ca.depth = cb.depth = 0.5f;
    ca.mix = cb.mix = 0.5f;
    prepareFlanger(fa, 96000.0f);
    prepareFlanger(fb, 96000.0f);
    prepareChorus(ca, 96000.0f);
    prepareChorus(cb, 96000.0f);
    std::vector<float> x = signal(40000, 6, 1.0f), y = x;
    for (int32_t done = 0, k = 0; done < 40000; ++k) {
        const int32_t n = std::min<int32_t>(kStretches[k % 7], 40000 - done);
        // The chorus on each side takes the output of its own flanger, so a difference in the
        // flanger also reaches the final comparison.
        runFlanger(fa, x.data() + done, n);
        referenceRunFlanger(fb, y.data() + done, n);
        runChorus(ca, x.data() + done, n);
        referenceRunChorus(cb, y.data() + done, n);
        done += n;
    }
    expectSameBits(x, y, "flanger and chorus");
    EXPECT_EQ(fa.phase, fb.phase);
    EXPECT_EQ(ca.scanPosition, cb.scanPosition);
    freeFlanger(fa);
    freeFlanger(fb);
    freeChorus(ca);
    freeChorus(cb);
}

// Two filters built alike, with room for 64 sets.
struct FilterPair {
    // The engine's renderer runs a and the reference runs b. Swept filters and links hold
    // addresses inside this object, so it must stay where it was built and not be copied.
    Biquad a[4], b[4];
    std::vector<float> sweep;
    // Swept filters are given the address of this pointer, not its value. Assigning it once
    // therefore moves the sweep input of all of them.
    float* sweepPointer = nullptr;

    // All four are initialised, even those a test never designs, because the destructor frees all
    // four and run compares the histories of all four.
    FilterPair() {
        for (int i = 0; i < 4; ++i) {
            initBiquad(a[i]);
            initBiquad(b[i]);
        }
    }
    ~FilterPair() {
        for (int i = 0; i < 4; ++i) {
            freeBiquad(a[i]);
            freeBiquad(b[i]);
        }
    }
    // Sets slot i of both arrays to the same design. An unswept filter gets only set 0.
    void design(int i, int8_t type, float frequency, float q, float mix, float gainDb, bool swept) {
        for (Biquad* f : {&a[i], &b[i]}) {
            f->type = type;
            f->frequency = frequency;
            f->q = q;
            f->mix = mix;
            f->gainDb = gainDb;
            if (swept) {
                // The sets must exist before the loop designs into them.
                resizeCoefficientSets(*f, 64, &sweepPointer);
                for (int32_t s = 0; s < 64; ++s) {
                    // Neighbouring sets lie 40 Hz apart: a base of 300 gives 300 Hz in set 0 and
                    // 2820 Hz in set 63. The filter's frequency field is left at the last value.
                    f->frequency = frequency + 40.0f * static_cast<float>(s);
                    designBiquad(*f, 48000.0f, s);
                }
            } else {
                designBiquad(*f, 48000.0f, 0);
            }
        }
    }
    void link(int from, int to) {
        // Each link stays inside its own array, so the two chains never share a filter or its
        // history.
        a[from].next = &a[to];
        b[from].next = &b[to];
    }
    // Noise, then tiny noise, then silence long enough for every section to
    // decay through the flush threshold to exact zeros.
    void run(int32_t total, uint32_t seed, bool decays = false) {
        sweep = noise(total, seed + 1);
        for (float& m : sweep) m = m * 1.3f;  // past both ends of the sets
        std::vector<float> x = signal(total, seed, 1.5f);
        // With 60000 samples, the first 15000 are noise, those up to 19999 are scaled down by
        // 1e-20, and the remaining 40000 are zero.
        for (int32_t i = total / 4; i < total; ++i) x[i] = i < total / 3 ? x[i] * 1e-20f : 0.0f;
        std::vector<float> y = x;
        for (int32_t done = 0, k = 0; done < total; ++k) {
            const int32_t n = std::min<int32_t>(kStretches[k % 7], total - done);
            // The sweep has to advance together with the signal, so this is set before each pair
            // of calls.
            sweepPointer = sweep.data() + done;
            runFilterChain(&a[0], x.data() + done, n);
            referenceRunFilterChain(&b[0], y.data() + done, n);
            done += n;
            for (int i = 0; i < 4; ++i) {
                // Checking after each call, not just at the end, ties a difference in state to the
                // call that produced it. Comparing bytes also tells -0 from +0.
                ASSERT_EQ(std::memcmp(&a[i].first, &b[i].first, sizeof(BiquadHistory)), 0)
                    << i << " at " << done;
                ASSERT_EQ(std::memcmp(&a[i].second, &b[i].second, sizeof(BiquadHistory)), 0)
                    << i << " at " << done;
            }
        }
        expectSameBits(x, y, "filter chain");
        // Only asked for when the caller's run is long enough for the silence to bring the output
        // down to zero.
        if (decays) {
            EXPECT_EQ(y.back(), 0.0f);
        }
    }
};

TEST(StageEquivalence, PhaserHighPassLowPassChain) {
    for (float q : {0.1f, 3.0f}) {
        FilterPair p;
        p.design(0, AllPass, 300.0f, q, 0.5f, 0.0f, true);
        p.design(1, AllPass, 150.0f, q, 0.5f, 0.0f, true);
        p.design(2, HighPass4, 60.0f, 0.9f, 1.0f, 0.0f, false);
        p.design(3, LowPass4, 5000.0f, 0.707f, 1.0f, 0.0f, false);
        // Runs start at filter 0, so these links set the processing order 0, 1, 2, 3.
        p.link(0, 1);
        p.link(1, 2);
        p.link(2, 3);
        p.run(60000, 11, true);
    }
}

TEST(StageEquivalence, OtherChainShapes) {
    {
        FilterPair p;  // a chain of three
        p.design(0, AllPass, 300.0f, 0.1f, 0.5f, 0.0f, true);
        p.design(1, AllPass, 100.0f, 0.1f, 0.5f, 0.0f, true);
        p.design(2, HighPass4, 60.0f, 0.9f, 1.0f, 0.0f, false);
        p.link(0, 1);
        p.link(1, 2);
        p.run(5000, 12);
    }
    {
        FilterPair p;  // the second stage unswept
        p.design(0, AllPass, 300.0f, 0.1f, 0.5f, 0.0f, true);
        // This stage has a single coefficient set, while the first still follows the sweep.
        p.design(1, AllPass, 100.0f, 0.1f, 0.5f, 0.0f, false);
        p.design(2, HighPass4, 60.0f, 0.9f, 1.0f, 0.0f, false);
        p.design(3, LowPass, 5000.0f, 0.707f, 1.0f, 0.0f, false);
        p.link(0, 1);
        p.link(1, 2);
        p.link(2, 3);
        p.run(5000, 13);
    }
    // Nothing is linked here, so each type runs as a chain of one.
    for (int8_t type : {HighPass, LowPass, Peaking, HighShelf, LowShelf, HighPass4}) {
        FilterPair p;  // single equalisers
        p.design(0, type, 700.0f, 1.0f, 1.0f, -3.0f, false);
        p.run(5000, 14);
    }
}

// The two equalisers as renderBlock runs them: the chain from one, then the
// chain from the other, each only when it is designed.
TEST(StageEquivalence, EqualiserPairs) {
    struct Pair {
        int8_t firstType, secondType;  // Off: that slot is left out
        bool linked;                   // the first's successor is the second
    };
    const Pair pairs[] = {{LowShelf, Peaking, false},   {LowShelf, Off, false},
                          {Off, Peaking, false},        {HighPass4, Peaking, false},
                          {HighPass4, LowPass4, false}, {LowPass4, HighShelf, true},
                          {HighShelf, LowShelf, true}};
    for (const Pair& pair : pairs) {
        FilterPair p;
        if (pair.firstType != Off) p.design(0, pair.firstType, 500.0f, 1.0f, 1.0f, -0.4f, false);
        if (pair.secondType != Off) p.design(1, pair.secondType, 800.0f, 1.0f, 1.0f, 1.0f, false);
        if (pair.linked) p.link(0, 1);
        // A null pointer stands for a slot that is left out. Its filter is initialised but never
        // run.
        Biquad* const fast[2] = {pair.firstType != Off ? &p.a[0] : nullptr,
                                 pair.secondType != Off ? &p.a[1] : nullptr};
        Biquad* const slow[2] = {pair.firstType != Off ? &p.b[0] : nullptr,
                                 pair.secondType != Off ? &p.b[1] : nullptr};
        std::vector<float> x = signal(20000, 15, 1.5f);
        // The second half is silent, so the histories compared at the end are those of filters
        // that have been decaying.
        for (int32_t i = 10000; i < 20000; ++i) x[i] = 0.0f;
        std::vector<float> y = x;
        for (int32_t done = 0, k = 0; done < 20000; ++k) {
            const int32_t n = std::min<int32_t>(kStretches[k % 7], 20000 - done);
            // A false result means the pair was not handled, and each chain is then run on its
            // own. Such a refusal must leave the samples and histories untouched, since the
            // fallback processes the same stretch.
            if (!runFixedChains(fast[0], fast[1], x.data() + done, n))
                for (Biquad* f : fast)
                    if (f != nullptr) runFilterChain(f, x.data() + done, n);
            // In a linked pair the first chain already passes through the second filter, which
            // then runs again as its own chain. It is applied twice per stretch with one shared
            // history, and the fast path has to reproduce that.
            for (Biquad* f : slow)
                if (f != nullptr) referenceRunFilterChain(f, y.data() + done, n);
            done += n;
        }
        expectSameBits(x, y, "equalisers");
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(std::memcmp(&p.a[i].first, &p.b[i].first, sizeof(BiquadHistory)), 0) << i;
            EXPECT_EQ(std::memcmp(&p.a[i].second, &p.b[i].second, sizeof(BiquadHistory)), 0) << i;
        }
    }
}

}  // namespace
