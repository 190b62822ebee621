#include "shell/zel_vst.h"

#include <cmath>
#include <cstring>

#include "editor/zel_gui.h"
#include "platform/os/module_path.h"
#include "shell/change_scope.h"
#include "shell/param_table.h"

zelVst::zelVst(vst::HostCallback host) : AudioEffectX(host, kProgramCount, kParamCount) {
    eventCount = 0;
    eventQueue = new QueuedEvent[kInitialEventCapacity];
    eventCapacity = kInitialEventCapacity;
    resumed = false;
    engineBusy = false;
    suspended = true;
    cachedParamIndex = -1;

    engine.sampleRate = getSampleRate();
    engine.blockSize = getBlockSize();
    engine.currentProgram = 0;
    engine.vendorVersion = kVendorVersion;
    engine.flags = EngineReceivesEvents | EngineReceivesMidi;
    engine.dsp = nullptr;
    engine.controlList = nullptr;
    for (ChannelState& channel : engine.channels) {
        std::memset(channel.noteVelocities, 0, sizeof channel.noteVelocities);
        channel.volume = 1.0f;
        channel.expression = 1.0f;
        channel.panGain2 = 0.5f;
        channel.panGain1 = 0.5f;
    }
    engine.inputCount = 2;
    engine.outputCount = 2;
    engine.vendorTextLength = engine.productTextLength = engine.paramTextLength = 16;

    moduleFilePath(engine.modulePath, sizeof engine.modulePath);

    constructEngine(engine);

    setNumInputs(publishedChannelCount(engine.inputCount));
    setNumOutputs(publishedChannelCount(engine.outputCount));
    setFlag(vst::effFlagsIsSynth, engine.isSynth != 0);
    setFlag(vst::effFlagsCanReplacing, true);
    setUniqueID(engine.uniqueId);
    setProgramCount(engine.programCount);
    setParamCount(engine.paramCount);

    engine.currentValues = new float[engine.paramCount]();
    engine.drawnValues = new float[engine.paramCount]();

    // The editor, where this build has a window backend; it registers itself.
    if (engine.flags & EngineHasEditor) attachEditor(*this);

    suspended = true;
}

zelVst::~zelVst() {
    suspended = true;
    destroyEngine(engine);
    delete[] eventQueue;
    delete[] engine.currentValues;
    delete[] engine.drawnValues;
    engine.currentValues = engine.drawnValues = nullptr;
}

void zelVst::attachEditorState(std::atomic<void*>* hwnd, std::atomic<bool>* repaintPending) {
    editorHwnd = hwnd;
    editorRepaintPending = repaintPending;
}

void zelVst::suspend() { suspended = true; }

void zelVst::resume() {
    suspended = false;
    resumed = true;
}

void zelVst::setSampleRate(float rate) {
    // Not finite, negative or absurd: keep the rate we have.
    if (!std::isfinite(rate) || rate < 0.0f || rate > kMaxSampleRate) return;
    ChangeScope change(*this);
    prepare(engine, rate, getBlockSize());
    sampleRate_ = rate;
    engine.sampleRate = rate;
}

void zelVst::setBlockSize(int32_t frames) {
    if (frames <= 0) return;  // a zero chunk length would never finish a block
    if (frames > kMaxBlockSize) frames = kMaxBlockSize;
    ChangeScope change(*this);
    prepare(engine, getSampleRate(), frames);
    blockSize_ = frames;
    engine.blockSize = frames;
}

bool zelVst::getEffectName(char* text) {
    copyText(text, engine.paramTable->effectName, 32);
    return true;
}

bool zelVst::getVendorString(char* text) {
    copyText(text, engine.paramTable->vendor, engine.vendorTextLength);
    return true;
}

bool zelVst::getProductString(char* text) {
    copyText(text, engine.paramTable->product, engine.productTextLength);
    return true;
}

int32_t zelVst::getVendorVersion() { return engine.vendorVersion; }

int32_t zelVst::canDo(const char* text) {
    if (!text) return -1;
    if (std::strcmp(text, "receiveVstEvents") == 0)
        return (engine.flags & EngineReceivesEvents) ? 1 : -1;
    if (std::strcmp(text, "receiveVstMidiEvent") == 0)
        return (engine.flags & EngineReceivesMidi) ? 1 : -1;
    return -1;
}
