// Where things sit on the LV2 side: the port indices, the URIs, and how a
// control port value becomes the VST 2.4 parameter's host value.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"

constexpr uint32_t kMidiInPort = 0;
constexpr uint32_t kOutLeftPort = 1;
constexpr uint32_t kOutRightPort = 2;
constexpr uint32_t kFirstControlPort = 3;  // parameter i is port i + 3
constexpr uint32_t kPortCount = kFirstControlPort + kParamCount;

#define ZEL_LV2_URI "urn:zel000:organ"
#define ZEL_LV2_UI_URI ZEL_LV2_URI "#ui"
// State properties: the program number, and one per parameter set since it.
#define ZEL_LV2_PROGRAM_URI ZEL_LV2_URI "#program"
#define ZEL_LV2_PARAM_PREFIX ZEL_LV2_URI "#"

// A parameter's name as a port symbol: lower case, each run of other
// characters one '_', none at either end ("DB1: 16'" -> "db1_16").
std::string portSymbol(const char* name);

// A control port carries the parameter in the units of its display: the host
// value is the port value over the display at host value 1, in single
// precision, and back.
inline float hostValueOf(float portValue, float scale) { return portValue / scale; }
inline float portValueOf(float hostValue, float scale) { return hostValue * scale; }
