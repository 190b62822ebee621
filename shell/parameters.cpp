// The host parameters: normalised value in, engine setting out, and back
// to a normalised value and a display text computed from the engine alone.
#include <cstdio>

#include "shell/parameters.h"
#include "shell/param_table.h"

namespace {

constexpr float kOneThird = static_cast<float>(1.0 / 3.0);
constexpr float kOneThirtieth = static_cast<float>(1.0 / 30.0);

// Must cut at the same points as option in parameter_settings.cpp: x below about 0.345 gives 0,
// below about 0.69 gives 1, and 1.0 gives 2.
int8_t optionFrom(float x) { return static_cast<int8_t>(x * 2.9f); }

const char* optionName(const char* const options[3], int8_t option) {
    return options[option < 0 ? 0 : option > 2 ? 2 : option];
}

// Group tables first, then wheel tables, the order buildWaves and takeWaves keep too. The
// parameters that call this are the ones whose rows set rebuildsWaves, so a new caller needs that
// flag as well.
void rebuildWaves(OrganEngine& engine) {
    rebuildGroupTables(*engine.dsp);
    rebuildWheelTables(*engine.dsp, engine.sampleRate);
}

}  // namespace

// Stores the setting first and then refreshes what is derived from it, since the helpers are
// handed engine structures rather than x. x is not clamped here, so its range is the caller's to
// keep; an index without a case changes nothing. A change of scale or floor has to be repeated in
// hostSetting.
void applyParameter(OrganEngine& engine, int32_t index, float x) {
    DspState& dsp = *engine.dsp;
    switch (paramIdOf(index)) {
    using enum ParamId;
    case Drawbar16: case Drawbar5_1_3: case Drawbar8: case Drawbar4: case Drawbar2_2_3:
    case Drawbar2: case Drawbar1_3_5: case Drawbar1_1_3: case Drawbar1:
        dsp.drawbars[index].raw = x;
        normaliseDrawbars(dsp);
        break;
    case Percussion:
        dsp.percussion = optionFrom(x);
        break;
    case Click: dsp.clickLevel = x * 0.2f; break;
    case WaveType:
        dsp.waveType = optionFrom(x);
        rebuildWaves(engine);
        break;
    case WaveParam0:
        dsp.waveParam0 = static_cast<int8_t>(x * 50.9f);
        rebuildWaves(engine);
        break;
    case WaveParam1: {
        int8_t p = static_cast<int8_t>(x * 10.9f);
        dsp.waveParam1 = p < 1 ? 1 : p;
        rebuildWaves(engine);
        break;
    }
    case VelocitySens:
        dsp.velocityCurve = optionFrom(x);
        break;
    case OnOffset:
        dsp.onOffsetUs = static_cast<int32_t>(x * 40000.9f);
        // Derived from the truncated microseconds and the current sample rate, so it goes stale if
        // the rate changes: x = 0.5 gives 20000 microseconds, about 882 samples at 44100 Hz.
        dsp.onOffsetSamples = static_cast<int32_t>(static_cast<float>(dsp.onOffsetUs) *
                                                   engine.sampleRate * 0.000001f);
        break;
    case HighPass: {
        float f = x * 1000.0f;
        // The floor goes in before retuneBiquad, which gets the frequency only through the filter:
        // x = 0.005 gives 5 Hz, raised to 10.
        dsp.highPass.frequency = f < 10.0f ? 10.0f : f;
        retuneBiquad(dsp.highPass, engine.sampleRate, 0);
        break;
    }
    case LowPass: {
        float f = x * 10000.0f;
        // x = 0.05 stores 500 Hz here, where hostSetting answers 1000 because it also counts the
        // limit of the low-pass design. describeParameter reads the field as it stands after the
        // retune.
        dsp.lowPass.frequency = f < 100.0f ? 100.0f : f;
        retuneBiquad(dsp.lowPass, engine.sampleRate, 0);
        break;
    }
    case ChorusFreq:
        // Rate, delay and depth are each stored before prepareChorus runs, because it sees them
        // only through the chorus structure.
        dsp.chorus.rateHz = x * 20.0f;
        prepareChorus(dsp.chorus, engine.sampleRate);
        break;
    case ChorusDelay: {
        float delay = x * 10.0f;
        dsp.chorus.delay = delay < 0.01f ? 0.01f : delay;
        prepareChorus(dsp.chorus, engine.sampleRate);
        break;
    }
    case ChorusDepth:
        dsp.chorus.depth = x * 2.0f;
        prepareChorus(dsp.chorus, engine.sampleRate);
        break;
    case TremoloFreq: dsp.tremoloReader.rateHz = x * 30.0f; break;
    case TremoloDepth: dsp.tremoloDepth = x; break;
    // The echo and Age rings keep ringing: their lengths follow only the
    // program and the sample rate, which these three never change.
    case ReverbLevel: dsp.echo.level = x; break;
    case ReverbTime: dsp.echo.feedback = x * 0.4f; break;
    case Age: dsp.age.mix = x * 0.5f; break;
    case Volume: dsp.volume = x * 3.0f; break;
    case ChorusRatio: dsp.chorus.mix = x; break;
    default: break;
    }
}

// The inverse of applyParameter, worked out from engine fields alone; text needs room for
// kDescribeTextSize bytes. The value comes from the stored setting, so an input that was truncated
// or raised reads back as what took effect: WaveParam1 set with 0.05 answers 0.1. describeSetting
// has to give the same text and value.
float describeParameter(OrganEngine& engine, int32_t index, char* text) {
    const DspState& dsp = *engine.dsp;
    auto print = [text](const char* format, auto value) {
        std::snprintf(text, kDescribeTextSize, format, value);
    };
    auto whole = [](float v) { return static_cast<int>(v); };
    switch (paramIdOf(index)) {
    using enum ParamId;
    case Drawbar16: case Drawbar5_1_3: case Drawbar8: case Drawbar4: case Drawbar2_2_3:
    case Drawbar2: case Drawbar1_3_5: case Drawbar1_1_3: case Drawbar1:
        print("%d", whole(dsp.drawbars[index].raw * 8.9f));
        return dsp.drawbars[index].raw;
    case Percussion:
        print("%s", optionName(kPercussionOptions, dsp.percussion));
        return dsp.percussion * 0.5f;
    case Click:
        // Full scale is 0.2, which prints 100 and answers 1.0.
        print("%d", whole(dsp.clickLevel * 500.0f));
        return dsp.clickLevel * 5.0f;
    case WaveType:
        print("%s", optionName(kWaveTypeOptions, dsp.waveType));
        return dsp.waveType * 0.5f;
    case WaveParam0:
        print("%d", static_cast<int>(dsp.waveParam0));
        return dsp.waveParam0 * 0.02f;
    case WaveParam1:
        print("%d", static_cast<int>(dsp.waveParam1));
        return dsp.waveParam1 * 0.1f;
    case VelocitySens:
        print("%s", optionName(kVelocityCurveOptions, dsp.velocityCurve));
        return dsp.velocityCurve * 0.5f;
    case OnOffset:
        print("%2.2f", static_cast<double>(static_cast<float>(dsp.onOffsetUs) * 0.001f));
        return static_cast<float>(dsp.onOffsetUs) * 0.000025f;
    case HighPass:
        print("%d", whole(dsp.highPass.frequency));
        return dsp.highPass.frequency * 0.001f;
    case LowPass:
        print("%d", whole(dsp.lowPass.frequency));
        return dsp.lowPass.frequency * 0.0001f;
    case ChorusFreq:
        print("%2.2f", static_cast<double>(dsp.chorus.rateHz));
        return dsp.chorus.rateHz * 0.05f;
    case ChorusDelay:
        print("%2.2f", static_cast<double>(dsp.chorus.delay));
        return dsp.chorus.delay * 0.1f;
    case ChorusDepth:
        print("%2.2f", static_cast<double>(dsp.chorus.depth));
        return dsp.chorus.depth * 0.5f;
    case TremoloFreq:
        print("%2.2f", static_cast<double>(dsp.tremoloReader.rateHz));
        return dsp.tremoloReader.rateHz * kOneThirtieth;
    case TremoloDepth:
        print("%2.2f", static_cast<double>(dsp.tremoloDepth * 100.0f));
        return dsp.tremoloDepth;
    case ReverbLevel:
        print("%2.2f", static_cast<double>(dsp.echo.level * 100.0f));
        return dsp.echo.level;
    case ReverbTime:
        // 2.5 undoes the 0.4 in applyParameter: feedback 0.4 prints 100.00 and answers 1.0.
        print("%2.2f", static_cast<double>(dsp.echo.feedback * 2.5f * 100.0f));
        return dsp.echo.feedback * 2.5f;
    case Age:
        print("%d", whole(dsp.age.mix * 200.0f));
        return dsp.age.mix * 2.0f;
    case Volume:
        // Full scale is 3.0, printed as 300; an engine volume of 1.0 prints 100 and answers about
        // 0.333.
        print("%d", whole(dsp.volume * 100.0f));
        return dsp.volume * kOneThird;
    case ChorusRatio:
        print("%d", whole(dsp.chorus.mix * 100.0f));
        return dsp.chorus.mix;
    default: return 0.0f;
    }
}

float largestParameterValue(int32_t index) {
    // An index outside the table answers 1.0, the ordinary limit; Age is the one row with 2.0.
    return isParamIndex(index) ? kParamRows[index].largest : 1.0f;
}
