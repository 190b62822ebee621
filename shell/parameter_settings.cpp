/*
 * Converts between a host's normalised value, the float setting the engine works in, and the
 * display text. hostSetting and programSetting produce a setting, engineSetting reads one out of a
 * DspState, and describeSetting turns it back into text and a normalised value; describeCurrent
 * does that last step from an array of shared settings. The scales in hostSetting and
 * describeSetting undo each other and mirror applyParameter and describeParameter, so a change to
 * a range has to be made in all four.
 */
#include "shell/parameter_settings.h"

#include <cstdio>

#include "engine/shared_value.h"

#include "shell/param_table.h"

namespace {

constexpr float kOneThird = static_cast<float>(1.0 / 3.0);
constexpr float kOneThirtieth = static_cast<float>(1.0 / 30.0);

// Truncating with 2.9 rather than 3 keeps x = 1 on the last option: 1.0 gives 2.9, so 2; 0.5 gives
// 1.45, so 1; 0.3 gives 0.87, so 0.
float option(float x) { return static_cast<float>(static_cast<int8_t>(x * 2.9f)); }

float atLeast(float v, float floor) { return v < floor ? floor : v; }

// Numbers outside 0..2 take the nearest end, so the lookup stays within the three texts.
const char* optionName(const char* const* options, int o) {
    return options[o < 0 ? 0 : o > 2 ? 2 : o];
}

}  // namespace

float hostSetting(int32_t index, float x) {
    switch (paramIdOf(index)) {
    using enum ParamId;
    case Drawbar16: case Drawbar5_1_3: case Drawbar8: case Drawbar4: case Drawbar2_2_3:
    case Drawbar2: case Drawbar1_3_5: case Drawbar1_1_3: case Drawbar1: return x;
    case Percussion: case WaveType: case VelocitySens: return option(x);
    case Click: return x * 0.2f;
    // The extra 0.9 keeps the round trip stable: step 50 is described as 1.0, and 1.0 * 50.9
    // truncates to 50 again.
    case WaveParam0: return static_cast<float>(static_cast<int8_t>(x * 50.9f));
    // The count never falls below 1: x = 0.05 gives 0.545, truncated to 0 and raised to 1.
    case WaveParam1: {
        const int8_t p = static_cast<int8_t>(x * 10.9f);
        return static_cast<float>(p < 1 ? 1 : p);
    }
    case OnOffset: return static_cast<float>(static_cast<int32_t>(x * 40000.9f));
    case HighPass: return atLeast(x * 1000.0f, 10.0f);
    // The low-pass design holds its frequency at 1000 Hz and more.
    case LowPass: return atLeast(atLeast(x * 10000.0f, 100.0f), 1000.0f);
    case ChorusFreq: return x * 20.0f;
    case ChorusDelay: return atLeast(x * 10.0f, 0.01f);
    case ChorusDepth: return x * 2.0f;
    case TremoloFreq: return x * 30.0f;
    case TremoloDepth: case ReverbLevel: case ChorusRatio: return x;
    case ReverbTime: return x * 0.4f;
    case Age: return x * 0.5f;
    case Volume: return x * 3.0f;
    default: return 0.0f;
    }
}

// Reads the DspState itself instead of a stored setting, so nothing may be changing that state
// meanwhile. Drawbars can use index directly because drawbar d is parameter d.
float engineSetting(const DspState& dsp, int32_t index) {
    switch (paramIdOf(index)) {
    using enum ParamId;
    case Drawbar16: case Drawbar5_1_3: case Drawbar8: case Drawbar4: case Drawbar2_2_3:
    case Drawbar2: case Drawbar1_3_5: case Drawbar1_1_3: case Drawbar1:
        return dsp.drawbars[index].raw;
    case Percussion: return dsp.percussion;
    case Click: return dsp.clickLevel;
    case WaveType: return dsp.waveType;
    case WaveParam0: return dsp.waveParam0;
    case WaveParam1: return dsp.waveParam1;
    case VelocitySens: return dsp.velocityCurve;
    case OnOffset: return static_cast<float>(dsp.onOffsetUs);
    case HighPass: return dsp.highPass.frequency;
    case LowPass: return dsp.lowPass.frequency;
    case ChorusFreq: return dsp.chorus.rateHz;
    case ChorusDelay: return dsp.chorus.delay;
    case ChorusDepth: return dsp.chorus.depth;
    case TremoloFreq: return dsp.tremoloReader.rateHz;
    case TremoloDepth: return dsp.tremoloDepth;
    case ReverbLevel: return dsp.echo.level;
    case ReverbTime: return dsp.echo.feedback;
    case Age: return dsp.age.mix;
    case Volume: return dsp.volume;
    case ChorusRatio: return dsp.chorus.mix;
    default: return 0.0f;
    }
}

float programSetting(const ToneProgram& program, int32_t index, float held) {
    // The row decides before the switch, so VelocitySens and OnOffset answer held. The program's
    // other values are already in engine units and need no scaling.
    if (isParamIndex(index) && !kParamRows[index].setByProgram) return held;
    switch (paramIdOf(index)) {
    using enum ParamId;
    case Drawbar16: case Drawbar5_1_3: case Drawbar8: case Drawbar4: case Drawbar2_2_3:
    case Drawbar2: case Drawbar1_3_5: case Drawbar1_1_3: case Drawbar1:
        return program.drawbars[index];
    case Percussion: return program.percussion;
    case Click: return program.clickLevel;
    case WaveType: return program.waveType;
    case WaveParam0: return program.waveParam0;
    case WaveParam1: return program.waveParam1;
    case HighPass: return program.highPassHz;
    case LowPass: return program.lowPassHz;
    case ChorusFreq: return program.chorusRateHz;
    case ChorusDelay: return program.chorusDelayMs;
    case ChorusDepth: return program.chorusDepthMs;
    case TremoloFreq: return program.tremoloRateHz;
    case TremoloDepth: return program.tremoloDepth;
    case ReverbLevel: return program.echoLevel;
    case ReverbTime: return program.echoFeedback;
    case Age: return program.ageMix;
    case Volume: return program.volume;
    case ChorusRatio: return program.chorusMix;
    default: return held;
    }
}

// text must hold kDescribeTextSize bytes. An index without a case returns 0 and leaves text
// unwritten.
float describeSetting(int32_t index, float s, char* text) {
    auto print = [text](const char* format, auto value) {
        std::snprintf(text, kDescribeTextSize, format, value);
    };
    auto whole = [](float v) { return static_cast<int>(v); };
    const int n = static_cast<int>(s);  // option and count settings
    switch (paramIdOf(index)) {
    using enum ParamId;
    case Drawbar16: case Drawbar5_1_3: case Drawbar8: case Drawbar4: case Drawbar2_2_3:
    case Drawbar2: case Drawbar1_3_5: case Drawbar1_1_3: case Drawbar1:
        // The text shows whole steps from 0 to 8 while the returned value keeps its fraction: 0.5
        // prints 4 and answers 0.5.
        print("%d", whole(s * 8.9f));
        return s;
    case Percussion: case WaveType: case VelocitySens:  // the selectors
        print("%s", optionName(kParamRows[index].options, n));
        return n * 0.5f;
    case Click:
        print("%d", whole(s * 500.0f));
        return s * 5.0f;
    case WaveParam0:
        print("%d", n);
        return n * 0.02f;
    case WaveParam1:
        print("%d", n);
        return n * 0.1f;
    case OnOffset:
        // Microseconds become milliseconds for the text and a fraction of 40000 for the value:
        // 20000 prints 20.00 and answers 0.5.
        print("%2.2f", static_cast<double>(s * 0.001f));
        return s * 0.000025f;
    case HighPass:
        print("%d", whole(s));
        return s * 0.001f;
    case LowPass:
        print("%d", whole(s));
        return s * 0.0001f;
    case ChorusFreq:
        print("%2.2f", static_cast<double>(s));
        return s * 0.05f;
    case ChorusDelay:
        print("%2.2f", static_cast<double>(s));
        return s * 0.1f;
    case ChorusDepth:
        print("%2.2f", static_cast<double>(s));
        return s * 0.5f;
    case TremoloFreq:
        print("%2.2f", static_cast<double>(s));
        return s * kOneThirtieth;
    case TremoloDepth:
        print("%2.2f", static_cast<double>(s * 100.0f));
        return s;
    case ReverbLevel:
        print("%2.2f", static_cast<double>(s * 100.0f));
        return s;
    case ReverbTime:
        print("%2.2f", static_cast<double>(s * 2.5f * 100.0f));
        return s * 2.5f;
    case Age:
        // A setting of 0.5 is host value 1 and prints 100; a program's 1.0 prints 200 and answers
        // 2, the largest value in its row.
        print("%d", whole(s * 200.0f));
        return s * 2.0f;
    case Volume:
        print("%d", whole(s * 100.0f));
        return s * kOneThird;
    case ChorusRatio:
        print("%d", whole(s * 100.0f));
        return s;
    default: return 0.0f;
    }
}

float describeCurrent(const float* settings, int32_t index, char* text) {
    if (index < 0 || index >= kParamCount) return 0.0f;
    // One load feeds both results, so text and value agree even if another thread stores a new
    // setting meanwhile.
    return describeSetting(index, loadShared(settings[index]), text);
}
