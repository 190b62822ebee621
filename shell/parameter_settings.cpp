#include "shell/parameter_settings.h"

#include <cstdio>

#include "engine/shared_value.h"

#include "shell/param_table.h"

namespace {

constexpr float kOneThird = static_cast<float>(1.0 / 3.0);
constexpr float kOneThirtieth = static_cast<float>(1.0 / 30.0);

float option(float x) { return static_cast<float>(static_cast<int8_t>(x * 2.9f)); }

float atLeast(float v, float floor) { return v < floor ? floor : v; }

const char* optionName(const char* const options[3], int o) {
    return options[o < 0 ? 0 : o > 2 ? 2 : o];
}

}  // namespace

float hostSetting(int32_t index, float x) {
    switch (index) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: return x;
    case 9: case 11: case 14: return option(x);
    case 10: return x * 0.2f;
    case 12: return static_cast<float>(static_cast<int8_t>(x * 50.9f));
    case 13: {
        const int8_t p = static_cast<int8_t>(x * 10.9f);
        return static_cast<float>(p < 1 ? 1 : p);
    }
    case 15: return static_cast<float>(static_cast<int32_t>(x * 40000.9f));
    case 16: return atLeast(x * 1000.0f, 10.0f);
    // The low-pass design holds its frequency at 1000 Hz and more.
    case 17: return atLeast(atLeast(x * 10000.0f, 100.0f), 1000.0f);
    case 18: return x * 20.0f;
    case 19: return atLeast(x * 10.0f, 0.01f);
    case 20: return x * 2.0f;
    case 21: return x * 30.0f;
    case 22: case 23: case 27: return x;
    case 24: return x * 0.4f;
    case 25: return x * 0.5f;
    case 26: return x * 3.0f;
    default: return 0.0f;
    }
}

float engineSetting(const DspState& dsp, int32_t index) {
    switch (index) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
        return dsp.drawbars[index].raw;
    case 9: return dsp.percussion;
    case 10: return dsp.clickLevel;
    case 11: return dsp.waveType;
    case 12: return dsp.waveParam0;
    case 13: return dsp.waveParam1;
    case 14: return dsp.velocityCurve;
    case 15: return static_cast<float>(dsp.onOffsetUs);
    case 16: return dsp.highPass.frequency;
    case 17: return dsp.lowPass.frequency;
    case 18: return dsp.chorus.rateHz;
    case 19: return dsp.chorus.delay;
    case 20: return dsp.chorus.depth;
    case 21: return dsp.tremoloReader.rateHz;
    case 22: return dsp.tremoloDepth;
    case 23: return dsp.echo.level;
    case 24: return dsp.echo.feedback;
    case 25: return dsp.age.mix;
    case 26: return dsp.volume;
    case 27: return dsp.chorus.mix;
    default: return 0.0f;
    }
}

float programSetting(const ToneProgram& program, int32_t index, float held) {
    switch (index) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
        return program.drawbars[index];
    case 9: return program.percussion;
    case 10: return program.clickLevel;
    case 11: return program.waveType;
    case 12: return program.waveParam0;
    case 13: return program.waveParam1;
    case 16: return program.highPassHz;
    case 17: return program.lowPassHz;
    case 18: return program.chorusRateHz;
    case 19: return program.chorusDelayMs;
    case 20: return program.chorusDepthMs;
    case 21: return program.tremoloRateHz;
    case 22: return program.tremoloDepth;
    case 23: return program.echoLevel;
    case 24: return program.echoFeedback;
    case 25: return program.ageMix;
    case 26: return program.volume;
    case 27: return program.chorusMix;
    default: return held;  // velocity curve and ON offset are not part of a program
    }
}

float describeSetting(int32_t index, float s, char* text) {
    auto print = [text](const char* format, auto value) {
        std::snprintf(text, kDescribeTextSize, format, value);
    };
    auto whole = [](float v) { return static_cast<int>(v); };
    const int n = static_cast<int>(s);  // option and count settings
    switch (index) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
        print("%d", whole(s * 8.9f));
        return s;
    case 9:
        print("%s", optionName(kPercussionOptions, n));
        return n * 0.5f;
    case 10:
        print("%d", whole(s * 500.0f));
        return s * 5.0f;
    case 11:
        print("%s", optionName(kWaveTypeOptions, n));
        return n * 0.5f;
    case 12:
        print("%d", n);
        return n * 0.02f;
    case 13:
        print("%d", n);
        return n * 0.1f;
    case 14:
        print("%s", optionName(kVelocityCurveOptions, n));
        return n * 0.5f;
    case 15:
        print("%2.2f", static_cast<double>(s * 0.001f));
        return s * 0.000025f;
    case 16:
        print("%d", whole(s));
        return s * 0.001f;
    case 17:
        print("%d", whole(s));
        return s * 0.0001f;
    case 18:
        print("%2.2f", static_cast<double>(s));
        return s * 0.05f;
    case 19:
        print("%2.2f", static_cast<double>(s));
        return s * 0.1f;
    case 20:
        print("%2.2f", static_cast<double>(s));
        return s * 0.5f;
    case 21:
        print("%2.2f", static_cast<double>(s));
        return s * kOneThirtieth;
    case 22:
        print("%2.2f", static_cast<double>(s * 100.0f));
        return s;
    case 23:
        print("%2.2f", static_cast<double>(s * 100.0f));
        return s;
    case 24:
        print("%2.2f", static_cast<double>(s * 2.5f * 100.0f));
        return s * 2.5f;
    case 25:
        print("%d", whole(s * 200.0f));
        return s * 2.0f;
    case 26:
        print("%d", whole(s * 100.0f));
        return s * kOneThird;
    case 27:
        print("%d", whole(s * 100.0f));
        return s;
    default: return 0.0f;
    }
}

float describeCurrent(OrganEngine& engine, int32_t index, char* text) {
    if (!engine.settingValues) return describeParameter(engine, index, text);
    if (index < 0 || index >= kParamCount) return 0.0f;
    return describeSetting(index, loadShared(engine.settingValues[index]), text);
}
