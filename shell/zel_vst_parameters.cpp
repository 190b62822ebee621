// zelVst's parameter and program operations.
#include <cmath>

#include "platform/os/window_message.h"
#include "shell/change_scope.h"
#include "shell/param_table.h"
#include "shell/zel_vst.h"

namespace {

bool isParameter(int32_t index) { return index >= 0 && index < kParamCount; }

// Whatever a host sends, the engine sees a value the parameter can take:
// not a number becomes 0, then 0..largest.
float limitHostValue(int32_t index, float x) {
    if (std::isnan(x) || x < 0.0f) return 0.0f;
    float largest = largestParameterValue(index);
    return x > largest ? largest : x;
}

}  // namespace

// Any thread: the host's automation, its audio thread, or the editor.
void zelVst::setParameter(int32_t index, float value) {
    if (!isParameter(index)) return;
    float x = limitHostValue(index, value);
    bool changed;
    {
        // The value array is shared with program changes on other threads.
        ChangeScope change(*this);
        applyParameter(engine, index, x);
        changed = x != engine.currentValues[index];
        if (changed) engine.currentValues[index] = x;
    }
    if (changed) {
        if (editorRepaintPending) editorRepaintPending->store(true);
        if (editorHwnd) postWindowMessage(editorHwnd->load(), kMessageUser);
    }
}

// A value and its text asked for one after the other come from one
// computation; the pair empties the cache.
float zelVst::getParameter(int32_t index) {
    if (!isParameter(index)) return 0.0f;
    if (cachedParamIndex == index) {
        cachedParamIndex = -1;
        return cachedParamValue;
    }
    cachedParamIndex = index;
    cachedParamValue = describeParameter(engine, index, cachedParamText);
    engine.currentValues[index] = cachedParamValue;
    return cachedParamValue;
}

void zelVst::getParameterDisplay(int32_t index, char* text) {
    if (!isParameter(index)) {
        copyText(text, "", 0);
        return;
    }
    if (cachedParamIndex == index) {
        cachedParamIndex = -1;
    } else {
        cachedParamIndex = index;
        cachedParamValue = describeParameter(engine, index, cachedParamText);
    }
    copyText(text, cachedParamText, engine.paramTextLength);
}

void zelVst::getParameterName(int32_t index, char* text) {
    copyText(text, isParameter(index) ? engine.paramTable->params[index].name : "",
             engine.paramTextLength);
}

void zelVst::getParameterLabel(int32_t index, char* text) {
    copyText(text, isParameter(index) ? engine.paramTable->params[index].label : "",
             engine.paramTextLength);
}

void zelVst::setProgram(int32_t index) {
    if (index < 0 || index >= engine.programCount) return;
    {
        ChangeScope change(*this);
        loadProgram(engine, engine.dsp->programs[index]);
        prepare(engine, engine.sampleRate, engine.blockSize);
        currentProgram_ = index;
        engine.currentProgram = index;
        // Still inside the change: parameter changes on other threads and
        // the audio thread's drawbar controllers write what is read here.
        for (int32_t i = 0; i < engine.paramCount; ++i) {
            float v = describeParameter(engine, i, engine.paramTextScratch);
            engine.drawnValues[i] = v;
            engine.currentValues[i] = v;
        }
    }
    if (editorHwnd) postWindowMessage(editorHwnd->load(), kMessagePaint);
}

void zelVst::getProgramName(char* text) {
    copyText(text, engine.dsp->programs[engine.currentProgram].name, kProgramNameLength);
}

bool zelVst::getProgramNameIndexed(int32_t, int32_t index, char* text) {
    if (index < 0 || index >= engine.programCount) {
        copyText(text, "", 0);
        return false;
    }
    copyText(text, engine.dsp->programs[index].name, kProgramNameLength);
    return true;
}
