// The engine record: everything the instrument knows apart from the host
// boundary. OrganEngine holds the configuration header, channel records and
// value arrays; DspState is the one block of synthesis and effect state.
//
// Threads: construction, preparation, parameter and program changes run on
// host control threads; renderBlock and handleMidiMessage on the audio thread.
// The shell keeps the two apart (see shell/zel_vst.h); nothing here locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effects/effects.h"
#include "engine/attack_keys.h"
#include "engine/channel_state.h"
#include "engine/envelope.h"
#include "engine/param_id.h"
#include "engine/shared_value.h"
#include "engine/tone_program.h"
#include "engine/voice_cache.h"

constexpr int kWheelCount = 79;
constexpr int kKeyCount = 79;
constexpr int kDrawbarCount = 9;
constexpr int kChannelCount = 16;
constexpr int kFirstNote = 36;  // key 0
constexpr int kLastNote = 114;  // key 78
constexpr int kGroupCount = 8;
constexpr int kGroupTableLength = 2048;  // four periods of 512 points
constexpr int kLfoTableLength = 512;
constexpr int kOscillatorCount = 10;
constexpr int kTremoloOscillator = 8;
constexpr int kSweepOscillator = 9;
constexpr int kPhaserSetCount = 64;

enum KeyState : int8_t {
    KeyIdle = 0,
    KeyHeld = 1,
    KeyReleased = 2,
};

// A wheel's buffer holds kWheelPad samples beyond its length that repeat
// its start, so that a span of up to kWheelPad samples reads on without
// wrapping.
constexpr int32_t kWheelPad = 256;

struct Tonewheel {
    int8_t group;  // tone group 0..7
    int8_t keyWheels[kDrawbarCount];  // for the key with the same index
    float level;
    float* samples;  // looping buffer of length + kWheelPad; null until the first preparation
    int32_t length;
    int32_t position;
};

struct KeyVoice {
    EnvelopeStage* stages;
    int8_t envelopeCount;
    float usPerSample;
    int8_t state;  // KeyState
    int8_t note;
    int8_t velocity;
    int8_t releaseVelocity;
    float* levels;  // current value of envelope 0 and 1
    float* releaseLevels;  // value a release starts from
    int32_t sampleCounter;  // samples since the last note-on or note-off
};

struct WheelDefinition {
    int32_t group;
    float frequency;
    float level;  // thousandths
};

struct EngineSettings {
    int8_t keyOffsets[kDrawbarCount];  // semitones, 16' first
    uint8_t drawbarControllers[kDrawbarCount];
    int8_t velocityCurveDefault;
    int32_t onOffsetDefaultUs;
    WheelDefinition wheelDefs[kWheelCount];
    // The "[VIEW]" line: the editor's scale. The engine only carries it.
    float viewScale;
};

struct DrawbarLevel {
    float raw;        // setting 0..1
    float effective;  // level the renderer uses
};

// Where a field's name does not say what it holds (waveParam0, eqA, ...),
// its comment does; the names stay as the tests and tools know them.
struct DspState {
    Tonewheel wheels[kWheelCount];
    KeyVoice keys[kKeyCount];
    TableOscillator oscillators[kOscillatorCount];

    SaturationTable saturation;
    OscillatorReader sweepReader;
    float* sweepBuffer;
    float sweepTable[kLfoTableLength];
    FlangerState flanger;

    float velocityCurves[3][128];
    float drawbarEnvelopeValues[kKeyCount][kDrawbarCount];
    float* contactBounce;
    float* click;
    float groupTables[kGroupCount][kGroupTableLength];
    EnvelopeTable envelopeTables[2];
    int8_t percussionWheels[kKeyCount][2];
    int8_t percussionOwner;  // -1: none
    // The click's wave, as generateWave takes it: shape (0 sine, 1 saw,
    // 2 pulse), phase-warp depth in hundredths, warp cycles per period.
    int8_t clickWave;
    int8_t clickParam0;
    int8_t clickParam1;
    EngineSettings settings;
    ToneProgram programs[kProgramCount];
    DrawbarLevel drawbars[kDrawbarCount];
    float clickLevel;
    int32_t clickMs;
    int32_t clickLength;
    int32_t clickCapacity;  // floats held by click and clickWindow
    float* clickWindow;     // the click's window, built beside it
    int32_t bounceLength;
    int8_t percussion;  // 0 "OFF", 1 "2nd", 2 "3rd"
    // The tone-group waves: shape (0 "Sin", 1 "Saw", 2 "Pulse"), phase-warp
    // depth in hundredths (0..50; group g takes it less g), warp cycles per
    // period (1..10).
    int8_t waveType;
    int8_t waveParam0;
    int8_t waveParam1;
    int8_t sineMix;  // thousandths
    int8_t subMix;
    int8_t dentDepth;
    int8_t velocityCurve;
    int32_t onOffsetUs;
    int32_t onOffsetSamples;

    Biquad highPass;
    Biquad lowPass;
    Biquad phaserStage1;
    Biquad phaserStage2;
    Biquad eqA;  // the first equaliser slot (a low shelf in the built-in programs)
    Biquad eqB;  // the second (a peaking section, or off)
    ChorusState chorus;
    AgeState age;
    EchoState echo;
    OscillatorReader tremoloReader;
    float* tremoloBuffer;
    int32_t lfoBufferCapacity;  // floats held by tremoloBuffer and sweepBuffer
    float tremoloTable[kLfoTableLength];
    float tremoloDepth;
    float volume;

    VoiceCache voiceCache;  // the voice renderer's own (engine/voices.cpp)
    // The voice renderer's room for one key's factors, too big for the
    // audio thread's stack.
    AttackTerms attackTerms;
};

struct OrganEngine {
    int32_t currentProgram;
    float sampleRate;
    int32_t blockSize;
    ChannelState channels[kChannelCount];
    DspState* dsp;
};

// Construction and destruction (engine/construct.cpp). modulePath, when
// given, names the module whose folder holds the settings file.
void constructEngine(OrganEngine& engine, const char* modulePath = nullptr);
void destroyEngine(OrganEngine& engine);
int wheelForKey(int key, int offset);  // the fold rule

// The defaults construction copies in before the settings file is read
// (engine/built_in_settings.cpp).
EngineSettings builtInSettings();

// Settings file beside the module (engine/settings_file.cpp); nothing is
// read without a module path.
void readSettings(OrganEngine& engine, const char* modulePath);
// "setting.txt" in the module's folder: the module path up to and including
// its last separator ('\\' or '/' on Windows, '/' elsewhere). False, with an
// empty text, when there is no separator or the result does not fit.
bool settingsPathFor(const char* modulePath, char* out, size_t capacity);

// MIDI. The audio thread's one entry: the channel's record, then the keys
// and controllers (engine/midi.cpp).
void applyMidiMessage(OrganEngine& engine, uint8_t status, uint8_t data1, uint8_t data2);
// Its two steps. A message's effect on its channel's record (held-note velocities,
// volume, expression, pan, all-notes-off), then on the keys; status carries
// its channel in the low four bits, data bytes are 0..127
// (engine/channel_messages.cpp).
void applyChannelMessage(OrganEngine& engine, uint8_t status, uint8_t data1, uint8_t data2);
// The keys' and controllers' part (engine/midi.cpp); status has its channel
// bits cleared.
void handleMidiMessage(OrganEngine& engine, int16_t status, int16_t data1, int16_t data2);
void normaliseDrawbars(DspState& dsp);

// The voice sums of the next count samples (engine/voices.cpp).
void renderVoiceBlock(DspState& dsp, float* out, int32_t count);
// When no key sounds: advances the voice state by count samples of silence,
// as renderVoiceBlock would, and returns true; otherwise changes nothing.
bool advanceSilentVoices(DspState& dsp, int32_t count);

// Wave tables (engine/wave_tables.cpp).
// type: 0 sine, 1 saw, 2 pulse; the phase is warped by warpCycles sine cycles
// of depth warpHundredths / 100.
void generateWave(int type, int warpHundredths, int warpCycles, int32_t count, float* out);
void limitHalfWavePeaks(float* out, int32_t count);  // generateWave's last step
void rebuildGroupTables(DspState& dsp);
void rebuildWheelTables(DspState& dsp, float sampleRate);
void buildClickTable(DspState& dsp, float sampleRate);
void buildContactBounce(DspState& dsp, float sampleRate);

// Programs (engine/programs.cpp): a program's settings into the DSP state.
void loadProgram(OrganEngine& engine, const ToneProgram& program);

// Preparation and the block renderer (engine/prepare.cpp, engine/render_block.cpp).
void prepare(OrganEngine& engine, float sampleRate, int32_t blockSize);
// prepare without the wheel tables, for a caller that has them built aside
// (the wheels depend on nothing else prepare derives).
void prepareAllButWheels(OrganEngine& engine, float sampleRate, int32_t blockSize);
void renderBlock(OrganEngine& engine, float** outputs, int32_t count);
// Points the tremolo and sweep readers at their buffers for the next count
// samples, for renderBlock and its quiet path alike.
void aimLfoReaders(DspState& dsp, int32_t count);
