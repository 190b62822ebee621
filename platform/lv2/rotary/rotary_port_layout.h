// The rotary effect's LV2 ports: MIDI in, stereo in and out, then one
// control per parameter in the VST 2.4 order.
#pragma once

#include <cstdint>

#include "effects/rotary/rotary_params.h"

constexpr uint32_t kRotaryMidiInPort = 0;
constexpr uint32_t kRotaryInLeftPort = 1;
constexpr uint32_t kRotaryInRightPort = 2;
constexpr uint32_t kRotaryOutLeftPort = 3;
constexpr uint32_t kRotaryOutRightPort = 4;
constexpr uint32_t kRotaryFirstControlPort = 5;  // parameter i is port i + 5
constexpr uint32_t kRotaryPortCount = kRotaryFirstControlPort + kRotaryParamCount;

#define ZEL_ROTARY_LV2_URI "urn:zel000:rotary"
