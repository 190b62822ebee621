// The engine's block renderer against the plain sample-by-sample reference:
// long, varied performances at every sample rate must stay within 1e-6
// (about -120 dB below full scale) on both outputs, and leave the voice
// state exactly as the reference leaves it. Nothing in the block renderer
// reorders arithmetic, so the outputs are in fact bit-identical; that is
// checked too, since the filters' rounding noise would turn any last-bit
// difference upstream into differences far above the tolerance.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/quiet_chunk.h"
#include "tests/reference/twin_engines.h"

namespace {

constexpr double kTolerance = 1e-6;

int64_t at(float rate, double seconds) { return static_cast<int64_t>(seconds * rate); }

// Chords, fast repeats, percussion, releases, every parameter, channel
// controllers, all-notes-off and all four programs.
std::vector<Change> performance(float rate) {
    std::vector<Change> s;
    for (int note : {36, 43, 48, 52, 55, 60, 64, 67, 72, 76}) s.push_back(noteOn(0, note, 100));
    s.push_back(noteOn(at(rate, 0.05), 84, 127));
    for (int i = 0; i < 24; ++i) {
        const int64_t t = at(rate, 0.5 + 0.02 * i);
        s.push_back((i % 2) != 0 ? noteOn(t, 60, 30 + 4 * i) : noteOff(t, 60));
    }
    // A preparation at the same rate (as a block-size change makes) while
    // the chord is held past its attack.
    s.push_back(sampleRate(at(rate, 0.45), static_cast<int>(rate)));
    s.push_back(parameter(at(rate, 0.6), ParamId::Percussion, 0.5f));  // percussion "2nd"
    s.push_back(noteOff(at(rate, 0.7), 36));
    s.push_back(noteOff(at(rate, 0.7), 43));
    s.push_back(parameter(at(rate, 0.8), ParamId::Drawbar4, 0.9f));
    s.push_back(parameter(at(rate, 0.8), ParamId::VelocitySens, 1.0f));
    s.push_back(controller(at(rate, 0.9), 7, 90));
    s.push_back(controller(at(rate, 0.9), 10, 127));
    s.push_back(controller(at(rate, 0.9), 11, 100));
    s.push_back(controller(at(rate, 0.95), 22, 40));  // a drawbar controller
    s.push_back(parameter(at(rate, 1.0), ParamId::WaveParam0, 0.3f));  // rebuilds the wheel tables
    s.push_back(parameter(at(rate, 1.0), ParamId::OnOffset, 0.5f));
    s.push_back(parameter(at(rate, 1.05), ParamId::Click, 1.0f));
    for (int note = 96; note <= 114; ++note)
        s.push_back(noteOn(at(rate, 1.1) + note, note, 1 + (note * 37) % 127));
    // Every parameter from the high-pass on, one after another.
    constexpr int32_t kFirst = paramIndex(ParamId::HighPass);
    const float values[kParamCount - kFirst] = {0.3f, 0.5f, 0.6f, 0.2f, 0.7f, 0.5f,
                                                0.8f, 0.5f, 0.9f, 0.8f, 0.6f, 0.9f};
    for (int32_t p = kFirst; p < kParamCount; ++p)
        s.push_back(parameter(at(rate, 1.3) + p, paramIdOf(p), values[p - kFirst]));
    s.push_back(parameter(at(rate, 1.35), ParamId::WaveType, 0.5f));
    s.push_back(parameter(at(rate, 1.4), ParamId::WaveParam1, 0.7f));
    s.push_back(controller(at(rate, 1.5), 123, 0));
    s.push_back(noteOn(at(rate, 1.6), 50, 64));
    s.push_back(program(at(rate, 1.65), 1));
    s.push_back(noteOn(at(rate, 1.7), 62, 90));
    s.push_back(noteOn(at(rate, 1.7), 74, 90));
    s.push_back(program(at(rate, 1.9), 2));
    for (int note : {41, 53, 65, 77, 89}) s.push_back(noteOn(at(rate, 1.95), note, 110));
    s.push_back(noteOff(at(rate, 2.05), 53));
    s.push_back(program(at(rate, 2.1), 3));
    for (int note : {40, 47, 52, 59}) s.push_back(noteOn(at(rate, 2.15), note, 80));
    s.push_back(parameter(at(rate, 2.2), ParamId::Percussion, 1.0f));  // percussion "3rd"
    for (int note : {40, 47}) s.push_back(noteOff(at(rate, 2.4), note));
    s.push_back(noteOn(at(rate, 2.45), 40, 127));
    for (int note : {40, 52, 59}) s.push_back(noteOff(at(rate, 2.6), note));
    return s;
}

// Many keys held long enough to settle, all released, the tails left to end
// in exact silence, then a new note out of the silence.
std::vector<Change> sustainAndSilence(float rate) {
    std::vector<Change> s;
    for (int note = 36; note <= 96; ++note) s.push_back(noteOn(note - 36, note, 20 + note));
    s.push_back(parameter(at(rate, 0.9), ParamId::Drawbar16, 0.4f));
    for (int note = 36; note <= 96; note += 3) s.push_back(noteOff(at(rate, 1.2), note));
    for (int note = 37; note <= 96; ++note)
        if ((note - 36) % 3 != 0) s.push_back(noteOff(at(rate, 1.5) + note, note));
    // No echo recirculation: a short tail.
    s.push_back(parameter(at(rate, 1.6), ParamId::ReverbTime, 0.0f));
    s.push_back(noteOn(at(rate, 4.0), 70, 100));
    s.push_back(noteOn(at(rate, 4.0), 35, 100));  // outside the keyboard
    s.push_back(noteOff(at(rate, 4.3), 70));
    return s;
}

struct RateCase {
    int rate;
};

class Equivalence : public ::testing::TestWithParam<RateCase> {};

TEST_P(Equivalence, PerformanceStaysWithinTolerance) {
    const float rate = static_cast<float>(GetParam().rate);
    EngineBox fast(rate, 1024), slow(rate, 1024);
    const TwinResult r =
        renderTwins(fast, slow, performance(rate), at(rate, 2.9), {256, 17, 1, 100, 1024, 3, 511});
    EXPECT_GT(r.soundingSamples, at(rate, 2.0));
    EXPECT_LE(r.maxDifference, kTolerance) << "first difference at sample " << r.firstDifference;
    EXPECT_EQ(r.differingSamples, 0) << "first difference at sample " << r.firstDifference;
    expectSameVoiceState(*fast.engine.dsp, *slow.engine.dsp);
}

TEST_P(Equivalence, SustainReleaseAndSilenceStayWithinTolerance) {
    const float rate = static_cast<float>(GetParam().rate);
    EngineBox fast(rate, 256), slow(rate, 256);
    const TwinResult r =
        renderTwins(fast, slow, sustainAndSilence(rate), at(rate, 4.6), {256, 64, 200});
    EXPECT_GT(r.soundingSamples, at(rate, 1.5));
    EXPECT_GT(r.longestSilence, at(rate, 0.25));  // the tails ended in exact silence
    EXPECT_LE(r.maxDifference, kTolerance) << "first difference at sample " << r.firstDifference;
    EXPECT_EQ(r.differingSamples, 0) << "first difference at sample " << r.firstDifference;
    expectSameVoiceState(*fast.engine.dsp, *slow.engine.dsp);
}

TEST_P(Equivalence, SmallBlocksAndASampleRateChange) {
    const float rate = static_cast<float>(GetParam().rate);
    EngineBox fast(rate, 64), slow(rate, 64);
    std::vector<Change> s = performance(rate);
    s.push_back(sampleRate(at(rate, 1.2), GetParam().rate == 44100 ? 96000 : 44100));
    const TwinResult r = renderTwins(fast, slow, s, at(rate, 2.0), {64, 5, 33});
    EXPECT_LE(r.maxDifference, kTolerance) << "first difference at sample " << r.firstDifference;
    EXPECT_EQ(r.differingSamples, 0) << "first difference at sample " << r.firstDifference;
    expectSameVoiceState(*fast.engine.dsp, *slow.engine.dsp);
}

// Held keys past their attack keep their state between stretches in the
// renderer's cache; a preparation at the same rate in between (a block-size
// change) must still leave every key as the reference leaves it.
TEST_P(Equivalence, HeldKeysAcrossAPreparation) {
    const float rate = static_cast<float>(GetParam().rate);
    EngineBox fast(rate, 512), slow(rate, 512);
    std::vector<Change> s;
    for (int note : {36, 43, 48, 52, 55, 60, 64, 67, 72, 76}) s.push_back(noteOn(0, note, 100));
    s.push_back(sampleRate(at(rate, 0.5), GetParam().rate));
    const TwinResult r = renderTwins(fast, slow, s, at(rate, 0.5) + 300, {300});
    EXPECT_EQ(r.differingSamples, 0);
    expectSameVoiceState(*fast.engine.dsp, *slow.engine.dsp);
}

// Fast playing: 61 held keys struck again every 50 ms at changing
// velocities, then a staccato chord struck every 50 ms, through every
// percussion setting and wave type, so that keys stay in their attack.
std::vector<Change> fastPlaying(float rate) {
    std::vector<Change> s;
    for (int note = 36; note <= 96; ++note) s.push_back(noteOn(0, note, 100));
    for (int strike = 0; strike < 12; ++strike) {
        const int64_t t = at(rate, 0.3 + 0.05 * strike);
        for (int note = 36; note <= 96; ++note)
            s.push_back(noteOn(t, note, 1 + (note * 13 + strike * 29) % 127));
    }
    s.push_back(parameter(at(rate, 0.52), ParamId::Percussion, 0.5f));  // percussion "2nd"
    s.push_back(parameter(at(rate, 0.62), ParamId::WaveType, 0.5f));  // the next wave type
    s.push_back(controller(at(rate, 0.9), 123, 0));
    const int chord[] = {36, 43, 48, 52, 55, 60, 64, 67, 72, 76};
    for (int strike = 0; strike < 16; ++strike) {
        const int64_t t = at(rate, 1.0 + 0.05 * strike);
        for (int note : chord) s.push_back(noteOn(t, note, 127 - 7 * strike));
        for (int note : chord) s.push_back(noteOff(t + at(rate, 0.025), note));
    }
    s.push_back(parameter(at(rate, 1.2), ParamId::Percussion, 0.0f));  // percussion "OFF"
    s.push_back(parameter(at(rate, 1.3), ParamId::WaveType, 1.0f));
    s.push_back(parameter(at(rate, 1.4), ParamId::Percussion, 1.0f));  // percussion "3rd"
    return s;
}

TEST_P(Equivalence, FastPlayingIsBitIdentical) {
    const float rate = static_cast<float>(GetParam().rate);
    EngineBox fast(rate, 256), slow(rate, 256);
    const TwinResult r =
        renderTwins(fast, slow, fastPlaying(rate), at(rate, 1.9), {256, 37, 2, 129});
    EXPECT_GT(r.soundingSamples, at(rate, 1.5));
    EXPECT_EQ(r.differingSamples, 0) << "first difference at sample " << r.firstDifference;
    expectSameVoiceState(*fast.engine.dsp, *slow.engine.dsp);
}

INSTANTIATE_TEST_SUITE_P(Rates, Equivalence,
                         ::testing::Values(RateCase{44100}, RateCase{48000}, RateCase{88200},
                                           RateCase{96000}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             return std::to_string(info.param.rate);
                         });

}  // namespace

namespace {

// Exact silence takes the quiet path; anything that could sound does not.
TEST(QuietStretch, TakenOnlyWhenEverythingIsSilent) {
    EngineBox box(48000.0f, 256);
    OrganEngine& engine = box.engine;
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    EXPECT_TRUE(renderQuietChunk(engine, outputs, 256));  // a fresh engine is silent

    box.apply(noteOn(0, 60, 100));
    EXPECT_FALSE(renderQuietChunk(engine, outputs, 256));
    for (int i = 0; i < 40; ++i) renderBlock(engine, outputs, 256);
    box.apply(noteOff(0, 60));
    for (int i = 0; i < 10; ++i) renderBlock(engine, outputs, 256);
    EXPECT_FALSE(renderQuietChunk(engine, outputs, 256));  // the tails still ring

    // A single non-zero sample in a ring keeps the full path.
    DspState& dsp = *engine.dsp;
    for (int i = 0; i < 2000 && !renderQuietChunk(engine, outputs, 256); ++i)
        renderBlock(engine, outputs, 256);
    ASSERT_TRUE(renderQuietChunk(engine, outputs, 256));
    for (float* ring : {dsp.age.buffer, dsp.flanger.buffer, dsp.chorus.buffer, dsp.echo.buffer}) {
        ring[1] = 1e-30f;
        EXPECT_FALSE(renderQuietChunk(engine, outputs, 256));
        ring[1] = -0.0f;  // a zero of either sign is silence
        EXPECT_TRUE(renderQuietChunk(engine, outputs, 256));
    }
    dsp.lowPass.second.y2 = 1e-20f;
    EXPECT_FALSE(renderQuietChunk(engine, outputs, 256));
    dsp.lowPass.second.y2 = 0.0f;
    EXPECT_TRUE(renderQuietChunk(engine, outputs, 256));
}

// A silent engine, with changes made while it is silent, and a high-pass
// whose design divides by zero: quiet path and reference agree bit for bit.
TEST(QuietStretch, MatchesTheReferenceBitForBit) {
    for (bool wild : {false, true}) {
        EngineBox fast(48000.0f, 256), slow(48000.0f, 256);
        if (wild) {
            for (EngineBox* box : {&fast, &slow}) {
                Biquad& hp = box->engine.dsp->highPass;
                hp.q = -0.5f;  // sin(w0) = 1 at a quarter of the rate: a0 = 0
                hp.frequency = 12000.0f;
                designBiquad(hp, 48000.0f, 0);
                ASSERT_NE(hp.flags & kBiquadWild, 0);
            }
        }
        std::vector<Change> changes = {parameter(3000, ParamId::ChorusFreq, 0.7f),
                                       parameter(5000, ParamId::TremoloFreq, 0.9f),
                                       controller(7000, 10, 127),
                                       parameter(9000, ParamId::ReverbTime, 1.0f),
                                       program(11000, 2),
                                       sampleRate(15000, 44100)};
        std::vector<float> buffers[4];
        size_t next = 0;
        for (int64_t t = 0; t < 30000; t += 250) {
            while (next < changes.size() && changes[next].time <= t) {
                fast.apply(changes[next]);
                slow.apply(changes[next]);
                ++next;
            }
            for (std::vector<float>& b : buffers) b.assign(250, 7.0f);
            float* a[2] = {buffers[0].data(), buffers[1].data()};
            float* b[2] = {buffers[2].data(), buffers[3].data()};
            renderBlock(fast.engine, a, 250);
            referenceRenderBlock(slow.engine, b, 250);
            ASSERT_EQ(std::memcmp(buffers[0].data(), buffers[2].data(), 250 * sizeof(float)), 0)
                << t;
            ASSERT_EQ(std::memcmp(buffers[1].data(), buffers[3].data(), 250 * sizeof(float)), 0)
                << t;
            if (wild && t < 11000) {  // until the program change redesigns it
                // NaN from the high-pass, which the saturation stage turns into -0.9999953.
                ASSERT_NE(buffers[0][0], 0.0f) << t;
            }
        }
        expectSameVoiceState(*fast.engine.dsp, *slow.engine.dsp);
    }
}

}  // namespace
