// A DspState set up with the first built-in program's sound, built only from
// the voice-side operations (wave tables, envelopes, click and bounce), so
// that tests and benchmarks need no settings file, shell or effects.
#pragma once

#include <cmath>

#include "engine/engine.h"

constexpr float kRigSampleRate = 44100.0f;

// Levels are in hundredths and the last field is the release in milliseconds. The held part
// settles at 75, so the tone lasts until note-off; 15 ms becomes the 661 release samples counted
// in the tests at 44100 Hz.
inline EnvelopeDefinition drawbarEnvelopeDefinition() {
    return EnvelopeDefinition{64, 0, {0, 100, 65, 75, 0}, {3, 50, 50, 20}, 15};
}

// The fourth level is 0, so the percussion dies away while its key is still held, unlike the
// drawbar envelope.
inline EnvelopeDefinition percussionEnvelopeDefinition() {
    return EnvelopeDefinition{64, 0, {70, 100, 65, 0, 0}, {1, 75, 50, 200}, 5};
}

// Folds a wheel number outside 0..78 back by whole octaves.
inline int rigFoldWheel(int w) {
    // Wheel -1 gives 11 and -12 gives 0; -13 starts again at 11, so the result stays within 0..11.
    if (w < 0) return 11 - ((-w - 1) % 12);
    // Wheel 79 gives 67 and 90 gives 78; 91 starts again at 67, so the result stays within 67..78.
    if (w > 78) return 67 + ((w - 67) % 12);
    return w;
}

// Everything that depends on the sample rate, in the order the engine's
// preparation runs it.
inline void prepareRig(DspState& dsp, float sampleRate) {
    // A group table holds four cycles, so one cycle spans a quarter of its length, and 1 Hz must
    // cover that quarter in one second of samples.
    for (int g = 0; g < kGroupCount; ++g)
        dsp.oscillators[g].stepPerHz = kGroupTableLength / (4 * sampleRate);
    for (KeyVoice& key : dsp.keys) key.usPerSample = 1000000.0f / sampleRate;
    rebuildWheelTables(dsp, sampleRate);
    for (int e = 0; e < 2; ++e) {
        // One table per envelope serves the whole rig. Building from key 0 is enough because
        // makeRig loads the same definitions into every key. Smoothing works on the finished
        // table, so it has to follow the build.
        buildEnvelopeTables(dsp.keys[0], sampleRate, e, dsp.envelopeTables[e]);
        smoothAttack(dsp.envelopeTables[e], sampleRate);
    }
    buildClickTable(dsp, sampleRate);
    buildContactBounce(dsp, sampleRate);
    // 5000 us at 44100 Hz is 220.5 samples, truncated to 220.
    dsp.onOffsetSamples = static_cast<int32_t>(static_cast<float>(dsp.onOffsetUs) * sampleRate * 0.000001f);
}

// Program 0: drawbars 1 1 1 .28 .18 .11 .05 .15 1, percussion "3rd", a "Sin"
// wave warped by 3 with 20/10/5 thousandths of extras, a 3 ms click.
inline DspState* makeRig(float sampleRate = kRigSampleRate) {
    DspState* dsp = new DspState{};

    const int8_t offsets[kDrawbarCount] = {-12, 7, 0, 12, 19, 24, 28, 31, 36};
    for (int d = 0; d < kDrawbarCount; ++d) {
        dsp->settings.keyOffsets[d] = offsets[d];
        dsp->settings.drawbarControllers[d] = static_cast<uint8_t>(20 + d);
    }
    dsp->settings.onOffsetDefaultUs = 5000;
    for (int k = 0; k < kWheelCount; ++k) {
        WheelDefinition& def = dsp->settings.wheelDefs[k];
        def.group = k / 10 < kGroupCount ? k / 10 : kGroupCount - 1;
        // Equal temperament around wheel 33 at 440 Hz; wheel 45, an octave up, gets 880 Hz.
        def.frequency = static_cast<float>(440.0 * std::pow(2.0, (k - 33) / 12.0));
        // Levels are in thousandths: wheel 33 has 934, scaled to 0.934 below. No two wheels share
        // a level, so a wrongly chosen wheel shows in the output.
        def.level = static_cast<float>(1000 - 2 * k);
    }
    dsp->velocityCurve = 0;
    dsp->onOffsetUs = 5000;
    for (int v = 0; v < 128; ++v) {
        // Curve 0 is the selected one, so velocity moves the contact timing but not the loudness.
        // The other two reach 1 at velocity 127, one linearly and one along a quarter sine.
        dsp->velocityCurves[0][v] = 1.0f;
        dsp->velocityCurves[1][v] = static_cast<float>(v) * 0.007874016f;
        dsp->velocityCurves[2][v] = std::sin(static_cast<float>(v * 0.012368475014133044));
    }

    for (int g = 0; g < kGroupCount; ++g) {
        TableOscillator& o = dsp->oscillators[g];
        o.table = dsp->groupTables[g];
        o.cycles = 4;
        o.flags = kOscillatorInterpolate;
        o.length = kGroupTableLength;
        o.loopStart = 0;
    }

    const float drawbars[kDrawbarCount] = {1, 1, 1, 0.28f, 0.18f, 0.11f, 0.05f, 0.15f, 1};
    float total = 0.0f;
    for (float x : drawbars) total = total + x;
    for (int d = 0; d < kDrawbarCount; ++d) {
        dsp->drawbars[d].raw = drawbars[d];
        // The bars add up to 4.77, so a full bar becomes about 0.21 and all nine together give 1.
        dsp->drawbars[d].effective = drawbars[d] * (1.0f / total);
    }
    dsp->percussion = 2;
    dsp->waveType = 0;
    dsp->waveParam0 = 3;
    dsp->waveParam1 = 1;
    dsp->sineMix = 20;
    dsp->subMix = 10;
    dsp->dentDepth = 5;
    dsp->clickWave = 0;
    dsp->clickParam0 = 85;
    dsp->clickParam1 = 70;
    dsp->clickLevel = 0.1f;
    dsp->clickMs = 3;
    for (KeyVoice& key : dsp->keys) {
        initEnvelopeSet(key, sampleRate);
        loadEnvelope(key, drawbarEnvelopeDefinition(), 0);
        loadEnvelope(key, percussionEnvelopeDefinition(), 1);
    }
    rebuildGroupTables(*dsp);

    for (int k = 0; k < kWheelCount; ++k) {
        Tonewheel& wheel = dsp->wheels[k];
        wheel.group = static_cast<int8_t>(dsp->settings.wheelDefs[k].group & 0xFF);
        wheel.level = dsp->settings.wheelDefs[k].level * 0.001f;
        for (int d = 0; d < kDrawbarCount; ++d)
            wheel.keyWheels[d] = static_cast<int8_t>(rigFoldWheel(k + offsets[d]));
        // Column 0 sounds 12 semitones above the key's wheel and column 1 sounds 19 above, both
        // already folded into range.
        dsp->percussionWheels[k][0] = wheel.keyWheels[3];
        dsp->percussionWheels[k][1] = wheel.keyWheels[4];
    }
    dsp->percussionOwner = -1;  // as construction leaves it

    prepareRig(*dsp, sampleRate);
    return dsp;
}

// The arrays go before the struct that holds their pointers. A test that frees one itself must
// also null the pointer, or it would be deleted twice here.
inline void destroyRig(DspState* dsp) {
    for (Tonewheel& wheel : dsp->wheels) delete[] wheel.samples;
    for (KeyVoice& key : dsp->keys) freeEnvelopeSet(key);
    for (EnvelopeTable& table : dsp->envelopeTables) freeEnvelopeTable(table);
    delete[] dsp->click;
    delete[] dsp->clickWindow;
    delete[] dsp->contactBounce;
    delete dsp;
}

// Strikes or releases a key the way the MIDI path does.
inline void rigNoteOn(DspState& dsp, int note, int velocity) {
    OrganEngine engine{};
    engine.dsp = &dsp;
    handleMidiMessage(engine, 0x90, static_cast<int16_t>(note), static_cast<int16_t>(velocity));
}

inline void rigNoteOff(DspState& dsp, int note) {
    OrganEngine engine{};
    engine.dsp = &dsp;
    handleMidiMessage(engine, 0x80, static_cast<int16_t>(note), 0);
}
