// Event intake and block processing: events are queued by processEvents and
// replayed at their sample offsets while processReplacing renders the
// stretches between them in chunks of at most the engine's block size.
// Audio thread only.
#include <algorithm>
#include <cstring>

#include "shell/channel_messages.h"
#include "shell/denormal_guard.h"
#include "shell/zel_vst.h"

namespace {

constexpr int64_t kMaxQueuedEvents = 1 << 20;  // far beyond any real block

}  // namespace

int32_t zelVst::processEvents(vst::VstEvents* events) {
    if (suspended.load()) return 0;
    if (!events) return 1;
    const int32_t n = events->numEvents;
    if (n <= 0) return 1;
    const int64_t needed = static_cast<int64_t>(eventCount) + n;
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
    return 1;
}

// Renders [from, to) and returns the new position. A chunk that meets a
// change in progress is written as silence rather than left holding
// whatever the host's buffer held; the skip runs to the end of the stretch,
// since the block size itself may be what is changing.
int32_t zelVst::renderStretch(float** outputs, int32_t from, int32_t to) {
    int32_t p = from;
    while (p < to) {
        chunkInProgress.store(true);
        const bool busy = engineBusy.load();
        const int32_t n = busy ? to - p : std::min(to - p, engine.blockSize);
        float* stretch[2] = {outputs[0] + p, outputs[1] + p};
        if (busy) {
            chunkInProgress.store(false);
            std::fill_n(stretch[0], n, 0.0f);
            std::fill_n(stretch[1], n, 0.0f);
        } else {
            renderBlock(engine, stretch, n);
            chunkInProgress.store(false);
        }
        p += n;
    }
    return p;
}

// Applies one event unless a change holds the engine; then it waits in the
// queue for the next block.
bool zelVst::applyQueuedEvent(const QueuedEvent& event) {
    const uint8_t s = event.status;
    if ((s & 0xF0) == 0xF0) return true;  // system messages
    // A data byte above 127 is malformed; nothing may index past a 128-entry table.
    if (event.data1 > 127 || event.data2 > 127) return true;
    chunkInProgress.store(true);
    if (engineBusy.load()) {
        chunkInProgress.store(false);
        return false;
    }
    applyChannelMessage(engine, s, event.data1, event.data2);
    if ((s & 0xF0) != 0) handleMidiMessage(engine, s & 0xF0, event.data1, event.data2);
    chunkInProgress.store(false);
    return true;
}

void zelVst::processReplacing(float**, float** outputs, int32_t frames) {
    if (frames <= 0 || !outputs || !outputs[0] || !outputs[1]) return;
    DenormalGuard denormals;
    int32_t p = 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < eventCount; ++i) {
        const QueuedEvent event = eventQueue[i];
        const int32_t stop = event.deltaFrames >= frames ? frames : event.deltaFrames;
        p = renderStretch(outputs, p, stop);
        if (!applyQueuedEvent(event)) eventQueue[kept++] = {0, event.status, event.data1, event.data2};
    }
    renderStretch(outputs, p, frames);
    eventCount = kept;
}
