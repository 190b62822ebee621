// The host parameters by name. The value of each is its host index; hosts
// pass plain integers, which become a ParamId at the boundary.
#pragma once

#include <cstdint>

enum class ParamId : int32_t {
    Drawbar16,
    Drawbar5_1_3,
    Drawbar8,
    Drawbar4,
    Drawbar2_2_3,
    Drawbar2,
    Drawbar1_3_5,
    Drawbar1_1_3,
    Drawbar1,
    Percussion,
    Click,
    WaveType,
    WaveParam0,
    WaveParam1,
    VelocitySens,
    OnOffset,
    HighPass,
    LowPass,
    ChorusFreq,
    ChorusDelay,
    ChorusDepth,
    TremoloFreq,
    TremoloDepth,
    ReverbLevel,
    ReverbTime,
    Age,
    Volume,
    ChorusRatio,
};

constexpr int kParamCount = static_cast<int>(ParamId::ChorusRatio) + 1;

constexpr int32_t paramIndex(ParamId id) { return static_cast<int32_t>(id); }
// Any integer converts; one outside the table names no row and every switch
// on it falls to its default.
constexpr ParamId paramIdOf(int32_t index) { return static_cast<ParamId>(index); }
constexpr bool isParamIndex(int32_t index) { return index >= 0 && index < kParamCount; }

// The drawbars come first, in footage order: drawbar d is parameter d.
constexpr bool isDrawbar(ParamId id) {
    return paramIndex(id) >= paramIndex(ParamId::Drawbar16) &&
           paramIndex(id) <= paramIndex(ParamId::Drawbar1);
}
constexpr ParamId drawbarParam(int drawbar) {
    return paramIdOf(paramIndex(ParamId::Drawbar16) + drawbar);
}
