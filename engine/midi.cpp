// Played notes and drawbar controllers. Everything else is for other layers
// (channel controllers) or has no effect on the organ.
#include "engine/engine.h"

namespace {

constexpr int16_t kNoteOff = 0x80;
constexpr int16_t kNoteOn = 0x90;
constexpr int16_t kControlChange = 0xB0;

KeyVoice* keyForNote(DspState& dsp, int16_t note) {
    if (note < kFirstNote || note > kLastNote) return nullptr;
    return &dsp.keys[note - kFirstNote];
}

void releaseKey(KeyVoice& key, int16_t note, int16_t velocity) {
    key.note = static_cast<int8_t>(note);
    key.state = KeyReleased;
    key.releaseVelocity = static_cast<int8_t>(velocity & 0xFF);
    key.sampleCounter = 0;
}

}  // namespace

void handleMidiMessage(OrganEngine& engine, int16_t status, int16_t data1, int16_t data2) {
    if (engine.dsp == nullptr) return;
    DspState& dsp = *engine.dsp;

    switch (status) {
        case kNoteOn: {
            KeyVoice* key = keyForNote(dsp, data1);
            if (key == nullptr) return;
            if (data2 != 0) {
                // Whatever the key was doing, its contacts close again from the start.
                key->note = static_cast<int8_t>(data1);
                key->state = KeyHeld;
                key->velocity = static_cast<int8_t>(data2 & 0xFF);
                key->sampleCounter = 0;
            } else if (key->state == KeyHeld) {
                releaseKey(*key, data1, 0);
            }
            return;
        }
        case kNoteOff: {
            KeyVoice* key = keyForNote(dsp, data1);
            if (key == nullptr || key->state != KeyHeld) return;
            releaseKey(*key, data1, data2);
            return;
        }
        case kControlChange:
            for (int d = 0; d < kDrawbarCount; ++d) {
                // Read as signed: a setting of 128..255 matches no data byte.
                if (data1 != static_cast<int8_t>(dsp.settings.drawbarControllers[d])) continue;
                dsp.drawbars[d].raw = static_cast<float>(data2) * 0.007874016f;
                normaliseDrawbars(dsp);
            }
            return;
        default:
            return;
    }
}

void normaliseDrawbars(DspState& dsp) {
    float max = 0.0f;
    float sum = 0.0f;
    for (DrawbarLevel& drawbar : dsp.drawbars) {
        drawbar.effective = drawbar.raw;
        if (drawbar.raw > max) max = drawbar.raw;
        sum = sum + drawbar.raw;
    }
    // The levels add up to the largest single setting.
    const float factor = sum != 0.0f ? max / sum : 0.0f;
    for (DrawbarLevel& drawbar : dsp.drawbars) drawbar.effective = drawbar.effective * factor;
}

void applyMidiMessage(OrganEngine& engine, uint8_t status, uint8_t data1, uint8_t data2) {
    applyChannelMessage(engine, status, data1, data2);
    if ((status & 0xF0) == 0) return;
    handleMidiMessage(engine, static_cast<int16_t>(status & 0xF0), data1, data2);
}
