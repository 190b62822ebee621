// The cabinet at rest and at its edges: parking, the flat parked response,
// the dry path, silence, non-finite input and aliasing at fast speed.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <memory>
#include <xmmintrin.h>

#include "tests/rotary/rotary_signal.h"

using namespace rotary_test;

namespace {

// Runs the cabinet without the plug-in around it: each test fills a RotarySettings, prepares a
// RotaryState on the heap with settings, feeds it sines, noise or an impulse, and judges the
// samples that come back. The state carries the rotors' motion from one run to the next, so a test
// can split its input and change the settings in between. Steady cases are checked by level,
// spectrum or exact bits, and jumps of a setting by how sharply the waveform bends. Fixed seeds
// make the noise repeat, so a failure can be reproduced.
std::vector<float> noise(size_t count, float amplitude = 0.5f, uint32_t seed = 7u) {
    std::vector<float> out(count);
    for (float& v : out) {
        seed = seed * 1664525u + 1013904223u;
        // The shift keeps 24 bits, which a float holds exactly. Divided by 2^23 they lie in 0 to
        // just under 2, so the sample lies from -amplitude to just under +amplitude.
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

std::vector<double> windowRms(const std::vector<float>& x, size_t from, size_t count, size_t width) {
    std::vector<double> out;
    // Windows do not overlap, and a last part shorter than width is dropped: 144000 samples in
    // windows of 4800 give 30 values. The caller must keep from + count within x.
    for (size_t a = from; a + width <= from + count; a += width) {
        double sum = 0.0;
        for (size_t i = a; i < a + width; ++i) sum += static_cast<double>(x[i]) * x[i];
        out.push_back(std::sqrt(sum / static_cast<double>(width)));
    }
    return out;
}

// After stop, within ten slowing time constants plus 3 s, a steady input
// gives an output whose level holds within 0.2 % for 3 s.
TEST(RotaryCabinet, StopBecomesStationary) {
    for (const int8_t from : {kSpeedFast, kSpeedSlow}) {
        RotarySettings s = defaults();
        s.speed = from;
        auto state = std::make_unique<RotaryState>();
        prepareRotary(*state, static_cast<float>(kRate), s);
        // One second runs before the switch and 23 s after it. The check below reads up to 10
        // slowing constants plus 6 s into that rest, so a slowing constant above 1.7 s would need
        // a longer input.
        std::vector<float> input = sineWave(static_cast<size_t>(kRate * 24), 300.0, 0.3);
        const std::vector<float> horn = sineWave(input.size(), 3000.0, 0.3);
        // The 300 Hz sine and the 3 kHz sine together put sound through both rotors, so either one
        // still turning shows in the sum.
        for (size_t i = 0; i < input.size(); ++i) input[i] += horn[i];
        const size_t switchAt = 48000;
        std::vector<float> first(input.begin(), input.begin() + switchAt);
        std::vector<float> rest(input.begin() + switchAt, input.end());
        run(*state, s, first);
        s.speed = kSpeedStop;
        const Stereo out = run(*state, s, rest);
        const double slowest = std::max(s.hornDownS, s.drumDownS);
        // A slowing constant of 1.4 s makes this 17 s, or 816000 samples, counted from the switch
        // because out holds only the second run.
        const size_t settled = static_cast<size_t>(kRate * (10.0 * slowest + 3.0));
        for (const std::vector<float>* channel : {&out.left, &out.right}) {
            // 100 ms windows: whole periods of both sines.
            const std::vector<double> rms = windowRms(*channel, settled, 144000, 4800);
            const auto [lo, hi] = std::minmax_element(rms.begin(), rms.end());
            // The ratio makes the limit independent of level. A silent output fails as well: 0 / 0
            // is not a number, and no comparison with that holds.
            EXPECT_LT(*hi / *lo - 1.0, 0.002) << "from speed " << int(from);
            // The waveform itself stands still too.
            double change = 0.0, level = 0.0;
            for (size_t i = settled; i < settled + 4800; ++i) {
                // The two samples compared lie 139200 apart, which is 870 periods of 300 Hz and
                // 8700 of 3 kHz, so the input is the same at both. A rotor creeping round could
                // shift the phase and leave the RMS alone; this difference would show it.
                change = std::max(change, std::fabs(static_cast<double>((*channel)[i + 144000 - 4800]) - (*channel)[i]));
                level = std::max(level, std::fabs(static_cast<double>((*channel)[i])));
            }
            EXPECT_LT(change, 0.002 * level) << "from speed " << int(from);
        }
    }
}

// Parked, clean, all wet, equal levels: the crossover's bands add up flat.
TEST(RotaryCabinet, ParkedResponseIsFlat) {
    RotarySettings s = defaults();
    s.speed = kSpeedStop;
    auto state = std::make_unique<RotaryState>();
    // Prepared with defaults() and not with s, so the stop arrives only with the run that follows.
    // The 20 s of silence give the rotors time to come to rest, and the assertion makes sure they
    // did before the impulse goes in.
    prepareRotary(*state, static_cast<float>(kRate), defaults());
    run(*state, s, std::vector<float>(static_cast<size_t>(kRate * 20), 0.0f));
    ASSERT_TRUE(state->horn.motion.parked && state->drum.motion.parked);
    std::vector<float> impulse(65536, 0.0f);
    impulse[0] = 1.0f;
    const Stereo out = run(*state, s, impulse);
    for (const std::vector<float>* channel : {&out.left, &out.right}) {
        std::vector<double> db;
        // Steps of a factor 1.1 give 73 frequencies. Each is summed directly as one Fourier term,
        // so it need not fall on a bin of a transform, and a unit impulse makes the sum the
        // response itself.
        for (double f = 20.0; f <= 20000.0; f *= 1.1) {
            std::complex<double> sum = 0.0;
            for (size_t i = 0; i < channel->size(); ++i)
                sum += static_cast<double>((*channel)[i]) *
                       std::polar(1.0, -2.0 * std::numbers::pi * f * i / kRate);
            db.push_back(20.0 * std::log10(std::abs(sum)));
        }
        double mean = 0.0;
        // Taking the mean off removes the overall gain, so only the shape of the response is
        // judged, to 0.1 dB.
        for (double v : db) mean += v / static_cast<double>(db.size());
        for (double v : db) EXPECT_NEAR(v, mean, 0.1);
    }
}

// One speed and drive to try. The silence test uses it too, there with the default mix.
struct DryCase {
    int8_t speed;
    float drive;
};

// Mix 0 is the input itself, bit for bit, at any speed and drive.
TEST(RotaryCabinet, MixZeroIsTheInput) {
    for (const DryCase c : {DryCase{kSpeedSlow, 0.0f}, DryCase{kSpeedFast, 0.0f},
                            DryCase{kSpeedFast, 1.0f}, DryCase{kSpeedStop, 0.6f}}) {
        RotarySettings s = defaults();
        s.speed = c.speed;
        s.drive = c.drive;
        s.mix = 0.0f;
        auto state = std::make_unique<RotaryState>();
        prepareRotary(*state, static_cast<float>(kRate), s);
        std::vector<float> l = noise(48000, 0.9f, 1u), r = noise(48000, 0.9f, 2u);
        // Negative zero equals zero in a float comparison but has other bits. Adding a wet signal
        // of +0 would turn it into +0, and the memcmp below would notice.
        l[100] = -0.0f;
        std::vector<float> outL(l.size()), outR(r.size());
        // Calls runRotary itself, because run takes one input for both sides and this test needs a
        // different one on each. The 48000 frames make 160 blocks of 300.
        for (size_t at = 0; at < l.size(); at += 300)
            runRotary(*state, s, l.data() + at, r.data() + at, outL.data() + at, outR.data() + at,
                      static_cast<int32_t>(std::min<size_t>(300, l.size() - at)));
        EXPECT_EQ(std::memcmp(outL.data(), l.data(), l.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(outR.data(), r.data(), r.size() * sizeof(float)), 0);
    }
}

// Exact silence in gives exact zeros out from 2 s after the input stops.
TEST(RotaryCabinet, SilenceAfterTwoSecondsIsExact) {
    for (const DryCase c : {DryCase{kSpeedSlow, 0.0f}, DryCase{kSpeedFast, 0.0f},
                            DryCase{kSpeedFast, 1.0f}, DryCase{kSpeedStop, 0.3f}}) {
        RotarySettings s = defaults();
        s.speed = c.speed;
        s.drive = c.drive;
        auto state = std::make_unique<RotaryState>();
        prepareRotary(*state, static_cast<float>(kRate), s);
        std::vector<float> input = noise(static_cast<size_t>(kRate * 4));
        // One second of noise, then three of zeros. The check starts at sample 144000, so the last
        // second has to be exactly zero.
        std::fill(input.begin() + 48000, input.end(), 0.0f);
        // Denormals are flushed as the plug-in flushes them around each call.
        Stereo out;
        {
            const unsigned int saved = _mm_getcsr();
            // Bit 15 of the SSE control register flushes denormal results to zero and bit 6 reads
            // denormal inputs as zero. The setting belongs to the thread, so the saved value is
            // put back before the checks.
            _mm_setcsr(saved | 0x8040u);
            out = run(*state, s, input);
            _mm_setcsr(saved);
        }
        for (size_t i = 48000 + 96000; i < input.size(); ++i) {
            ASSERT_EQ(out.left[i], 0.0f) << i;
            ASSERT_EQ(out.right[i], 0.0f) << i;
        }
    }
}

// A block of not-a-number input is forgotten within a second.
TEST(RotaryCabinet, NotANumberIsForgotten) {
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        RotarySettings s = defaults();
        s.speed = kSpeedFast;
        s.drive = 0.5f;
        auto state = std::make_unique<RotaryState>();
        prepareRotary(*state, static_cast<float>(kRate), s);
        std::vector<float> input = noise(96000);
        std::fill(input.begin() + 1000, input.begin() + 1512, bad);
        const Stereo out = run(*state, s, input);
        float peak = 0.0f;
        for (size_t i = 1512 + 48000; i < input.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
            peak = std::max(peak, std::fabs(out.left[i]));
        }
        // Without this a cabinet that fell silent for good after the bad block would pass, since
        // zeros are finite.
        EXPECT_GT(peak, 0.05f);  // and it plays on
    }
}

// A 10 kHz sine at fast: nothing more than 500 Hz from it above -80 dB.
TEST(RotaryCabinet, NoAliasingAtFast) {
    RotarySettings s = defaults();
    s.speed = kSpeedFast;
    auto state = std::make_unique<RotaryState>();
    prepareRotary(*state, static_cast<float>(kRate), s);
    const size_t size = 65536, settle = 24000;
    const Stereo out = run(*state, s, sineWave(settle + size, 10000.0));
    for (const std::vector<float>* channel : {&out.left, &out.right}) {
        const std::vector<double> m = spectrum(*channel, settle, size);
        double peak = 0.0, far = 0.0, farHz = 0.0;
        for (size_t i = 0; i < m.size(); ++i) {
            const double f = static_cast<double>(i) * kRate / static_cast<double>(size);
            peak = std::max(peak, m[i]);
            // A bin is 48000 / 65536 = 0.73 Hz wide. The horn's Doppler effect moves 10 kHz by
            // about 192 Hz at 7 turns a second, so the wanted sidebands gather inside the 500 Hz
            // left out here.
            if (std::fabs(f - 10000.0) > 500.0 && m[i] > far) far = m[i], farHz = f;
        }
        EXPECT_LT(20.0 * std::log10(far / peak), -80.0) << "at " << farHz << " Hz";
    }
}

}  // namespace

namespace {

struct StepCase {
    const char* name;
    int32_t index;
    float to;        // normalised
    double carrier;  // a low tone in the band the setting acts on
    float crossover = kRotaryDefaults[kRotaryCrossover];
};

// GoogleTest prints a failing parameter through this operator; without it the report would show
// the struct's raw bytes.
std::ostream& operator<<(std::ostream& o, const StepCase& c) { return o << c.name; }

class SettingStep : public testing::TestWithParam<StepCase> {};

// The largest second difference: a low tone's is small, a kink from a
// setting that jumps is not.
double largestKink(const std::vector<float>& x, size_t from, size_t to) {
    double most = 0.0;
    // Starts at from + 2 so that all three samples lie in the range. A 40 Hz sine of amplitude 0.3
    // bends by about 0.000008 at 48 kHz, while a step of only 0.01 bends by about 0.01.
    for (size_t i = from + 2; i < to; ++i)
        most = std::max(most, std::fabs(static_cast<double>(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
    return most;
}

// A setting that jumps moves the sound smoothly: around the jump the output
// bends no more sharply than the steady sound before or after it.
TEST_P(SettingStep, MovesWithoutZipperNoise) {
    const StepCase c = GetParam();
    float values[kRotaryParamCount];
    std::copy(kRotaryDefaults, kRotaryDefaults + kRotaryParamCount, values);
    values[kRotarySpeed] = 1.0f;  // parked: the rotors themselves stand still
    values[kRotaryCrossover] = c.crossover;
    RotarySettings s = rotarySettingsFrom(values);
    auto state = std::make_unique<RotaryState>();
    prepareRotary(*state, static_cast<float>(kRate), s);
    const size_t jump = 48000, length = 144000;
    const std::vector<float> input = sineWave(length, c.carrier, 0.3);
    const std::vector<float> before(input.begin(), input.begin() + jump);
    const std::vector<float> after(input.begin() + jump, input.end());
    Stereo out = run(*state, s, before);
    values[c.index] = c.to;
    s = rotarySettingsFrom(values);
    const Stereo rest = run(*state, s, after);
    // The same state ran both parts, so joined they are one continuous output and positions count
    // from the start of the input.
    out.left.insert(out.left.end(), rest.left.begin(), rest.left.end());
    // Either side can be the louder one: a level set to 0 leaves little after the jump, a raised
    // one leaves more. The larger bend of the two half seconds is therefore the measure.
    const double steady = std::max(largestKink(out.left, jump - 24000, jump),
                                   largestKink(out.left, length - 24000, length));
    EXPECT_LE(largestKink(out.left, jump, jump + 24000), 1.5 * steady);
}

// Carriers stay low to keep the steady bend small. The horn level needs a tone above the
// crossover, so its crossover goes to 0.1, which is 200 Hz, and 600 Hz then reaches the horn. The
// names become parts of test names and must be unique, with letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingStep,
    testing::Values(StepCase{"HornLevel", kRotaryHornLevel, 0.0f, 600.0, 0.1f},
                    StepCase{"DrumLevelUp", kRotaryDrumLevel, 1.0f, 40.0},
                    StepCase{"DrumLevelDown", kRotaryDrumLevel, 0.0f, 40.0},
                    StepCase{"MixDown", kRotaryMix, 0.0f, 40.0},
                    StepCase{"OutputUp", kRotaryOutput, 1.0f, 40.0},
                    StepCase{"OutputDown", kRotaryOutput, 0.05f, 40.0},
                    StepCase{"CrossoverDown", kRotaryCrossover, 0.1f, 300.0},
                    StepCase{"CrossoverUp", kRotaryCrossover, 1.0f, 300.0},
                    StepCase{"MicAngle", kRotaryMicAngle, 0.0f, 40.0},
                    StepCase{"DriveOn", kRotaryDrive, 1.0f, 40.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
