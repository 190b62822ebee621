// Key envelopes: the definitions loaded into each key, the evaluator that
// fills the shared tables at preparation, and the per-sample table reader.
#include <cmath>
#include <cstdint>

#include "engine/engine.h"

namespace {

constexpr int kEnvelopeCount = 2;
// Counters below this bound also convert to float exactly, so every table index keeps its own time
// in evaluateEnvelope.
constexpr int32_t kMaxEnvelopeLength = 1 << 24;  // about six minutes at 44.1 kHz

// The negated comparison catches NaN as well as negative values. Both give an empty table, as does
// infinity, while a finite but excessive length is cut to the cap. Fractions are dropped.
int32_t tableLength(double samples) {
    if (!(samples >= 0.0) || !std::isfinite(samples)) return 0;
    if (samples >= static_cast<double>(kMaxEnvelopeLength)) return kMaxEnvelopeLength;
    return static_cast<int32_t>(samples);
}

// Keeps levels within -1.0 to 1.0 and keyScale within -10 to 10 once loadEnvelope has scaled them,
// although the stored bytes reach from -128 to 127.
int clampByte(int value) { return value < -100 ? -100 : (value > 100 ? 100 : value); }

// Times are held inside int32 so that a huge program value cannot overflow.
int32_t clampTime(int64_t us) {
    if (us > INT32_MAX) return INT32_MAX;
    if (us < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(us);
}

// A zero span gets a harmless factor of 1 instead of a division by zero. Two equal end times leave
// no x between them, so the evaluator skips that segment.
float inverseSpan(int64_t span) { return span == 0 ? 1.0f : 1.0f / static_cast<float>(span); }

bool hasEnvelope(const KeyVoice& voice, int index) {
    return index >= 0 && index < voice.envelopeCount && voice.stages != nullptr &&
           voice.levels != nullptr && voice.releaseLevels != nullptr;
}

// Fills `length` entries of a table, reusing its buffer when it is big enough.
void fillTable(KeyVoice& voice, int index, float*& table, int32_t& tableLength, int32_t length) {
    // tableLength is the length last filled, which may be less than the buffer holds but never
    // more. Growing again after a shorter fill therefore allocates anew.
    if (length > tableLength || table == nullptr) {
        delete[] table;
        table = length > 0 ? new float[length] : nullptr;
    }
    for (int32_t n = 0; n < length; ++n) {
        // The evaluator takes its time from the voice, so the counter is overwritten here and the
        // caller has to restore it.
        voice.sampleCounter = n;
        table[n] = evaluateEnvelope(voice, index);
    }
    tableLength = length;
}

}  // namespace

void initEnvelopeSet(KeyVoice& voice, float sampleRate) {
    // An unusable rate leaves the earlier usPerSample in place.
    if (std::isfinite(sampleRate) && sampleRate > 0.0f) voice.usPerSample = 1000000.0f / sampleRate;
    voice.state = KeyIdle;
    voice.velocity = 0;
    voice.releaseVelocity = 0;
    voice.sampleCounter = 0;
    // A program change on the audio thread reuses the key's set, cleared.
    if (voice.stages && voice.levels && voice.releaseLevels && voice.envelopeCount == kEnvelopeCount) {
        for (int i = 0; i < kEnvelopeCount; ++i) {
            voice.stages[i] = EnvelopeStage{};
            voice.levels[i] = 0.0f;
            voice.releaseLevels[i] = 0.0f;
        }
        return;
    }
    // A partly allocated set is released before the new one is made. The pointers must be null or
    // owned by this voice on entry.
    freeEnvelopeSet(voice);
    voice.stages = new EnvelopeStage[kEnvelopeCount]{};
    voice.levels = new float[kEnvelopeCount]();
    voice.releaseLevels = new float[kEnvelopeCount]();
    voice.envelopeCount = kEnvelopeCount;
}

// Returns 0 when loaded and 1 when the voice has no such envelope, so initEnvelopeSet has to come
// first.
int loadEnvelope(KeyVoice& voice, const EnvelopeDefinition& definition, int index) {
    if (!hasEnvelope(voice, index)) return 1;
    EnvelopeStage& s = voice.stages[index];
    s.keyScale = static_cast<float>(clampByte(definition.keyScale)) * 0.1f;
    for (int i = 0; i < 5; ++i) s.levels[i] = static_cast<float>(clampByte(definition.levels[i])) * 0.01f;

    int64_t end = 0;
    int64_t previous = 0;
    for (int i = 0; i < 4; ++i) {
        // Stored times are durations and become running end times. Durations of 10, 20, 0 and 30
        // ms give ends of 10000, 30000, 30000 and 60000 us, with inverse spans of 1/10000,
        // 1/20000, 1 and 1/30000.
        end = clampTime(end + static_cast<int64_t>(definition.times[i]) * 1000);
        s.times[i] = static_cast<int32_t>(end);
        s.inverseSpans[i] = inverseSpan(end - previous);
        previous = end;
    }
    // Release counts from note-off, so it stays outside the running total.
    s.releaseTime = clampTime(static_cast<int64_t>(definition.release) * 1000);
    s.inverseSpans[4] = inverseSpan(s.releaseTime);
    s.referenceNote = definition.referenceNote;
    return 0;
}

float evaluateEnvelope(KeyVoice& voice, int index) {
    if (!hasEnvelope(voice, index)) return 0.0f;
    if (voice.sampleCounter < 0) {
        voice.levels[index] = 0.0f;
        return 0.0f;
    }
    // With keyScale 0.1, a key ten semitones above the reference note gets a factor of 2 and
    // passes through its envelope in half the time.
    const EnvelopeStage& s = voice.stages[index];
    const float* const l = s.levels;
    // Elapsed time in microseconds, stretched per semitone from the reference note.
    const float x = (static_cast<float>(voice.note - s.referenceNote) * s.keyScale + 1.0f) *
                    (static_cast<float>(voice.sampleCounter) * voice.usPerSample);

    // Segments are tested from the last backwards. With ends of 10000, 30000, 30000 and 60000 us,
    // x = 45000 lies halfway between levels 2 and 3. Between the first two ends the value holds at
    // level 1.
    if (voice.state == KeyHeld) {
        const float t0 = static_cast<float>(s.times[0]);
        const float t1 = static_cast<float>(s.times[1]);
        const float t2 = static_cast<float>(s.times[2]);
        const float t3 = static_cast<float>(s.times[3]);
        float value;
        if (x > t3)
            value = l[3];
        else if (x > t2)
            value = l[2] + (l[3] - l[2]) * (x - t2) * s.inverseSpans[3];
        else if (x > t1)
            value = l[1] + (l[2] - l[1]) * (x - t1) * s.inverseSpans[2];
        else if (x > t0)
            value = l[1];
        else
            value = l[0] + (l[1] - l[0]) * x * s.inverseSpans[0];
        voice.levels[index] = value;
        // Tracking the held value lets a release start from wherever the attack had got to.
        voice.releaseLevels[index] = value;
    } else if (voice.state == KeyReleased) {
        const float from = voice.releaseLevels[index];
        if (x >= static_cast<float>(s.releaseTime) || s.releaseTime == 0)
            voice.levels[index] = 0.0f;
        else
            voice.levels[index] = from + (l[4] - from) * x * s.inverseSpans[4];
    }
    return voice.levels[index];
}

void buildEnvelopeTables(KeyVoice& voice, float sampleRate, int index, EnvelopeTable& table) {
    if (!hasEnvelope(voice, index)) return;
    const EnvelopeStage& s = voice.stages[index];
    const int8_t savedState = voice.state;
    const int32_t savedCounter = voice.sampleCounter;

    // State and counter are borrowed to drive the evaluator and put back at the end. An attack
    // ending at 60000 us gives 2646 entries at 44.1 kHz.
    voice.state = KeyHeld;
    const int32_t attackLength = tableLength(
        static_cast<double>(static_cast<float>(s.times[3]) * sampleRate) * 0.000001);
    fillTable(voice, index, table.attack, table.attackLength, attackLength);

    // The release table runs from a level of 1.0; the reader scales it.
    voice.releaseLevels[index] = 1.0f;
    // The 1.0 has to be set after the attack pass, because evaluating a held key overwrites
    // releaseLevels. The released branch only reads it.
    voice.state = KeyReleased;
    const int32_t releaseLength = tableLength(
        static_cast<double>(static_cast<float>(s.releaseTime) * sampleRate) * 0.000001);
    fillTable(voice, index, table.release, table.releaseLength, releaseLength);

    voice.state = savedState;
    voice.sampleCounter = savedCounter;
}

// A running mean over the last m entries, rounding the corners of the attack. It belongs once
// after each buildEnvelopeTables, since a second pass would smooth the smoothed values again.
void smoothAttack(EnvelopeTable& table, float sampleRate) {
    // An empty table has no first value to start the average from.
    const int32_t length = table.attackLength;
    if (length <= 0 || table.attack == nullptr) return;
    float* const attack = table.attack;

    // 2 ms in samples; at least one so the average is defined at any rate.
    int32_t m = 0;
    // At 44.1 kHz this is 88.2, so m becomes 88. A NaN fails the comparison and leaves m at 1,
    // which changes nothing.
    const float msSamples = sampleRate * 2.0f * 0.001f;
    if (msSamples >= 1.0f && std::isfinite(msSamples))
        m = msSamples < static_cast<float>(kMaxEnvelopeLength) ? static_cast<int32_t>(msSamples)
                                                               : kMaxEnvelopeLength;
    if (m < 1) m = 1;

    // In place: a ring keeps the m values last replaced. 2 ms at the highest
    // rate fits on the stack; only an absurd rate takes the heap.
    constexpr int32_t kStackRing = 2048;
    float stackRing[kStackRing];
    float* const ring = m <= kStackRing ? stackRing : new float[m];
    const float inverse = 1.0f / static_cast<float>(m);
    const float first = attack[0];
    // The sum starts as if m copies of the first value came before the table, so entry 0 keeps its
    // value.
    float r = static_cast<float>(m) * first;
    for (int32_t k = 0, slot = 0; k < length; ++k) {
        const float current = attack[k];
        // The value leaving the window is the original from m entries back, which attack no longer
        // holds. With m = 4, the entries 0, 1, 1, 1, 1 become 0, 0.25, 0.5, 0.75, 1. Ring slots
        // not yet written are never read, because first stands in for them.
        r = r - (k - m < 0 ? first : ring[slot]) + current;
        ring[slot] = current;
        if (++slot == m) slot = 0;
        attack[k] = r * inverse;
    }
    if (ring != stackRing) delete[] ring;
}

// The per-sample counterpart of evaluateEnvelope: the counter indexes the tables directly, and
// past the attack's end the last smoothed entry is held.
float readEnvelope(KeyVoice& voice, int index, const EnvelopeTable* tables) {
    if (!hasEnvelope(voice, index) || tables == nullptr) return 0.0f;
    const int32_t n = voice.sampleCounter;
    if (n < 0) {
        voice.levels[index] = 0.0f;
        return 0.0f;
    }
    const EnvelopeTable& t = tables[index];
    if (voice.state == KeyHeld) {
        float value;
        if (n < t.attackLength)
            value = t.attack[n];
        else if (t.attackLength > 0)
            value = t.attack[t.attackLength - 1];
        else
            value = voice.stages[index].levels[3];  // no attack table: straight to sustain
        voice.levels[index] = value;
        voice.releaseLevels[index] = value;
    } else if (voice.state == KeyReleased) {
        // Scaling makes the table's end level a fraction of the starting one: from 0.8 with a
        // final level of 0.5, the release heads for 0.4, then drops to zero when the table ends.
        voice.levels[index] = n < t.releaseLength ? t.release[n] * voice.releaseLevels[index] : 0.0f;
    }
    // An idle key changes nothing and returns its stored level, which initEnvelopeSet sets to
    // zero.
    return voice.levels[index];
}

// Clearing the pointers makes a repeated call harmless and has hasEnvelope turn the voice away
// until it is initialised again.
void freeEnvelopeSet(KeyVoice& voice) {
    delete[] voice.stages;
    delete[] voice.levels;
    delete[] voice.releaseLevels;
    voice.stages = nullptr;
    voice.levels = nullptr;
    voice.releaseLevels = nullptr;
    voice.envelopeCount = 0;
}

// Zero lengths make the next fillTable allocate, and until then readEnvelope gives held keys their
// sustain level and released keys zero.
void freeEnvelopeTable(EnvelopeTable& table) {
    delete[] table.attack;
    delete[] table.release;
    table.attack = nullptr;
    table.release = nullptr;
    table.attackLength = 0;
    table.releaseLength = 0;
}
