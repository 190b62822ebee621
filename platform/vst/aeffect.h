// The VST 2.4 binary interface as hosts see it: the plug-in record, the
// dispatcher and host-callback signatures, the opcodes, flags and event
// records. Written from the interface's documented layout; every offset a
// host relies on is pinned by a static_assert below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst {

// Declared ahead because the function types below take an AEffect pointer while the record itself
// holds pointers of those types.
struct AEffect;

using HostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index,
                                  intptr_t value, void* ptr, float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index,
                                    intptr_t value, void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs,
                             int32_t sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                   int32_t sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);

// AudioEffect's constructor stores this in the record's first field. It is compared as an integer,
// so on a little-endian machine the bytes lie in memory as P, t, s, V.
constexpr int32_t kEffectMagic = 0x56737450;  // 'VstP'

// Shared memory between host and plug-in: the host reads these fields and calls these pointers
// directly. Field order, types and natural alignment are therefore the contract, and reordering or
// resizing a field breaks hosts even where the plug-in itself still compiles. AudioEffect embeds
// one and fills it in its constructor.
struct AEffect {
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // deprecated accumulating entry
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    // Mirrors AudioEffect's own programCount_, which the dispatcher uses for its range check;
    // setProgramCount changes both together.
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    // EffectFlags bits. It ends at byte 60, so four bytes of padding follow before the
    // pointer-sized resvd1 at 64.
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    // The way back from the C record to the C++ object: each entry function that forwards a call
    // finds its AudioEffect here, and does nothing or answers 0 while it is null.
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    // Fills the record to its fixed size: processDoubleReplacing ends at 136, and 136 + 56 = 192.
    // A field added before it must take its bytes from here.
    char future[56];
};

// Single bits combined in AEffect::flags through setFlag, so the gaps in the shifts must stay. An
// editor with a synth gives 1 + 256 = 257.
enum EffectFlags : int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Hosts send these numbers, so each value is spelled out and the gaps are kept; letting the
// compiler count on would shift later opcodes. Those without a case in AudioEffect or AudioEffectX
// get the default answer 0.
enum EffectOpcode : int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Requests in the other direction, passed to the HostCallback. The numbering is separate from
// EffectOpcode: 0 is audioMasterAutomate here but effOpen there, so the two must not be mixed.
enum HostOpcode : int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
};

// AudioEffectX answers kPlugCategSynth when effFlagsIsSynth is set and kPlugCategUnknown
// otherwise; a plug-in wanting kPlugCategEffect overrides getPlugCategory.
enum PlugCategory : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

// Test the event's type against these before casting a VstEvent pointer, since the records differ
// after their first four fields.
enum EventType : int32_t {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// Generic event header; the host's list holds pointers to records of this
// shape, each to be read as the record its type names.
struct VstEvent {
    // These first four fields stand at the same offsets in the MIDI and sysex records, which is
    // what lets type be read before the real record is known.
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

// Same 32 bytes as VstEvent: six int32 fields take 24, midiData 4 and the last four chars 4. The
// chars may be signed, so mask data bytes before comparing them: 0x90 can read as -112.
struct VstMidiEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// Larger than VstEvent, at 48 bytes, so copying one as a generic event would cut it off. The bytes
// themselves lie outside the record, at sysexDump, with their count in dumpBytes.
struct VstMidiSysexEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t dumpBytes;
    intptr_t resvd1;
    char* sysexDump;
    intptr_t resvd2;
};

// The host allocates as many event pointers as numEvents; two are declared.
struct VstEvents {
    // The bound for reading events: with 5, indices 0 to 4 are present although the array declares
    // two. Neither sizeof nor the declared length tells the real size.
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];
};

// The order is top, left, bottom, right, unlike the left, top, right, bottom of a Win32 RECT, so
// the two cannot be copied or brace-initialised alike. Sixteen bits limit each coordinate to
// 32767.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// The offsets below count on 8-byte pointers; a 32-bit build stops here with a readable message.
static_assert(sizeof(void*) == 8, "this interface layer is written for 64-bit hosts");
static_assert(offsetof(AEffect, magic) == 0);
// Pointers align to 8, so four bytes of padding follow the 4-byte magic.
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(sizeof(AEffect) == 192);

// The event records are pinned too, because the plug-in reads memory the host laid out.
static_assert(sizeof(VstEvent) == 32);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiSysexEvent, dumpBytes) == 16);
// dumpBytes ends at 20, padding runs to 24, and resvd1 fills 24 to 32.
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(sizeof(VstMidiSysexEvent) == 48);
// numEvents, four bytes of padding and reserved make up the 16 bytes before the pointers.
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(ERect) == 8);

}  // namespace vst
