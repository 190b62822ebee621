// The host parameters' verbs: a normalised value into engine state, and the
// engine state back into a display text and value (shell/parameters.cpp,
// shell/parameter_settings.cpp).
#pragma once

#include <cstdint>

#include "engine/engine.h"

// describeParameter writes at most kDescribeTextSize bytes, terminator included.
constexpr int kDescribeTextSize = 33;
void applyParameter(OrganEngine& engine, int32_t index, float x);
float describeParameter(OrganEngine& engine, int32_t index, char* text);
// As describeParameter, from the plug-in's shared settings (one per
// parameter, see parameter_settings.h): safe beside the audio thread.
float describeCurrent(const float* settings, int32_t index, char* text);
// The largest normalised value parameter index can answer (a program can
// put "Age" beyond what its parameter reaches).
float largestParameterValue(int32_t index);
