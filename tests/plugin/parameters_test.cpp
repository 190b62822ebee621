// Every parameter through the plug-in binary: name, label, display text and
// the normalised value the host reads back.
#include <cmath>

#include "engine/param_id.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/plugin/render_helpers.h"

namespace {

// Sets parameters on the loaded plug-in through the host interface and compares its answers with
// fixed tables. A value goes in with setParameter, and the text and the read-back that come out
// must both describe the setting it selected. kNames is ordered by parameter index, while the case
// tables carry a ParamId that paramIndex turns into that index. Later tests feed answers back in,
// send values out of range, move a drawbar by MIDI and use indices outside the table. The fixture
// loads the plug-in anew for each test, so settings do not carry over.
const char* const kNames[28][2] = {
    {"DB1: 16'", ""},      {"DB2: 5 1/3'", ""},       {"DB3: 8'", ""},
    {"DB4: 4'", ""},       {"DB5: 2 2/3'", ""},       {"DB6: 2'", ""},
    {"DB7: 1 3/5'", ""},   {"DB8: 1 1/3'", ""},       {"DB9: 1'", ""},
    {"Percussion", ""},    {"Click", "[%]"},          {"Wave type", ""},
    {"Wave param0", ""},   {"Wave param1", ""},       {"Velocity sens", ""},
    {"ON offset", "[ms]"}, {"HP filter", "[Hz]"},     {"LP filter", "[Hz]"},
    {"Chorus freq.", "[Hz]"}, {"Chorus delay", "[ms]"}, {"Chorus depth", "[ms]"},
    {"Tremolo freq.", "[Hz]"}, {"Tremolo depth", "[%]"}, {"Reverb level", "[%]"},
    {"Reverb time", "[%]"}, {"Age", "[%]"},           {"Volume", "[%]"},
    {"Chorus ratio", "[%]"},
};

using enum ParamId;

// normalised is the expected read-back, which differs from x where the plug-in limits or steps the
// setting.
struct ParameterCase {
    ParamId id;
    float x;
    const char* display;
    float normalised;
};

// Several rows probe edges. Percussion changes between 0.34 and 0.35 and again between 0.68 and
// 0.69, and reads back as 0, 0.5 or 1. Drawbar4 at 0.28 shows 2 although 0.28 x 8 is 2.24, so its
// read-back keeps the value sent, not the one shown. A high-pass of 0.005 would be 5 Hz; it is
// raised to 10 and reads back as 10 / 1000 = 0.01.
const ParameterCase kCases[] = {
    {Drawbar16, 0.0f, "0", 0.0f},        {Drawbar16, 0.5f, "4", 0.5f},
    {Drawbar1, 1.0f, "8", 1.0f},         {Drawbar4, 0.28f, "2", 0.28f},
    {Percussion, 0.34f, "OFF", 0.0f},    {Percussion, 0.35f, "2nd", 0.5f},
    {Percussion, 0.68f, "2nd", 0.5f},    {Percussion, 0.69f, "3rd", 1.0f},
    {Click, 0.5f, "50", 0.5f},           {Click, 1.0f, "100", 1.0f},
    {WaveType, 0.0f, "Sin", 0.0f},       {WaveType, 0.5f, "Saw", 0.5f},
    {WaveType, 1.0f, "Pulse", 1.0f},     {WaveParam0, 0.5f, "25", 0.5f},
    {WaveParam0, 1.0f, "50", 1.0f},      {WaveParam1, 0.0f, "1", 0.1f},
    {WaveParam1, 1.0f, "10", 1.0f},      {VelocitySens, 0.5f, "Linear", 0.5f},
    {VelocitySens, 1.0f, "Sin", 1.0f},   {OnOffset, 1.0f, "40.00", 1.0f},
    {OnOffset, 0.125f, "5.00", 0.125f},  {HighPass, 0.005f, "10", 0.01f},
    {HighPass, 0.06f, "60", 0.06f},      {LowPass, 0.05f, "1000", 0.1f},
    {LowPass, 0.5f, "5000", 0.5f},       {ChorusFreq, 0.35f, "7.00", 0.35f},
    {ChorusDelay, 0.0f, "0.01", 0.001f}, {ChorusDelay, 0.5f, "5.00", 0.5f},
    {ChorusDepth, 0.25f, "0.50", 0.25f}, {TremoloFreq, 1.0f, "30.00", 1.0f},
    {TremoloDepth, 0.1f, "10.00", 0.1f}, {ReverbLevel, 0.12f, "12.00", 0.12f},
    {ReverbTime, 1.0f, "100.00", 1.0f},  {Age, 0.2f, "20", 0.2f},
    {Volume, 1.0f, "300", 1.0f},         {ChorusRatio, 0.5f, "50", 0.5f},
};

}  // namespace

TEST_F(PluginTest, NamesAndLabels) {
    for (int i = 0; i < 28; ++i) {
        EXPECT_EQ(plugin.parameterName(i), kNames[i][0]) << i;
        EXPECT_EQ(plugin.parameterLabel(i), kNames[i][1]) << i;
    }
}

TEST_F(PluginTest, SettingsShowAndAnswerAsTabled) {
    for (const ParameterCase& c : kCases) {
        const int32_t index = paramIndex(c.id);
        plugin.setParameter(index, c.x);
        EXPECT_EQ(plugin.parameterDisplay(index), c.display) << index << " at " << c.x;
        EXPECT_NEAR(plugin.getParameter(index), c.normalised, 1e-6) << index << " at " << c.x;
        // The pair above emptied the cache: the next question computes afresh.
    }
}

TEST_F(PluginTest, AnsweredValuesSelectTheSameSettingAgain) {
    for (int i = 0; i < 28; ++i) {
        for (float x : {0.0f, 0.37f, 0.5f, 1.0f}) {
            // Each question pair comes from one computation and empties the cache.
            plugin.setParameter(i, x);
            // Percussion at 0.37 selects 2nd and answers 0.5, and sending 0.5 must select 2nd
            // again. Otherwise a host that stores read-backs and restores them would shift the
            // settings.
            float answer = plugin.getParameter(i);
            std::string shown = plugin.parameterDisplay(i);
            plugin.setParameter(i, answer);
            EXPECT_EQ(plugin.parameterDisplay(i), shown) << i << " at " << x;
            EXPECT_NEAR(plugin.getParameter(i), answer, 1e-6) << i << " at " << x;
        }
    }
}

TEST_F(PluginTest, ValuesOutsideTheRangeAreLimited) {
    // NaN has to land on a definite setting, here the lowest, and each infinity on its own end of
    // the range.
    const struct {
        ParamId id;
        float x;
        const char* display;
    } cases[] = {
        {Percussion, 5.0f, "3rd"},
        {Percussion, -1.0f, "OFF"},
        {WaveType, NAN, "Sin"},
        {VelocitySens, INFINITY, "Sin"},
        {ReverbTime, 10.0f, "100.00"},
        {Volume, 1e30f, "300"},
        {Age, 3.0f, "200"},
        {Drawbar16, -INFINITY, "0"},
    };
    for (const auto& c : cases) {
        const int32_t index = paramIndex(c.id);
        plugin.setParameter(index, c.x);
        EXPECT_EQ(plugin.parameterDisplay(index), c.display) << index << " at " << c.x;
        float v = plugin.getParameter(index);
        // A NaN read-back fails both comparisons and so fails here too. Age may answer up to 2.0,
        // the 200 that its text shows.
        EXPECT_TRUE(v >= 0.0f && v <= (c.id == Age ? 2.0f : 1.0f)) << index;
    }
}

TEST_F(PluginTest, DrawbarControllerIsAnsweredAtOnce) {
    // Every read answers the setting as it is now, whatever was read before.
    float first = plugin.getParameter(paramIndex(ParamId::Drawbar2));
    // The starting value is far from 1.0, so the later reads prove that the controller moved the
    // drawbar.
    EXPECT_NEAR(first, 0.11f, 1e-6);
    plugin.resume();
    float l[16], r[16];
    plugin.sendMidi({{0, {0xB0, 25, 127}}});
    plugin.process(l, r, 16);
    EXPECT_NEAR(plugin.getParameter(paramIndex(ParamId::Drawbar2)), 1.0f, 1e-6);
    EXPECT_EQ(plugin.parameterDisplay(paramIndex(ParamId::Drawbar2)), "8");
    EXPECT_NEAR(plugin.getParameter(paramIndex(ParamId::Drawbar2)), 1.0f, 1e-6);
}

TEST_F(PluginTest, IndicesOutsideTheTableChangeNothing) {
    std::string volume = plugin.parameterDisplay(paramIndex(ParamId::Volume));
    // The valid indices run from 0 to 27, so -1 and 28 are the nearest ones outside.
    for (int index : {-1, 28, 1000}) {
        plugin.setParameter(index, 0.3f);
        EXPECT_EQ(plugin.getParameter(index), 0.0f);
        EXPECT_EQ(plugin.parameterName(index), "");
        EXPECT_EQ(plugin.parameterLabel(index), "");
        EXPECT_EQ(plugin.parameterDisplay(index), "");
    }
    EXPECT_EQ(plugin.parameterDisplay(paramIndex(ParamId::Volume)), volume);
}
