// zelVst's parameter and program operations.
#include <cmath>

#include "platform/os/repaint_request.h"
#include "shell/change_scope.h"
#include "shell/param_table.h"
#include "shell/parameter_settings.h"
#include "shell/zel_vst.h"

namespace {

bool isParameter(int32_t index) { return isParamIndex(index); }

// Whatever a host sends, the engine sees a value the parameter can take:
// not a number becomes 0, then 0..largest.
float limitHostValue(int32_t index, float x) {
    if (std::isnan(x) || x < 0.0f) return 0.0f;
    float largest = largestParameterValue(index);
    return x > largest ? largest : x;
}

}  // namespace

// On the audio thread, or inside a DirectChange. A wave setting the engine
// already holds rebuilds no table.
void zelVst::applySet(int32_t index, float x) {
    if (isWaveParameter(index) && hostSetting(index, x) == engineSetting(*engine.dsp, index))
        return;
    applyParameter(engine, index, x);
}

// Any thread: the host's automation, its audio thread, or the editor.
void zelVst::setParameter(int32_t index, float value) {
    if (!isParameter(index)) return;
    const float x = limitHostValue(index, value);
    const bool audio = onAudioThread();
    if (audio && enterAudio(false)) {
        applyMailbox();  // what other threads left comes first
        applySet(index, x);
        noteSetting(index, hostSetting(index, x));
        leaveAudio();
    } else if (audio) {
        // A host's other audio thread is processing: the next block takes it.
        noteSetting(index, hostSetting(index, x));
        postToMailbox(index, x);
    } else {
        std::lock_guard<std::mutex> lock(controlMutex);
        noteSetting(index, hostSetting(index, x));
        if (audioRunning() && isWaveParameter(index)) {
            // Built here, taken by the audio thread in constant time.
            auto option = [this](ParamId id) {
                return static_cast<int8_t>(loadShared(settings[paramIndex(id)]));
            };
            buildWaves(waves, controlRate.load(), option(ParamId::WaveType),
                       option(ParamId::WaveParam0), option(ParamId::WaveParam1),
                       engine.dsp->programs[programIndex.load()]);
            publishWaves(waves);
        } else if (audioRunning()) {
            postToMailbox(index, x);
        } else {
            DirectChange change(*this);
            applyMailbox();
            applySet(index, x);
        }
    }
    const bool changed = x != loadShared(shownValues[index]);
    if (!changed) return;
    storeShared(shownValues[index], x);
    if (editorRepaintPending) editorRepaintPending->store(true);
    // Posting is a system call: the audio thread leaves the flag for the
    // editor's next idle.
    if (editorRepaintTarget && !audio) postRepaint(editorRepaintTarget->load(), RepaintRequest::ChangedControls);
}

// Any thread. The answer is recomputed on every call from the setting, and
// stored back as the editor's current value.
float zelVst::getParameter(int32_t index) {
    if (!isParameter(index)) return 0.0f;
    char text[kDescribeTextSize];
    const float v = describeSetting(index, loadShared(settings[index]), text);
    storeShared(shownValues[index], v);
    return v;
}

// Any thread.
void zelVst::getParameterDisplay(int32_t index, char* text) {
    if (!isParameter(index)) {
        copyText(text, "", 0);
        return;
    }
    char shown[kDescribeTextSize];
    describeSetting(index, loadShared(settings[index]), shown);
    copyText(text, shown, identity.paramTextLength);
}

void zelVst::getParameterName(int32_t index, char* text) {
    copyText(text, isParameter(index) ? identity.paramTable->params[index].name : "",
             identity.paramTextLength);
}

void zelVst::getParameterLabel(int32_t index, char* text) {
    copyText(text, isParameter(index) ? identity.paramTable->params[index].label : "",
             identity.paramTextLength);
}

// On the audio thread, or inside a DirectChange.
// Wheel tables published for the program (or for a wave knob set after it)
// are swapped in rather than rebuilt here.
void zelVst::runProgram(int32_t index) {
    loadProgram(engine, engine.dsp->programs[index]);
    if (waves.state.load() == WavePublished) {
        prepareAllButWheels(engine, engine.sampleRate, engine.blockSize);
        takeWaves(waves, engine);
    } else {
        prepare(engine, engine.sampleRate, engine.blockSize);
    }
}

// The settings a program gives, and the editor's values from them.
void zelVst::publishProgramValues(int32_t index, bool drawnToo) {
    const ToneProgram& program = engine.dsp->programs[index];
    char text[kDescribeTextSize];
    for (int32_t i = 0; i < kParamCount; ++i) {
        const float setting = programSetting(program, i, loadShared(settings[i]));
        noteSetting(i, setting);
        const float v = describeSetting(i, setting, text);
        if (drawnToo) storeShared(paintedValues[i], v);
        storeShared(shownValues[i], v);
    }
}

// Any host thread, or the audio thread (in place, without the full repaint
// request: the editor repaints what changed at its next idle).
void zelVst::setProgram(int32_t index) {
    if (index < 0 || index >= identity.programCount) return;
    if (onAudioThread() && enterAudio(false)) {
        applyMailbox();
        runProgram(index);
        currentProgram_ = index;
        engine.currentProgram = index;
        leaveAudio();
        programIndex.store(index);
        publishProgramValues(index, false);
        if (editorRepaintPending) editorRepaintPending->store(true);
        return;
    }
    if (onAudioThread()) {
        // A host's other audio thread is processing: the next block takes it.
        pendingMask.fetch_and(heldByProgramMask());
        withdrawWaves(waves);
        pendingProgram.store(index);
        programIndex.store(index);
        publishProgramValues(index, false);
        if (editorRepaintPending) editorRepaintPending->store(true);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        // Parameters the program sets that still wait are overtaken by it.
        pendingMask.fetch_and(heldByProgramMask());
        withdrawWaves(waves);
        if (audioRunning()) {
            // The program's wheel tables, built here.
            const ToneProgram& program = engine.dsp->programs[index];
            buildWaves(waves, controlRate.load(), program.waveType, program.waveParam0,
                       program.waveParam1, program);
            pendingProgram.store(index);
            publishWaves(waves);
        } else {
            DirectChange change(*this);
            applyMailbox();
            runProgram(index);
        }
        currentProgram_ = index;
        engine.currentProgram = index;
        programIndex.store(index);
        publishProgramValues(index, true);
    }
    if (editorRepaintTarget) postRepaint(editorRepaintTarget->load(), RepaintRequest::Full);
}

void zelVst::getProgramName(char* text) {
    copyText(text, engine.dsp->programs[programIndex.load()].name, kProgramNameLength);
}

bool zelVst::getProgramNameIndexed(int32_t, int32_t index, char* text) {
    if (index < 0 || index >= identity.programCount) {
        copyText(text, "", 0);
        return false;
    }
    copyText(text, engine.dsp->programs[index].name, kProgramNameLength);
    return true;
}
