#include "tools/render/midi_schedule.h"

#include <algorithm>
#include <limits>

namespace midi {
namespace {

using Wide = unsigned __int128;

constexpr uint32_t kDefaultTempo = 500000;  // 120 quarter notes a minute until told otherwise
constexpr int64_t kFrameLimit = std::numeric_limits<int64_t>::max() / 4;

int64_t limitFrame(Wide frame) {
    return frame > Wide(kFrameLimit) ? kFrameLimit : static_cast<int64_t>(frame);
}

// SMPTE time: seconds = tick * numerator / denominator, tempo ignored.
int64_t smpteFrame(uint16_t division, uint64_t tick, int64_t rate) {
    int fps = -static_cast<int8_t>(division >> 8);
    Wide ticksPerFrame = division & 0xFF;
    // 29 stands for 29.97 drop-frame: 30000 / 1001 frames a second.
    Wide numerator = fps == 29 ? Wide(1001) : Wide(1);
    Wide denominator = (fps == 29 ? Wide(30000) : Wide(fps)) * ticksPerFrame;
    return limitFrame(Wide(tick) * Wide(rate) * numerator / denominator);
}

// Microsecond-ticks (sum of ticks times microseconds per quarter) elapsed
// up to tick, walking the tempo map from its start.
Wide microTicksAt(const std::vector<TempoChange>& tempos, uint64_t tick) {
    Wide sum = 0;
    uint64_t from = 0;
    uint32_t tempo = kDefaultTempo;
    for (const TempoChange& change : tempos) {
        if (change.tick >= tick) break;
        sum += Wide(change.tick - from) * tempo;
        from = change.tick;
        tempo = change.microsPerQuarter;
    }
    return sum + Wide(tick - from) * tempo;
}

int64_t microTicksToFrame(Wide microTicks, uint16_t ticksPerQuarter, int64_t rate) {
    return limitFrame(microTicks * Wide(rate) / (Wide(1000000) * ticksPerQuarter));
}

}  // namespace

int64_t tickToFrame(const MidiFile& file, uint64_t tick, int64_t sampleRate) {
    if (isSmpteDivision(file.division)) return smpteFrame(file.division, tick, sampleRate);
    return microTicksToFrame(microTicksAt(file.tempos, tick), file.division, sampleRate);
}

void scheduleMidi(const MidiFile& file, int64_t sampleRate, Schedule& schedule) {
    schedule.messages.clear();
    schedule.messages.reserve(file.events.size());
    const bool smpte = isSmpteDivision(file.division);
    // Events are in tick order, so one pass over the tempo map serves them all.
    size_t next = 0;
    uint64_t from = 0;
    uint32_t tempo = kDefaultTempo;
    Wide base = 0;
    for (const ChannelEvent& e : file.events) {
        int64_t frame;
        if (smpte) {
            frame = smpteFrame(file.division, e.tick, sampleRate);
        } else {
            while (next < file.tempos.size() && file.tempos[next].tick < e.tick) {
                base += Wide(file.tempos[next].tick - from) * tempo;
                from = file.tempos[next].tick;
                tempo = file.tempos[next].microsPerQuarter;
                ++next;
            }
            frame =
                microTicksToFrame(base + Wide(e.tick - from) * tempo, file.division, sampleRate);
        }
        TimedMessage m{};
        m.frame = frame;
        m.size = e.size;
        for (int i = 0; i < 3; ++i) m.bytes[i] = e.bytes[i];
        schedule.messages.push_back(m);
    }
    int64_t end = tickToFrame(file, file.endTick, sampleRate);
    // The last event must fall inside a rendered block.
    if (!schedule.messages.empty()) end = std::max(end, schedule.messages.back().frame + 1);
    schedule.endFrame = end;
}

}  // namespace midi
