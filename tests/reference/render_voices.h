// The voice sum of one sample at a time, for tests that step the voices
// sample by sample; the plug-in renders whole blocks.
#pragma once

#include "engine/engine.h"

inline float renderVoices(DspState& dsp) {
    float sum;
    renderVoiceBlock(dsp, &sum, 1);
    return sum;
}
