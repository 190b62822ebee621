// Rendering through the built plug-in with events at absolute sample times,
// sliced into host blocks of any size.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/host/vst_host.h"

// Feeds timed MIDI to the plug-in block by block, collects the stereo output and measures it. A
// single cursor walks the events, so they must be sorted by time. The measuring functions take
// sample positions in the same absolute count as the event times.
struct TimedMidi {
    int64_t time;  // absolute sample
    uint8_t bytes[3];
};

struct StereoAudio {
    std::vector<float> left, right;
};

inline StereoAudio renderThrough(const host::Plugin& plugin, const std::vector<TimedMidi>& events,
                                 int64_t frames, int32_t hostBlock) {
    StereoAudio audio;
    audio.left.assign(static_cast<size_t>(frames), 0.0f);
    audio.right.assign(static_cast<size_t>(frames), 0.0f);
    size_t next = 0;
    for (int64_t start = 0; start < frames; start += hostBlock) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(hostBlock, frames - start));
        std::vector<host::MidiMessage> block;
        // An event exactly at the block's end waits for the next block; one at or after the last
        // frame is never sent.
        while (next < events.size() && events[next].time < start + n) {
            const TimedMidi& e = events[next++];
            // The host wants offsets within the block: time 700 in the block starting at 512
            // becomes 188.
            block.push_back({static_cast<int32_t>(e.time - start), {e.bytes[0], e.bytes[1], e.bytes[2]}});
        }
        plugin.sendMidi(block);
        plugin.process(audio.left.data() + start, audio.right.data() + start, n);
    }
    return audio;
}

// Index of the first sample from which on both channels hold only zeros.
inline int64_t silentFrom(const StereoAudio& audio) {
    // Scans backwards, so the result is 0 for full silence and the length if the last sample
    // sounds.
    int64_t i = static_cast<int64_t>(audio.left.size());
    while (i > 0 && audio.left[i - 1] == 0.0f && audio.right[i - 1] == 0.0f) --i;
    return i;
}

inline int64_t firstSound(const StereoAudio& audio, int64_t from = 0) {
    for (int64_t i = from; i < static_cast<int64_t>(audio.left.size()); ++i)
        if (audio.left[i] != 0.0f || audio.right[i] != 0.0f) return i;
    return -1;
}

// Sum over from..to - 1, not a mean, so window length matters; the bounds are not checked.
inline double energy(const std::vector<float>& x, int64_t from, int64_t to) {
    double e = 0;
    for (int64_t i = from; i < to; ++i) e += static_cast<double>(x[i]) * x[i];
    return e;
}
