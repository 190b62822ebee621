// Event intake and block processing: events are queued by processEvents and
// replayed at their sample offsets while processReplacing renders the
// stretches between them in chunks of at most the engine's block size.
// Audio thread only (whichever thread calls these is taken to be it).
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "shell/denormal_guard.h"
#include "shell/zel_vst.h"

namespace {

constexpr int64_t kMaxQueuedEvents = 1 << 20;  // far beyond any real block

}  // namespace

// Audio thread.
int32_t zelVst::processEvents(vst::VstEvents* events) {
    if (suspended.load()) return 0;
    // An empty list marks the caller as the audio thread too: hosts send one
    // before every block, and a set made just after it then runs in place.
    audioThread.store(currentThreadKey());
    if (!events) return 1;
    const int32_t n = events->numEvents;
    if (n <= 0) return 1;
    enterAudio();
    const int64_t needed = static_cast<int64_t>(eventCount) + n;
    // Beyond the capacity reserved at resume: the one allocation this thread
    // may make, for a block with more events than any host sends.
    if (needed > eventCapacity && eventCapacity < kMaxQueuedEvents) {
        const int64_t grown = std::min<int64_t>(needed + kEventSpare, kMaxQueuedEvents);
        QueuedEvent* larger = new QueuedEvent[grown];
        if (eventCount) std::memcpy(larger, eventQueue, sizeof(QueuedEvent) * eventCount);
        delete[] eventQueue;
        eventQueue = larger;
        eventCapacity = static_cast<int32_t>(grown);
    }
    // The host allocates as many slots as it sends, though two are declared:
    // index them through a pointer, not past the declared array.
    vst::VstEvent* const* slots = events->events;
    for (int32_t i = 0; i < n && eventCount < eventCapacity; ++i) {
        const vst::VstEvent* e = slots[i];
        if (!e || e->type != vst::kVstMidiType) continue;  // system exclusive and others
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(e);
        eventQueue[eventCount++] = {midi->deltaFrames, static_cast<uint8_t>(midi->midiData[0]),
                                    static_cast<uint8_t>(midi->midiData[1]),
                                    static_cast<uint8_t>(midi->midiData[2])};
    }
    leaveAudio();
    return 1;
}

// Renders [from, to) in chunks of at most the engine's block size.
void zelVst::renderStretch(float** outputs, int32_t from, int32_t to) {
    for (int32_t p = from; p < to;) {
        const int32_t n = std::min(to - p, engine.blockSize);
        float* stretch[2] = {outputs[0] + p, outputs[1] + p};
        renderBlock(engine, stretch, n);
        p += n;
    }
}

void zelVst::applyQueuedEvent(const QueuedEvent& event) {
    const uint8_t s = event.status;
    if ((s & 0xF0) == 0xF0) return;  // system messages
    // A data byte above 127 is malformed; nothing may index past a 128-entry table.
    if (event.data1 > 127 || event.data2 > 127) return;
    applyMidiMessage(engine, s, event.data1, event.data2);
    // A drawbar controller is a setting the getters answer.
    if ((s & 0xF0) == 0xB0)
        for (int d = 0; d < kDrawbarCount; ++d)
            if (event.data1 == static_cast<int8_t>(engine.dsp->settings.drawbarControllers[d]))
                noteSetting(paramIndex(drawbarParam(d)), engine.dsp->drawbars[d].raw);
}

// Audio thread. Changes other threads left in the mailbox take effect before
// the first chunk; every event is applied, in queue order.
void zelVst::processReplacing(float**, float** outputs, int32_t frames) {
    if (frames <= 0 || !outputs || !outputs[0] || !outputs[1]) return;
    audioThread.store(currentThreadKey());
    enterAudio();
    DenormalGuard denormals;
    applyMailbox();
    int32_t p = 0;
    for (int32_t i = 0; i < eventCount; ++i) {
        const QueuedEvent event = eventQueue[i];
        const int32_t stop = event.deltaFrames >= frames ? frames : event.deltaFrames;
        if (p < stop) {
            renderStretch(outputs, p, stop);
            p = stop;
        }
        applyQueuedEvent(event);
    }
    renderStretch(outputs, p, frames);
    eventCount = 0;
    leaveAudio();
}
