/*
 * Checks a second-order filter from its settings to its output: correcting and limiting them,
 * designing coefficients, running chains over a buffer, and holding several coefficient sets for a
 * sweep. Most tests fill a Biquad with setUp, call designBiquad for one set and then compare
 * coefficients or run runFilterChain in place. Designing also writes corrected settings back into
 * the record and clears the histories, so the order of calls matters. Filters given more sets by
 * resizeCoefficientSets are handed back with freeBiquad. The phaser tests compare each swept set
 * with a filter designed alone.
 */
#include "effects/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/effects/signal_helpers.h"

using effects_test::amplitudeAt;
using effects_test::Cleanup;
using effects_test::noise;
using effects_test::sine;

namespace {

// Rate used wherever a test isn't about the rate itself.
constexpr float kRate = 44100.0f;

// Initialises first, because initBiquad would otherwise undo the settings. Nothing is designed
// yet: the caller still has to call designBiquad or retuneBiquad.
void setUp(Biquad& f, int8_t type, float frequency, float q, float mix = 1.0f,
           float gainDb = 0.0f) {
    initBiquad(f);
    f.type = type;
    f.frequency = frequency;
    f.q = q;
    f.mix = mix;
    f.gainDb = gainDb;
}

// Copies one set out as b0, b1, b2, a1, a2, so that two designs can be compared for exact
// equality. The set must be below the filter's setCount.
std::vector<float> coefficients(const Biquad& f, int32_t set) {
    return {f.b0[set], f.b1[set], f.b2[set], f.a1[set], f.a2[set]};
}

// The five pointers lead into the filter's own inlineSet, so a member-by-member copy would go on
// using the set of the original.
TEST(BiquadInit, OneInlineSetNoModulationNoSuccessor) {
    Biquad f;
    initBiquad(f);
    EXPECT_EQ(f.setCount, 1);
    EXPECT_EQ(f.b0, &f.inlineSet[0]);
    EXPECT_EQ(f.b1, &f.inlineSet[1]);
    EXPECT_EQ(f.b2, &f.inlineSet[2]);
    EXPECT_EQ(f.a1, &f.inlineSet[3]);
    EXPECT_EQ(f.a2, &f.inlineSet[4]);
    EXPECT_EQ(f.modulation, nullptr);
    EXPECT_EQ(f.next, nullptr);
}

// Settings as asked for, then as the record must hold them after a design.
struct ClampCase {
    const char* what;
    int8_t type;
    float frequency, q, mix;
    float storedFrequency, storedQ, storedMix;
};

TEST(BiquadDesign, SettingsAreCorrectedInThePlace) {
    const ClampCase cases[] = {
        {"q 0 becomes 0.707", LowPass4, 2000, 0.0f, 1, 2000, 0.707f, 1},
        {"negative q is kept", HighPass, 200, -0.5f, 1, 200, -0.5f, 1},
        {"mix 0 becomes 1", Peaking, 800, 1, 0.0f, 800, 1, 1},
        {"mix 1 stays 1", AllPass, 800, 1, 1.0f, 800, 1, 1},
        {"mix below 0 becomes 1", LowShelf, 450, 1, -0.2f, 450, 1, 1},
        {"mix above 1 becomes 1", HighShelf, 450, 1, 1.5f, 450, 1, 1},
        {"mix inside (0, 1) is kept", AllPass, 800, 1, 0.5f, 800, 1, 0.5f},
        {"frequency below 0.5 becomes 0.5", Peaking, 0.2f, 1, 1, 0.5f, 1, 1},
        {"high-pass floor 1 Hz", HighPass, 0.7f, 0.9f, 1, 1.0f, 0.9f, 1},
        {"four-pole high-pass floor 1 Hz", HighPass4, 0.3f, 0.9f, 1, 1.0f, 0.9f, 1},
        {"low-pass floor 1000 Hz", LowPass, 100, 0.707f, 1, 1000, 0.707f, 1},
        {"four-pole low-pass floor 1000 Hz", LowPass4, 999, 0.707f, 1, 1000, 0.707f, 1},
        {"low-pass above the floor is kept", LowPass4, 1001, 0.707f, 1, 1001, 0.707f, 1},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.what);
        Biquad f;
        setUp(f, c.type, c.frequency, c.q, c.mix);
        // The design writes into the record itself. Only a q of exactly 0 is replaced, a mix is
        // kept only inside (0, 1), and the frequency floor depends on the type: 1000 Hz for
        // low-pass, 1 Hz for high-pass, 0.5 Hz for the others tried here.
        designBiquad(f, kRate, 0);
        EXPECT_EQ(f.frequency, c.storedFrequency);
        EXPECT_EQ(f.q, c.storedQ);
        EXPECT_EQ(f.mix, c.storedMix);
    }
}

// The floor must reach the calculation and not just the stored frequency, so 100 Hz and 1000 Hz
// have to give identical coefficients.
TEST(BiquadDesign, LowPassBelowItsFloorDesignsAsThousandHertz) {
    Biquad low, reference;
    setUp(low, LowPass4, 100, 0.707f);
    setUp(reference, LowPass4, 1000, 0.707f);
    designBiquad(low, kRate, 0);
    designBiquad(reference, kRate, 0);
    EXPECT_EQ(coefficients(low, 0), coefficients(reference, 0));
}

TEST(BiquadDesign, OutOfRangeSetOrZeroRateChangesNothing) {
    Biquad f;
    // Each of these settings would be corrected by a real design, so finding them untouched shows
    // that the call gave up before its first write.
    setUp(f, LowPass4, 100, 0.0f, 0.0f);
    f.inlineSet[0] = 0.25f;
    f.first = {1, 2, 3, 4};
    f.second = {5, 6, 7, 8};
    struct Call {
        float rate;
        int32_t set;
    };
    // There is one inline set, so only index 0 exists: 1 is the first index past the end. The last
    // call has a valid set but no rate.
    for (Call call : {Call{kRate, 1}, Call{kRate, 7}, Call{0.0f, 0}}) {
        designBiquad(f, call.rate, call.set);
        EXPECT_EQ(f.q, 0.0f);
        EXPECT_EQ(f.mix, 0.0f);
        EXPECT_EQ(f.frequency, 100.0f);
        EXPECT_EQ(f.flags, 0);
        EXPECT_EQ(f.inlineSet[0], 0.25f);
        EXPECT_EQ(f.first.y2, 4.0f);
        EXPECT_EQ(f.second.x1, 5.0f);
    }
}

TEST(BiquadDesign, OffSlotDesignsNothing) {
    Biquad f;
    // Frequency, q and mix all lie where a designing type would have them corrected.
    setUp(f, Off, 0.1f, 0.0f, 0.0f);
    f.first = {1, 2, 3, 4};
    designBiquad(f, kRate, 0);
    EXPECT_EQ(f.q, 0.0f);
    EXPECT_EQ(f.frequency, 0.1f);
    EXPECT_EQ(f.first.x1, 1.0f);
}

// The four-pole types and the all-pass run their section twice, which the flag tells the run path.
TEST(BiquadDesign, CascadeFlagByType) {
    struct Case {
        int8_t type;
        bool cascade;
    };
    for (Case c : {Case{HighPass4, true}, Case{LowPass4, true}, Case{AllPass, true},
                   Case{HighPass, false}, Case{LowPass, false}, Case{Peaking, false},
                   Case{HighShelf, false}, Case{LowShelf, false}}) {
        // Cast to int because an int8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.type));
        Biquad f;
        setUp(f, c.type, 1500, 0.9f, 1, 3);
        designBiquad(f, kRate, 0);
        EXPECT_EQ((f.flags & kBiquadCascade) != 0, c.cascade);
        designBiquad(f, kRate, 0);  // a second design keeps it
        EXPECT_EQ((f.flags & kBiquadCascade) != 0, c.cascade);
    }
}

TEST(BiquadDesign, OnceRunTypeDropsAnEarlierCascade) {
    // An equaliser slot that a program turns from a four-pole type into a
    // shelf runs its section once again.
    Biquad f;
    setUp(f, LowPass4, 2000, 0.707f);
    designBiquad(f, kRate, 0);
    // Makes sure the flag was there to begin with, otherwise its absence at the end would prove
    // nothing.
    ASSERT_EQ(f.flags & kBiquadCascade, kBiquadCascade);
    f.type = LowShelf;
    f.gainDb = -1.0f;
    designBiquad(f, kRate, 0);
    EXPECT_EQ(f.flags & kBiquadCascade, 0);
}

// Old samples belong to the old coefficients, so a design starts the filter from silence in both
// sections.
TEST(BiquadDesign, DesignClearsBothHistories) {
    Biquad f;
    setUp(f, HighPass4, 100, 0.9f);
    f.first = {1, 2, 3, 4};
    f.second = {5, 6, 7, 8};
    designBiquad(f, kRate, 0);
    for (float v : {f.first.x1, f.first.x2, f.first.y1, f.first.y2, f.second.x1, f.second.x2,
                    f.second.y1, f.second.y2})
        EXPECT_EQ(v, 0.0f);
}

// Retuning is the way to change a filter while it runs: the same coefficients and flags as a
// design, but the histories stay, so the signal isn't cut.
TEST(BiquadDesign, RetuneKeepsBothHistoriesAndDesignsAlike) {
    for (int8_t type : {HighPass4, LowPass4, Peaking, LowShelf}) {
        SCOPED_TRACE(static_cast<int>(type));
        Biquad retuned, designed;
        setUp(retuned, type, 1200, 0.9f, 1, 2);
        setUp(designed, type, 1200, 0.9f, 1, 2);
        // Eight different numbers, so a history value that is cleared or moved to another place is
        // noticed.
        retuned.first = {1, 2, 3, 4};
        retuned.second = {5, 6, 7, 8};
        retuneBiquad(retuned, kRate, 0);
        designBiquad(designed, kRate, 0);
        EXPECT_EQ(coefficients(retuned, 0), coefficients(designed, 0));
        EXPECT_EQ(retuned.flags, designed.flags);
        EXPECT_EQ(std::vector<float>({retuned.first.x1, retuned.first.x2, retuned.first.y1,
                                      retuned.first.y2, retuned.second.x1, retuned.second.x2,
                                      retuned.second.y1, retuned.second.y2}),
                  std::vector<float>({1, 2, 3, 4, 5, 6, 7, 8}));
    }
}

TEST(BiquadDesign, CoefficientsBelowTheFlushLevelAreStoredAsZero) {
    // A -1200 dB peak: a0 is about 1e29 times the rest, so four of the
    // normalised coefficients land near 1e-29.
    Biquad f;
    setUp(f, Peaking, 1000, 1, 1, -1200);
    designBiquad(f, kRate, 0);
    EXPECT_EQ(f.b0[0], 0.0f);
    EXPECT_EQ(f.b1[0], 0.0f);
    EXPECT_EQ(f.b2[0], 0.0f);
    EXPECT_EQ(f.a1[0], 0.0f);
    // This one survives because its numerator grows along with a0 but with the opposite sign,
    // which leaves a ratio of -1.
    EXPECT_NEAR(f.a2[0], -1.0f, 1e-6);
}

// Both poles inside the unit circle.
bool stable(const Biquad& f, int32_t set) {
    // The stability triangle of a second-order section with a0 = 1. For a1 = -1.8 and a2 = 0.85
    // both tests hold, as 0.85 < 1 and 1.8 < 1.85.
    return std::fabs(f.a2[set]) < 1.0f && std::fabs(f.a1[set]) < 1.0f + f.a2[set];
}

TEST(BiquadDesignLimit, AboveTheLimitDesignsAtTheLimit) {
    const int8_t types[] = {HighPass, HighPass4, LowPass, LowPass4, AllPass,
                            Peaking,  HighShelf, LowShelf};
    for (float rate : {8000.0f, 11025.0f, 16000.0f, 22050.0f}) {
        // At 8000 Hz the limit is 3600 Hz, a little below half the rate.
        const float limit = 0.45f * rate;
        // Starts with the very next float above the limit and goes on to frequencies beyond the
        // rate itself.
        for (float asked : {std::nextafter(limit, 1e9f), 0.5f * rate, 0.9f * rate, 10000.0f,
                            2.5f * rate}) {
            // The fixed 10000 Hz depends on the rate: at 44100 Hz, for example, the limit would be
            // 19845 and 10000 would not be above it.
            if (asked <= limit) continue;
            for (int8_t type : types) {
                SCOPED_TRACE(std::to_string(rate) + " Hz, type " + std::to_string(type) +
                             ", asked " + std::to_string(asked));
                Biquad f, atLimit;
                setUp(f, type, asked, 0.9f, 1, 3);
                // Differs from f in the frequency alone, so equal coefficients mean that f was
                // designed at the limit.
                setUp(atLimit, type, limit, 0.9f, 1, 3);
                designBiquad(f, rate, 0);
                designBiquad(atLimit, rate, 0);
                EXPECT_EQ(coefficients(f, 0), coefficients(atLimit, 0));
                EXPECT_TRUE(stable(f, 0));
                EXPECT_EQ(f.frequency, asked);  // the record keeps what was asked
            }
        }
    }
}

TEST(BiquadDesignLimit, AtAndBelowTheLimitTheAskedFrequencyIsDesigned) {
    const float rate = 8000.0f, limit = 0.45f * rate;
    for (int8_t type : {HighPass4, LowPass4, Peaking}) {
        SCOPED_TRACE(static_cast<int>(type));
        Biquad below, at, above;
        // One float step below 3600 must still give different coefficients, which shows that the
        // limit doesn't set in early. 3900 on the other side must match 3600 exactly.
        setUp(below, type, std::nextafter(limit, 0.0f), 0.9f, 1, 3);
        setUp(at, type, limit, 0.9f, 1, 3);
        setUp(above, type, 3900.0f, 0.9f, 1, 3);
        for (Biquad* f : {&below, &at, &above}) designBiquad(*f, rate, 0);
        EXPECT_NE(coefficients(below, 0), coefficients(at, 0));
        EXPECT_EQ(coefficients(above, 0), coefficients(at, 0));
    }
}

TEST(BiquadDesignLimit, LowPassFloorAboveTheLimitIsLimitedToo) {
    // At 2000 Hz the 1000 Hz floor itself lies at half the rate, where the
    // poles would sit on the unit circle; the design uses 900 Hz.
    Biquad f, above;
    setUp(f, LowPass4, 100, 0.707f);
    setUp(above, LowPass4, 5000, 0.707f);
    designBiquad(f, 2000.0f, 0);
    designBiquad(above, 2000.0f, 0);
    // The two corrections are stored differently: the floor of 1000 Hz is written to the record,
    // while the limit of 900 Hz applies only inside the calculation.
    EXPECT_EQ(f.frequency, 1000.0f);
    EXPECT_TRUE(stable(f, 0));
    EXPECT_EQ(coefficients(f, 0), coefficients(above, 0));
}

// Works because the record still says 10000 after the design at 8000 Hz used 3600. At 48000 Hz the
// limit is 21600, so the asked frequency is used in full.
TEST(BiquadDesignLimit, AHigherRateDesignsTheAskedFrequencyAgain) {
    Biquad f, fresh;
    setUp(f, LowPass4, 10000, 0.707f);
    setUp(fresh, LowPass4, 10000, 0.707f);
    designBiquad(f, 8000.0f, 0);
    designBiquad(f, 48000.0f, 0);
    designBiquad(fresh, 48000.0f, 0);
    EXPECT_EQ(coefficients(f, 0), coefficients(fresh, 0));
}

// Steady-state gain at one frequency, measured through the run path and
// compared with the textbook value of each design at that point.
TEST(BiquadResponse, KnownPoints) {
    // The probe is the frequency of the test sine in Hz, expected its gain as a plain factor, not
    // in dB.
    struct Case {
        const char* what;
        int8_t type;
        float frequency, q, gainDb;
        double probe, expected;
    };
    const Case cases[] = {
        {"low-pass at cutoff gives q", LowPass, 2000, 2.0f, 0, 2000, 2.0},
        {"four-pole low-pass at cutoff gives q squared", LowPass4, 2000, 0.707f, 0, 2000,
         0.707 * 0.707},
        {"high-pass at cutoff gives q", HighPass, 500, 0.707f, 0, 500, 0.707},
        {"four-pole high-pass at cutoff", HighPass4, 500, 0.9f, 0, 500, 0.81},
        {"all-pass below centre keeps magnitude", AllPass, 1000, 0.7f, 0, 700, 1.0},
        {"all-pass above centre keeps magnitude", AllPass, 1000, 0.7f, 0, 3000, 1.0},
        {"peaking at centre gives the full gain", Peaking, 1000, 1, 6, 1000,
         std::pow(10.0, 6.0 / 20.0)},
        {"low shelf at its frequency gives half the gain", LowShelf, 450, 1, -1, 450,
         std::pow(10.0, -1.0 / 40.0)},
        {"high shelf at its frequency gives half the gain", HighShelf, 3000, 1, 4, 3000,
         std::pow(10.0, 4.0 / 40.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Biquad f;
        setUp(f, c.type, c.frequency, c.q, 1, c.gainDb);
        designBiquad(f, kRate, 0);
        // The first second lets the starting transient die away and only the following one is
        // measured. As probes are whole numbers of Hz, one second holds complete cycles.
        const int32_t settle = 44100, measure = 44100;  // whole cycles of each probe
        std::vector<float> x = sine(settle + measure, c.probe, kRate);
        runFilterChain(&f, x.data(), static_cast<int32_t>(x.size()));
        // Allows 0.2 percent of the expected gain, so 0.004 for the low-pass with q = 2.
        EXPECT_NEAR(amplitudeAt(x, settle, measure, c.probe, kRate), c.expected,
                    2e-3 * c.expected);
    }
}

TEST(BiquadRun, HistoryHoldsTheBlendedValue) {
    // One set with only a1 = -0.5: the section output is half the last
    // history output, then blended half and half with its input.
    struct Case {
        bool cascade;
        float expected[3];
    };
    // Single pass: 1 blends with 0 to 0.5, then half of 0.5 blends with 0 to 0.125, then 0.03125.
    // With the cascade the second section gets 0.5, 0.125, 0.03125 and gives 0.25, (0.125 + 0.125)
    // / 2 = 0.125 and (0.03125 + 0.0625) / 2 = 0.046875. A history holding the unblended output
    // would stay at 0 throughout.
    for (Case c : {Case{false, {0.5f, 0.125f, 0.03125f}}, Case{true, {0.25f, 0.125f, 0.046875f}}}) {
        Biquad f;
        initBiquad(f);
        f.mix = 0.5f;
        f.inlineSet[3] = -0.5f;
        f.flags = c.cascade ? kBiquadCascade : 0;
        float x[3] = {1, 0, 0};
        runFilterChain(&f, x, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(x[i], c.expected[i]) << i;
    }
}

TEST(BiquadRun, TinyInputIsFlushed) {
    Biquad f;
    initBiquad(f);
    f.mix = 1.0f;
    f.inlineSet[0] = 1.0f;  // a plain wire
    // The flush level lies between 5e-26 and 2e-25 and goes by magnitude, so a negative sample is
    // treated like a positive one.
    float x[4] = {1e-30f, -5e-26f, 2e-25f, -3e-25f};
    runFilterChain(&f, x, 4);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_EQ(x[1], 0.0f);
    EXPECT_EQ(x[2], 2e-25f);
    EXPECT_EQ(x[3], -3e-25f);
}

TEST(BiquadRun, ChainRunsEachFilterInTurn) {
    Biquad a, b;
    setUp(a, HighPass4, 300, 0.9f);
    setUp(b, LowPass4, 3000, 0.707f);
    designBiquad(a, kRate, 0);
    designBiquad(b, kRate, 0);
    std::vector<float> separate = noise(2000);
    std::vector<float> chained = separate;
    runFilterChain(&a, separate.data(), 2000);  // a has no successor yet
    runFilterChain(&b, separate.data(), 2000);
    // Designing again clears what the separate runs left in the histories, so the chained run
    // starts from the same state.
    designBiquad(a, kRate, 0);
    designBiquad(b, kRate, 0);
    // Linked only now, because runFilterChain follows next and the separate run of a would have
    // included b.
    a.next = &b;
    runFilterChain(&a, chained.data(), 2000);
    EXPECT_EQ(chained, separate);
}

TEST(BiquadRun, SweepSelectsAndBlendsSets) {
    Biquad f;
    initBiquad(f);
    Cleanup done{[&] { freeBiquad(f); }};
    float sweepValue = 0.0f;
    float* sweep = &sweepValue;
    // The filter is given the address of the pointer, not the buffer, so the caller can point
    // sweep at another buffer without touching the filter.
    resizeCoefficientSets(f, 64, &sweep);
    f.mix = 1.0f;
    // Every set gets its own b0 and b1, so the output tells which position was read. With no other
    // coefficients the filter has no feedback.
    for (int j = 0; j < 64; ++j) {
        f.b0[j] = 1.0f + j;
        f.b1[j] = 1000.0f + j;
        f.b2[j] = f.a1[j] = f.a2[j] = 0.0f;
    }
    struct Case {
        float sweep;
        float position;
    };
    // A sweep of 0 to 1 covers positions 0 to 63. At 0.5 the position is 31.5, halfway between
    // sets 31 and 32, so b0 is (32 + 33) / 2 = 32.5. Values outside the range stop at its ends,
    // and NaN counts as 0.
    for (Case c : {Case{-0.7f, 0}, Case{0.0f, 0}, Case{1.0f, 63}, Case{0.5f, 31.5f},
                   Case{2.0f, 63}, Case{NAN, 0}}) {
        SCOPED_TRACE(c.sweep);
        // One sweep value per sample, here the same for both.
        float buffer[2] = {c.sweep, c.sweep};
        sweep = buffer;  // the filter reads whatever buffer is current
        // Without this the second output would carry b1 times the last input of the previous case.
        f.first = f.second = BiquadHistory{};
        float x[2] = {1, 0};
        runFilterChain(&f, x, 2);
        EXPECT_EQ(x[0], 1.0f + c.position);     // b0 of the chosen position
        EXPECT_EQ(x[1], 1000.0f + c.position);  // b1 likewise
    }
}

// Feedback decaying into silence passes through ever smaller numbers. Flushing must turn them into
// true zeros before they become subnormal, which many processors handle slowly.
TEST(BiquadRun, LoudSignalThenSilenceDecaysToExactZeros) {
    struct Case {
        int8_t type;
        float frequency, q, mix;
    };
    for (Case c : {Case{LowPass4, 1000, 0.707f, 1}, Case{HighPass4, 10, 0.9f, 1},
                   Case{AllPass, 400, 2.0f, 0.5f}, Case{Peaking, 800, 1, 1},
                   Case{LowShelf, 450, 1, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Biquad f;
        setUp(f, c.type, c.frequency, c.q, c.mix, c.type == Peaking ? 1.0f : -1.0f);
        designBiquad(f, kRate, 0);
        std::vector<float> x = noise(44100);
        for (float& v : x) v *= 4.0f;
        x.resize(44100 * 8, 0.0f);  // a 10 Hz high-pass takes about 3 s to reach 0
        runFilterChain(&f, x.data(), static_cast<int32_t>(x.size()));
        int subnormals = 0;
        for (float v : x) subnormals += std::fpclassify(v) == FP_SUBNORMAL;
        EXPECT_EQ(subnormals, 0);
        // The whole last second must be exactly 0, not just small, and so must the histories, or
        // the filter would go on ringing.
        for (size_t i = x.size() - 44100; i < x.size(); ++i) ASSERT_EQ(x[i], 0.0f) << i;
        for (float v : {f.first.x1, f.first.x2, f.first.y1, f.first.y2, f.second.x1, f.second.x2,
                        f.second.y1, f.second.y2})
            EXPECT_EQ(v, 0.0f);
    }
}

TEST(BiquadSets, ResizeMovesOffTheInlineSetAndSetsModulation) {
    Biquad f;
    initBiquad(f);
    // Frees the larger sets on leaving the test, also when the ASSERT below ends it early.
    Cleanup done{[&] { freeBiquad(f); }};
    float* sweep = nullptr;
    resizeCoefficientSets(f, 64, &sweep);
    EXPECT_EQ(f.setCount, 64);
    EXPECT_EQ(f.modulation, &sweep);
    for (float* p : {f.b0, f.b1, f.b2, f.a1, f.a2}) {
        // Compared with the whole inline array, since any of the five could have been left
        // pointing into it.
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p >= f.inlineSet && p < f.inlineSet + 5);
    }
    float* held = f.b0;
    resizeCoefficientSets(f, 64, nullptr);  // same count: only the source changes
    EXPECT_EQ(f.b0, held);
    EXPECT_EQ(f.modulation, nullptr);
    // Shrinking keeps the block that was allocated for 64 sets and lowers only the count.
    resizeCoefficientSets(f, 16, &sweep);  // fewer sets fit in what is held
    EXPECT_EQ(f.b0, held);
    EXPECT_EQ(f.setCount, 16);
}

// With a count of 0 there are no coefficients to read, so running leaves the buffer as it was, and
// designing and freeing must cope as well.
TEST(BiquadSets, NoSetsPassesTheSignal) {
    Biquad f;
    initBiquad(f);
    resizeCoefficientSets(f, 0, nullptr);
    EXPECT_EQ(f.setCount, 0);
    std::vector<float> x = noise(64), original = x;
    runFilterChain(&f, x.data(), 64);
    EXPECT_EQ(x, original);
    f.type = LowPass;
    designBiquad(f, kRate, 0);  // no set to design into
    freeBiquad(f);
}

// The pointers must come back to inlineSet, or they would lead into the freed block. The filter
// then has one set, as after initBiquad.
TEST(BiquadSets, FreeReturnsToTheInlineSet) {
    Biquad f;
    initBiquad(f);
    resizeCoefficientSets(f, 64, nullptr);
    freeBiquad(f);
    EXPECT_EQ(f.b0, &f.inlineSet[0]);
    EXPECT_EQ(f.a2, &f.inlineSet[4]);
    EXPECT_EQ(f.setCount, 1);
}

// Two all-pass stages with 64 sets each and no sweep source, as these tests look at coefficients
// and run no signal. The spread of 160 Hz over 64 sets gives steps of 2.5 Hz.
struct PhaserFixture : ::testing::Test {
    Biquad stage1, stage2;
    void SetUp() override {
        for (Biquad* s : {&stage1, &stage2}) {
            initBiquad(*s);
            s->type = AllPass;
            s->mix = 0.5f;
            s->q = 0.4f;
            s->sweepSpreadHz = 160.0f;
            resizeCoefficientSets(*s, 64, nullptr);
        }
    }
    void TearDown() override {
        freeBiquad(stage1);
        freeBiquad(stage2);
    }
    // Reference for one swept set: a separate filter with the same q and mix as the stages,
    // designed at a single frequency.
    std::vector<float> single(float frequency, float rate = kRate) {
        Biquad f;
        setUp(f, AllPass, frequency, 0.4f, 0.5f);
        designBiquad(f, rate, 0);
        return coefficients(f, 0);
    }
};

// The first stage runs from 457.5 Hz at set 0 to 457.5 + 63 * 2.5 = 615 Hz at set 63, and the
// second lies two spreads, 320 Hz, lower. These frequencies are exact in a float, which is why the
// coefficients can be compared for equality.
TEST_F(PhaserFixture, SetsFollowTheSweepAboveTheHighPass) {
    const float highPass = 300.0f;
    designPhaserSets(stage1, stage2, highPass, kRate);
    const float step = 160.0f / 64.0f;        // 2.5 Hz
    const float base = highPass + 63 * step;  // 457.5 Hz
    for (int j : {0, 1, 31, 63}) {
        SCOPED_TRACE(j);
        const float f = base + j * step;
        EXPECT_EQ(coefficients(stage1, j), single(f));
        EXPECT_EQ(coefficients(stage2, j), single(f - 320.0f));
    }
    EXPECT_EQ(stage1.frequency, 615.0f);  // left at the top set
    EXPECT_EQ(stage2.frequency, 295.0f);
    EXPECT_EQ(stage1.flags & kBiquadCascade, kBiquadCascade);
}

TEST_F(PhaserFixture, RepeatedPreparationsKeepTheSameSets) {
    designPhaserSets(stage1, stage2, 300.0f, kRate);
    const std::vector<float> first = coefficients(stage1, 20), second = coefficients(stage2, 5);
    // The first call left each stage's frequency at its top set. The second must start from the
    // high-pass again, or the sets would creep upwards with every preparation.
    designPhaserSets(stage1, stage2, 300.0f, kRate);
    EXPECT_EQ(coefficients(stage1, 20), first);
    EXPECT_EQ(coefficients(stage2, 5), second);
}

TEST_F(PhaserFixture, SecondStageBelowHalfHertzUsesTheFloor) {
    // 2 x spread below a low base: the lowest second-stage sets reach the floor.
    designPhaserSets(stage1, stage2, 10.0f, kRate);
    // Set 0 would lie at 10 + 157.5 - 320 = -152.5 Hz, so it is designed at 0.5 Hz instead.
    EXPECT_EQ(coefficients(stage2, 0), single(0.5f));
}

TEST_F(PhaserFixture, SetsAboveTheLimitDesignAtTheLimit) {
    // At 8000 Hz every first-stage set lies above 3600 Hz; the second stage,
    // two spreads lower, stays below.
    const float rate = 8000.0f, highPass = 3500.0f;
    designPhaserSets(stage1, stage2, highPass, rate);
    const float step = 160.0f / 64.0f;
    for (int j : {0, 31, 63}) {
        SCOPED_TRACE(j);
        // Set 0 is at 3657.5 Hz, already above 3600. The second stage covers 3337.5 to 3495 Hz, so
        // it is compared at its own frequencies.
        const float f = highPass + 63 * step + j * step;
        EXPECT_EQ(coefficients(stage1, j), single(0.45f * rate, rate));
        EXPECT_EQ(coefficients(stage2, j), single(f - 320.0f, rate));
        EXPECT_TRUE(stable(stage1, j));
    }
    // 3500 + 126 * 2.5 = 3815 Hz: the limit changes the design but not the frequency left in the
    // stage.
    EXPECT_EQ(stage1.frequency, highPass + 126 * step);  // the asked top set
}

}  // namespace

// The renderer and its quiet path skip an equaliser slot by this one answer:
// every designing type, and nothing outside them (an unknown type too).
TEST(BiquadDesign, OnlyDesigningTypesCountAsAnEqualiser) {
    const struct {
        int8_t type;
        bool designs;
    } cases[] = {{Off, false},      {HighPass, true},  {HighPass4, true}, {LowPass, true},
                 {LowPass4, true},  {AllPass, true},   {Peaking, true},   {HighShelf, true},
                 {LowShelf, true},  {9, false},        {-1, false}};
    for (const auto& c : cases) {
        // Neither initBiquad nor a design comes first, since setting the type must be enough for
        // the answer.
        Biquad filter{};
        filter.type = c.type;
        EXPECT_EQ(designsEqualiser(filter), c.designs) << "type " << int(c.type);
    }
}
