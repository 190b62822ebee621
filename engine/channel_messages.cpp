// What a MIDI message does to its channel's record before the engine sees
// it: held-note velocities, volume, expression, pan, all-notes-off.
#include "engine/engine.h"

namespace {

float byOneTwentySeventh(int value) { return static_cast<float>(value * (1.0 / 127.0)); }

// Clears every held velocity of the channel, but moves only keys in KeyHeld to KeyReleased, so a
// release already under way is not restarted.
void releaseAllNotes(OrganEngine& engine, ChannelState& channel) {
    for (int n = 0; n < 128; ++n) {
        if (channel.noteVelocities[n] == 0) continue;
        channel.noteVelocities[n] = 0;
        // Notes outside the keyboard have a velocity but no KeyVoice; the index below would leave
        // the array.
        if (n < kFirstNote || n > kLastNote) continue;
        KeyVoice& key = engine.dsp->keys[n - kFirstNote];
        if (key.state != KeyHeld) continue;
        key.state = KeyReleased;
        key.note = static_cast<int8_t>(n);
        key.releaseVelocity = 0;
        key.sampleCounter = 0;
    }
}

}  // namespace

// Both data bytes must be 0 to 127, since d1 indexes noteVelocities. A note-on with velocity 0
// stores 0, which already means not held.
void applyChannelMessage(OrganEngine& engine, uint8_t s, uint8_t d1, uint8_t d2) {
    ChannelState& c = engine.channels[s & 0x0F];
    switch (s & 0xF0) {
    case 0x80: c.noteVelocities[d1] = 0; break;
    case 0x90: c.noteVelocities[d1] = d2; break;
    case 0xB0:
        switch (d1) {
        case 7: c.volume = byOneTwentySeventh(d2); break;
        case 10: {
            // The gains add up to 1: 63 gives 0.5 each, 0 gives about 0.996 and 0.004.
            double d = (d2 - 63) * (1.0 / 127.0);
            c.panGain2 = static_cast<float>(0.5 - d);
            c.panGain1 = static_cast<float>(0.5 + d);
            break;
        }
        case 11: c.expression = byOneTwentySeventh(d2); break;
        case 120:
        case 123: releaseAllNotes(engine, c); break;
        default: break;
        }
        break;
    default: break;
    }
}
