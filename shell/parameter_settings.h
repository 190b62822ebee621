// Each parameter's engine setting as one float, and the answers computed from
// it alone. The shell keeps the setting of every parameter where any thread
// can read it; these pure functions turn it into the normalised value and the
// display text without touching the engine the audio thread renders from.
// They follow applyParameter and describeParameter step for step (a test
// holds them to it).
#pragma once

#include <cstdint>

#include "shell/parameters.h"

// The setting applyParameter(index, x) gives (option and count settings as
// whole numbers).
float hostSetting(int32_t index, float x);
// The setting the engine holds now.
float engineSetting(const DspState& dsp, int32_t index);
// The setting loading the program gives; held for the two parameters a
// program leaves alone.
float programSetting(const ToneProgram& program, int32_t index, float held);
// describeParameter's text and value for an engine holding this setting.
float describeSetting(int32_t index, float setting, char* text);
