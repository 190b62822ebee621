// The first note a new instance plays takes the percussion like any other.
#include <cmath>

#include "tests/effects/signal_helpers.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/plugin/render_helpers.h"

namespace {

constexpr uint8_t kNoteOn = 0x90;
constexpr float kRate = 44100.0f;

// Level of C4's third-harmonic wheel (G5) in the first 100 ms after onset.
double thirdHarmonicAfter(int64_t onset) {
    host::Plugin plugin = loadBuiltPlugin();
    plugin.open();
    plugin.setSampleRate(kRate);
    plugin.setBlockSize(512);
    plugin.resume();
    const int32_t window = static_cast<int32_t>(kRate / 10);
    const StereoAudio audio =
        renderThrough(plugin, {{onset, {kNoteOn, 60, 100}}}, onset + window, 512);
    const double wheel = 440.0 * std::pow(2.0, 10.0 / 12.0);
    return effects_test::amplitudeAt(audio.left, static_cast<int32_t>(onset), window, wheel,
                                     kRate);
}

}  // namespace

// "Sample0" plays its percussion on the third harmonic.
TEST(FirstNote, StruckAtTheFirstSampleSoundsThePercussionAsOneBlockLater) {
    const double atOnce = thirdHarmonicAfter(0);
    const double later = thirdHarmonicAfter(512);
    ASSERT_GT(later, 0.0);
    EXPECT_NEAR(20.0 * std::log10(atOnce / later), 0.0, 1.0);
}
