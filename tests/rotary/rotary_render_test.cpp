// The renderer's rotary chain: the organ's output through the effect, which
// hears the piece's MIDI as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/rotary/rotary_params.h"
#include "tools/render/rotary_chain.h"

namespace {

struct Audio {
    std::vector<float> left, right;
};

// A held C major chord; the modulation wheel goes up after half a second.
midi::Schedule chordWithWheel() {
    midi::Schedule s;
    for (const uint8_t note : {60, 64, 67})
        s.messages.push_back({0, 3, {0x90, note, 100}});
    s.messages.push_back({22050, 3, {0xB0, 1, 127}});
    for (const uint8_t note : {60, 64, 67})
        s.messages.push_back({66150, 3, {0x80, note, 0}});
    s.endFrame = 66150;
    return s;
}

// Renders the piece through the organ, and through the rotary when
// rotaryParameters is given; chain receives the open effect.
Audio renderChord(const std::vector<std::string>* rotaryParameters, render::RotaryChain& chain) {
    Audio out;
    host::setVersionAnswer(2400);
    host::Plugin organ = host::loadPlugin(host::defaultPluginPath());
    EXPECT_TRUE(organ) << organ.error;
    if (!organ) return out;
    render::RenderSettings settings;
    render::AudioSink sink = [&](const float* const* channel, int frames) {
        out.left.insert(out.left.end(), channel[0], channel[0] + frames);
        out.right.insert(out.right.end(), channel[1], channel[1] + frames);
        return true;
    };
    if (rotaryParameters) {
        std::string error;
        EXPECT_EQ(render::openRotary(chain, render::defaultRotaryPath(), settings,
                                     *rotaryParameters, error),
                  render::RotaryOpen::ok)
            << error;
        settings.eventTap = render::rotaryEvents(chain);
        sink = render::rotarySink(chain, sink);
    }
    render::startPlugin(organ, settings);
    render::RenderLevels levels;
    EXPECT_TRUE(render::renderPiece(organ, chordWithWheel(), settings, sink, nullptr, levels));
    return out;
}

TEST(RotaryRender, ChainsAfterTheOrganAndHearsTheMidi) {
    render::RotaryChain none, chain;
    const Audio organ = renderChord(nullptr, none);
    const std::vector<std::string> defaults;
    const Audio rotary = renderChord(&defaults, chain);
    ASSERT_EQ(rotary.left.size(), organ.left.size());
    ASSERT_GT(organ.left.size(), 66150u);
    // The organ is centred; the rotors pull left and right apart.
    float spread = 0.0f;
    for (size_t i = 0; i < organ.left.size(); ++i) {
        ASSERT_EQ(organ.left[i], organ.right[i]);
        spread = std::max(spread, std::fabs(rotary.left[i] - rotary.right[i]));
    }
    EXPECT_GT(spread, 0.05f);
    // The wheel reached the effect.
    EXPECT_EQ(chain.plugin.parameterDisplay(kRotarySpeed), "Fast");
}

TEST(RotaryRender, MixZeroLeavesTheOrganAsItIs) {
    render::RotaryChain none, chain;
    const Audio organ = renderChord(nullptr, none);
    const std::vector<std::string> dry = {"Mix=0", "Drive=0.7"};
    const Audio rotary = renderChord(&dry, chain);
    EXPECT_EQ(rotary.left, organ.left);
    EXPECT_EQ(rotary.right, organ.right);
}

TEST(RotaryRender, UnknownParameterIsRefused) {
    render::RotaryChain chain;
    std::string error;
    render::RenderSettings settings;
    EXPECT_EQ(render::openRotary(chain, render::defaultRotaryPath(), settings, {"Warp=0.5"}, error),
              render::RotaryOpen::unknownParameter);
    EXPECT_NE(error.find("\"Horn fast\""), std::string::npos) << error;
    EXPECT_EQ(render::openRotary(chain, render::defaultRotaryPath(), settings, {"Mix=lots"}, error),
              render::RotaryOpen::badParameter);
    EXPECT_EQ(render::openRotary(chain, "no-such-effect.so", settings, {}, error),
              render::RotaryOpen::loadFailed);
}

}  // namespace
