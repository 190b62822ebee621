// A chord struck on the very first rendered sample after construction takes
// the percussion exactly as the same chord struck after a silent block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "engine/engine.h"

namespace {

constexpr int32_t kBlock = 512;
constexpr int32_t kChordLength = 6000;

struct Chord {
    std::vector<int> notes;
    int8_t percussion;  // 1 "2nd", 2 "3rd"
};

void PrintTo(const Chord& chord, std::ostream* os) {
    *os << "notes";
    for (int note : chord.notes) *os << ' ' << note;
    *os << ", percussion " << static_cast<int>(chord.percussion);
}

struct Engine {
    Engine() {
        engine.sampleRate = 44100.0f;
        engine.blockSize = kBlock;
        for (ChannelState& c : engine.channels) c = ChannelState{{}, 1.0f, 1.0f, 0.5f, 0.5f};
        constructEngine(engine);
    }
    ~Engine() { destroyEngine(engine); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    OrganEngine engine{};
};

struct VoiceRender {
    std::vector<float> sum;
    bool percussionSounded = false;
};

// Strikes the chord and renders the voice sum block by block.
VoiceRender playChord(OrganEngine& engine, const Chord& chord) {
    DspState& dsp = *engine.dsp;
    dsp.percussion = chord.percussion;
    for (int note : chord.notes) handleMidiMessage(engine, 0x90, static_cast<int16_t>(note), 100);
    const int lowest = chord.notes.front() - 36;
    VoiceRender r;
    r.sum.resize(kChordLength);
    for (int32_t at = 0; at < kChordLength; at += kBlock) {
        renderVoiceBlock(dsp, r.sum.data() + at, std::min(kBlock, kChordLength - at));
        const bool owned = dsp.percussionOwner == lowest;
        r.percussionSounded =
            r.percussionSounded || (owned && dsp.drawbarEnvelopeValues[lowest][8] > 0.0f);
    }
    return r;
}

struct FirstChord : ::testing::TestWithParam<Chord> {};

}  // namespace

TEST_P(FirstChord, SoundsItsPercussionAsOneBlockLater) {
    Engine atOnce, later;
    int32_t wheelPositions[79];
    for (int w = 0; w < 79; ++w) wheelPositions[w] = later.engine.dsp->wheels[w].position;
    std::vector<float> silence(kBlock);
    renderVoiceBlock(*later.engine.dsp, silence.data(), kBlock);
    for (float s : silence) ASSERT_EQ(s, 0.0f);
    // The wheels turn during the silent block; put them back where the
    // other engine's chord finds them, so that only the timing differs.
    for (int w = 0; w < 79; ++w) later.engine.dsp->wheels[w].position = wheelPositions[w];

    const VoiceRender first = playChord(atOnce.engine, GetParam());
    const VoiceRender shifted = playChord(later.engine, GetParam());
    EXPECT_TRUE(first.percussionSounded);
    EXPECT_TRUE(shifted.percussionSounded);
    for (int32_t i = 0; i < kChordLength; ++i) ASSERT_EQ(first.sum[i], shifted.sum[i]) << i;

    // The percussion is really in that sum: the same chord without it differs.
    Engine plain;
    Chord off = GetParam();
    off.percussion = 0;
    const VoiceRender without = playChord(plain.engine, off);
    double difference = 0;
    for (int32_t i = 0; i < kChordLength; ++i)
        difference += std::abs(first.sum[i] - without.sum[i]);
    EXPECT_GT(difference, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Chords, FirstChord,
                         ::testing::Values(Chord{{60}, 2}, Chord{{60, 64, 67}, 2},
                                           Chord{{48, 55, 64}, 1}, Chord{{36, 60}, 2},
                                           Chord{{79, 83, 86}, 1}));
