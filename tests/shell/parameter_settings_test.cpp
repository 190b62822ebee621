// The shell answers parameters from one float per parameter; these tests hold
// that setting and its answers to what the engine itself holds and describes
// after the same change.
#include <cstring>
#include <string>

#include "engine/param_id.h"
#include "shell/parameter_settings.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Host values on a fine grid, the edges and the values just around the
// option and floor thresholds.
std::vector<float> hostValues(int32_t index) {
    std::vector<float> xs;
    for (int k = 0; k <= 400; ++k) xs.push_back(static_cast<float>(k) / 400.0f);
    for (float x : {0.0049f, 0.005f, 0.0051f, 0.0009f, 0.001f, 0.0999f, 0.1f, 0.34f, 0.345f,
                    0.35f, 0.68f, 0.69f, 0.0917f, 0.0918f, 1.0f})
        xs.push_back(x);
    if (index == paramIndex(ParamId::Age)) xs.push_back(2.0f);  // a program can put "Age" this far
    return xs;
}

}  // namespace

TEST_F(EngineTest, SettingOfAHostValueIsWhatTheEngineHoldsAndDescribes) {
    for (int32_t i = 0; i < kParamCount; ++i) {
        for (float x : hostValues(i)) {
            applyParameter(engine, i, x);
            const float setting = hostSetting(i, x);
            EXPECT_EQ(engineSetting(*engine.dsp, i), setting) << i << " at " << x;
            char fromEngine[kDescribeTextSize] = {};
            char fromSetting[kDescribeTextSize] = {};
            const float engineValue = describeParameter(engine, i, fromEngine);
            const float settingValue = describeSetting(i, setting, fromSetting);
            EXPECT_EQ(settingValue, engineValue) << i << " at " << x;
            EXPECT_STREQ(fromSetting, fromEngine) << i << " at " << x;
        }
    }
}

TEST_F(EngineTest, SettingOfAProgramIsWhatTheEngineHoldsAfterLoadingIt) {
    for (int p = 0; p < kProgramCount; ++p) {
        applyParameter(engine, paramIndex(ParamId::VelocitySens),
                       0.5f);  // not part of a program: held
        applyParameter(engine, paramIndex(ParamId::OnOffset), 0.3f);
        float held[kParamCount];
        for (int32_t i = 0; i < kParamCount; ++i) held[i] = engineSetting(*engine.dsp, i);
        loadProgram(engine, engine.dsp->programs[p]);
        prepare(engine, engine.sampleRate, engine.blockSize);
        for (int32_t i = 0; i < kParamCount; ++i) {
            const float setting = programSetting(engine.dsp->programs[p], i, held[i]);
            EXPECT_EQ(engineSetting(*engine.dsp, i), setting) << "program " << p << ", " << i;
            char fromEngine[kDescribeTextSize] = {};
            char fromSetting[kDescribeTextSize] = {};
            EXPECT_EQ(describeSetting(i, setting, fromSetting),
                      describeParameter(engine, i, fromEngine));
            EXPECT_STREQ(fromSetting, fromEngine) << "program " << p << ", " << i;
        }
    }
}

TEST_F(EngineTest, CurrentDescriptionComesFromTheSharedSettings) {
    float settings[kParamCount];
    for (int32_t i = 0; i < kParamCount; ++i) settings[i] = engineSetting(*engine.dsp, i);
    settings[paramIndex(ParamId::Volume)] =
        hostSetting(paramIndex(ParamId::Volume), 0.1f);  // set, not yet applied to the engine
    char text[kDescribeTextSize] = {};
    EXPECT_EQ(describeCurrent(settings, paramIndex(ParamId::Volume), text), 0.3f * static_cast<float>(1.0 / 3.0));
    EXPECT_STREQ(text, "30");
    std::strcpy(text, "kept");
    EXPECT_EQ(describeCurrent(settings, kParamCount, text), 0.0f);
    EXPECT_STREQ(text, "kept");
}

// A selector's text names an option even when the engine holds a number
// outside the three (the panel draws this text).
TEST_F(EngineTest, SelectorTextsClampOptionNumbersIntoTheList) {
    struct Case {
        int8_t option;
        const char* wave;
    };
    const Case cases[] = {{-1, "Sin"}, {-128, "Sin"}, {1, "Saw"}, {3, "Pulse"}, {127, "Pulse"}};
    for (const Case& c : cases) {
        engine.dsp->waveType = c.option;
        char text[kDescribeTextSize] = {};
        describeParameter(engine, paramIndex(ParamId::WaveType), text);
        EXPECT_STREQ(text, c.wave) << int(c.option);
    }
}
