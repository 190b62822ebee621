// The engine's renderers in their plain sample-by-sample form, as they were
// before the speed work: the yardstick for the equivalence tests. Same
// records, same effects on them, no shortcuts.
#pragma once

#include <cstdint>

#include "engine/engine.h"

float referenceRenderVoices(DspState& dsp);
void referenceRenderBlock(OrganEngine& engine, float** outputs, int32_t count);

void referenceRunFilterChain(Biquad* head, float* samples, int32_t count);
void referenceRunFlanger(FlangerState& state, float* samples, int32_t count);
void referenceRunChorus(ChorusState& state, float* samples, int32_t count);
void referenceRunAge(AgeState& state, float* samples, int32_t count);
void referenceRunEcho(EchoState& state, float* samples, int32_t count);
void referenceRunSaturation(const SaturationTable& table, float* samples, int32_t count);
void referenceReadOscillator(const TableOscillator& oscillator, OscillatorReader& reader);

void referenceRebuildGroupTables(DspState& dsp);
void referenceRebuildWheelTables(DspState& dsp, float sampleRate);
