// The engine's block renderer against the plain sample-by-sample reference:
// long, varied performances at every sample rate must stay within 1e-6
// (about -120 dB below full scale) on both outputs, and leave the voice
// state exactly as the reference leaves it. Nothing in the block renderer
// reorders arithmetic, so the outputs are in fact bit-identical; that is
// checked too, since the filters' rounding noise would turn any last-bit
// difference upstream into differences far above the tolerance.
#include <gtest/gtest.h>

#include <vector>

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
    s.push_back(parameter(at(rate, 0.6), 9, 0.5f));  // percussion "2nd"
    s.push_back(noteOff(at(rate, 0.7), 36));
    s.push_back(noteOff(at(rate, 0.7), 43));
    s.push_back(parameter(at(rate, 0.8), 3, 0.9f));
    s.push_back(parameter(at(rate, 0.8), 14, 1.0f));
    s.push_back(controller(at(rate, 0.9), 7, 90));
    s.push_back(controller(at(rate, 0.9), 10, 127));
    s.push_back(controller(at(rate, 0.9), 11, 100));
    s.push_back(controller(at(rate, 0.95), 22, 40));  // a drawbar controller
    s.push_back(parameter(at(rate, 1.0), 12, 0.3f));  // rebuilds the wheel tables
    s.push_back(parameter(at(rate, 1.0), 15, 0.5f));
    s.push_back(parameter(at(rate, 1.05), 10, 1.0f));
    for (int note = 96; note <= 114; ++note)
        s.push_back(noteOn(at(rate, 1.1) + note, note, 1 + (note * 37) % 127));
    const float values[12] = {0.3f, 0.5f, 0.6f, 0.2f, 0.7f, 0.5f, 0.8f, 0.5f, 0.9f, 0.8f, 0.6f, 0.9f};
    for (int p = 16; p <= 27; ++p) s.push_back(parameter(at(rate, 1.3) + p, p, values[p - 16]));
    s.push_back(parameter(at(rate, 1.35), 11, 0.5f));
    s.push_back(parameter(at(rate, 1.4), 13, 0.7f));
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
    s.push_back(parameter(at(rate, 2.2), 9, 1.0f));  // percussion "3rd"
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
    s.push_back(parameter(at(rate, 0.9), 0, 0.4f));
    for (int note = 36; note <= 96; note += 3) s.push_back(noteOff(at(rate, 1.2), note));
    for (int note = 37; note <= 96; ++note)
        if ((note - 36) % 3 != 0) s.push_back(noteOff(at(rate, 1.5) + note, note));
    s.push_back(parameter(at(rate, 1.6), 24, 0.0f));  // no echo recirculation: a short tail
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

INSTANTIATE_TEST_SUITE_P(Rates, Equivalence,
                         ::testing::Values(RateCase{44100}, RateCase{48000}, RateCase{88200},
                                           RateCase{96000}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             return std::to_string(info.param.rate);
                         });

}  // namespace
