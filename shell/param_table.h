// The static texts the host sees: effect, vendor and product names, and the
// name and label of each parameter.
#pragma once

#include "engine/engine.h"

struct ParamNames {
    const char* name;
    const char* label;
};

struct ParamTable {
    const char* effectName;
    const char* vendor;
    const char* product;
    ParamNames params[kParamCount];
};

extern const ParamTable kParamTable;

extern const char* const kPercussionOptions[3];
extern const char* const kWaveTypeOptions[3];
extern const char* const kVelocityCurveOptions[3];
