// The tone-group and wheel tables against the way they were built before
// (every sine taken per group, one wheel after the other): bit-identical for
// every wave setting and sample rate; the samples past a wheel's end repeat
// its start.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/voice_fixture.h"
#include "tests/reference/reference.h"

namespace {

// Builds the tone-group and wheel tables in two rigs with the same wave settings, one through the
// engine's rebuild functions and one through the reference's, and compares them byte for byte. The
// settings must be in place before the rebuilds, and both rigs rebuild groups before wheels.
struct WaveCase {
    int8_t type, param0, param1, sineMix, subMix, dentDepth;
};

TEST(WaveTableEquivalence, GroupAndWheelTablesAreBitIdentical) {
    const WaveCase waves[] = {{0, 3, 1, 20, 10, 5},
                              {1, 15, 1, 10, 10, 5},
                              {2, 35, 3, 20, 10, 5},
                              {0, 50, 10, 0, 0, 0},
                              {0, -20, 7, 100, 100, 100}};
    for (int rate : {44100, 48000, 88200, 96000}) {
        for (const WaveCase& w : waves) {
            DspState* fast = makeRig(static_cast<float>(rate));
            DspState* slow = makeRig(static_cast<float>(rate));
            for (DspState* d : {fast, slow}) {
                d->waveType = w.type;
                d->waveParam0 = w.param0;
                d->waveParam1 = w.param1;
                d->sineMix = w.sineMix;
                d->subMix = w.subMix;
                d->dentDepth = w.dentDepth;
            }
            rebuildGroupTables(*fast);
            rebuildWheelTables(*fast, static_cast<float>(rate));
            referenceRebuildGroupTables(*slow);
            referenceRebuildWheelTables(*slow, static_cast<float>(rate));
            // memcmp is stricter than comparing floats with ==: it also tells 0 from -0.
            ASSERT_EQ(std::memcmp(fast->groupTables, slow->groupTables, sizeof fast->groupTables),
                      0)
                << rate << " type " << int{w.type};
            for (int k = 0; k < kWheelCount; ++k) {
                const Tonewheel& a = fast->wheels[k];
                const Tonewheel& b = slow->wheels[k];
                // Equal lengths come first, because the memcmp below reads a.length samples from
                // both wheels.
                ASSERT_EQ(a.length, b.length) << k;
                ASSERT_EQ(std::memcmp(a.samples, b.samples,
                                      sizeof(float) * static_cast<size_t>(a.length)),
                          0)
                    << rate << " wheel " << k;
                // Sample length + j must equal sample j % length. The modulo covers a wheel
                // shorter than the pad: at a length of 50, pad sample 60 has to match sample 10.
                for (int j = 0; j < kWheelPad; ++j)
                    ASSERT_EQ(a.samples[a.length + j], a.samples[j % a.length])
                        << k << " pad " << j;
            }
            destroyRig(fast);
            destroyRig(slow);
        }
    }
}

}  // namespace
