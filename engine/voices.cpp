// The tonewheel generator: all wheels turn every sample; each sounding key
// connects nine of them to the sum through staggered contacts, each with its
// envelope, click and contact bounce. Runs on the audio thread: no
// allocation, and every table index is checked against its table.
//
// A span is rendered key by key: each sounding key, in ascending order,
// extends the running sums of all samples of the span, which performs for
// every sample exactly the operations of the sample-by-sample order (the
// samples do not depend on each other; only the percussion owner passes
// between keys, and it changes only in the span's first sample or after
// every key has fallen silent). A held key past its attack, click and
// bounce has constant factors and runs in vector lanes
// (engine/settled_keys.cpp); a key in its attack (contacts still closing,
// click or bounce still running) or in its release has its per-sample
// factors laid out in runs and runs in vector lanes too
// (engine/attack_keys.cpp), both with the literal path's results. Keys the
// lanes cannot take (absurd counters or contact spacing, missing envelopes)
// and single-sample spans of keys in their attack take the literal path
// one sample at a time.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/attack_keys.h"
#include "engine/engine.h"
#include "engine/settled_keys.h"

namespace {

constexpr int kPercussionSlot = 8;

// What a wheel without a buffer reads in a span.
const float kSilentWheel[kWheelPad] = {};

// The settings of one span, held to their table ranges; an unknown
// percussion setting plays as "OFF".
struct VoiceSettings {
    int curve;
    int percussion;
    const float* click;
    int32_t clickLength;
    const float* bounce;
    int32_t bounceLength;
};

VoiceSettings voiceSettings(const DspState& dsp) {
    VoiceSettings v;
    v.curve = dsp.velocityCurve < 0 ? 0 : (dsp.velocityCurve > 2 ? 2 : dsp.velocityCurve);
    v.percussion = (dsp.percussion == 1 || dsp.percussion == 2) ? dsp.percussion : 0;
    v.click = dsp.click;
    v.clickLength = v.click != nullptr ? dsp.clickLength : 0;
    v.bounce = dsp.contactBounce;
    v.bounceLength = v.bounce != nullptr ? dsp.bounceLength : 0;
    return v;
}

bool hasSamples(const Tonewheel& wheel) { return wheel.samples != nullptr && wheel.length > 0; }

// Wheel w's sample at sample i of the span; start holds each wheel's
// position for sample 0.
float wheelSampleAt(const DspState& dsp, const int32_t* start, int w, int32_t i) {
    if (w < 0 || w >= kWheelCount) return 0.0f;
    const Tonewheel& wheel = dsp.wheels[w];
    // A wheel without a buffer (before the first preparation) is silent.
    if (!hasSamples(wheel)) return 0.0f;
    int32_t p = start[w] + i;
    if (p >= wheel.length) p %= wheel.length;
    return wheel.samples[p];
}

float wheelLevel(const DspState& dsp, int w) {
    return (w >= 0 && w < kWheelCount) ? dsp.wheels[w].level : 0.0f;
}

// Counter arithmetic wraps instead of overflowing on absurd stagger values.
int32_t subtract(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Contacts close o samples apart, faster the harder the key is struck.
// A note-on stores the low byte of its data, which may read as negative;
// seven bits keep the curve index inside its row.
int32_t contactSpacing(const DspState& dsp, int velocity) {
    const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(127 - velocity) *
                                                 static_cast<uint32_t>(dsp.onOffsetSamples));
    return static_cast<int32_t>(static_cast<float>(product) * 0.007874016f + 1.0f);
}

// One sample of one sounding key, added into the running sum.
void renderKeySample(DspState& dsp, const VoiceSettings& v, int k, const int32_t* start, int32_t i,
                     float& sum) {
    KeyVoice& key = dsp.keys[k];
    const int32_t c = key.sampleCounter;

    sum = sum * 0.9f;

    const int velocity = key.velocity & 0x7F;
    const int32_t o = contactSpacing(dsp, velocity);
    const float velocityGain = dsp.velocityCurves[v.curve][velocity];

    for (int d = kDrawbarCount - 1; d >= 0; --d) {
        const bool percussionSlot = d == kPercussionSlot && v.percussion != 0;
        int w;
        float e;
        if (percussionSlot) {
            w = dsp.percussionWheels[k][v.percussion - 1];
            if (key.releaseLevels != nullptr)
                key.releaseLevels[1] = dsp.drawbarEnvelopeValues[k][8];
            // Single trigger: the first key to reach it keeps it until silence.
            if (dsp.percussionOwner == k || dsp.percussionOwner < 0) {
                e = readEnvelope(key, 1, dsp.envelopeTables);
                dsp.percussionOwner = static_cast<int8_t>(k);
            } else {
                e = 0.0f;
            }
        } else {
            w = dsp.wheels[k].keyWheels[d];
            if (key.releaseLevels != nullptr)
                key.releaseLevels[0] = dsp.drawbarEnvelopeValues[k][d];
            e = readEnvelope(key, 0, dsp.envelopeTables);
        }

        const int32_t n = key.sampleCounter;
        float f = 0.0f;
        float g = 1.0f;
        if (n >= 0) {
            if (n < v.clickLength) {
                const float s = d == kPercussionSlot ? 1.0f : 0.1f;
                const float r = key.state == KeyHeld ? 1.0f : 0.3f;
                f = v.click[n] * dsp.clickLevel * s * r;
                if (!percussionSlot) g = 1.0f + f;
            }
            if (key.state == KeyHeld && !percussionSlot && n < v.bounceLength) g = g * v.bounce[n];
        }

        if (key.state == KeyHeld) {
            dsp.drawbarEnvelopeValues[k][d] = e;
            key.sampleCounter = subtract(key.sampleCounter, o);
        } else if (key.state == KeyReleased && d == 0 && e == 0.0f) {
            key.state = KeyIdle;  // the 16' release has ended; this sample still counts
        }

        if (percussionSlot) e = e * 2.0f;

        sum = sum +
              wheelSampleAt(dsp, start, w, i) * dsp.drawbars[d].effective * (e * velocityGain) *
                  wheelLevel(dsp, w) * g +
              f;
    }

    // The stagger does not accumulate across samples.
    key.sampleCounter = c < INT32_MAX ? c + 1 : c;
}

bool hasEnvelope(const KeyVoice& key, int index) {
    return index < key.envelopeCount && key.stages != nullptr && key.levels != nullptr &&
           key.releaseLevels != nullptr;
}

// What readEnvelope gives a held key once its counter is past the attack table.
float heldValue(const KeyVoice& key, int index, const EnvelopeTable& t) {
    if (t.attackLength > 0) return t.attack[t.attackLength - 1];
    return key.stages[index].levels[3];
}

bool isFinite(float x) { return std::isfinite(x); }

static_assert(kCachedKeys == kKeyCount && kCachedWheels == kWheelCount,
              "the voice cache covers every key");

// What the settled path needs of one span, prepared once for all keys.
struct Span {
    VoiceSettings v;
    int32_t start[kWheelCount];  // each wheel's position for sample 0
    // Where each wheel's samples start, or null for a wheel that adds
    // nothing (no buffer, or level 0: its terms are exactly 0).
    const float* from[kWheelCount];
    bool usable;                         // every drawbar and wheel level is a number
    int8_t drawbarSlots[kDrawbarCount];  // drawbar slots with a level, 8 (or 7) down to 0
    int drawbarSlotCount;
    int32_t drawbarEnd;     // a drawbar slot counter from here on is past attack, click and bounce
    int32_t percussionEnd;  // the same for the percussion owner's percussion slot
};

// The settings every cached key depends on; a change empties the cache.
void checkSnapshot(const DspState& dsp, const VoiceSettings& v, VoiceCache& cache) {
    VoiceSnapshot now{};
    for (int w = 0; w < kWheelCount; ++w) {
        now.samples[w] = dsp.wheels[w].samples;
        now.length[w] = dsp.wheels[w].length;
        now.level[w] = dsp.wheels[w].level;
        std::memcpy(now.keyWheels[w], dsp.wheels[w].keyWheels, sizeof now.keyWheels[w]);
    }
    for (int d = 0; d < kDrawbarCount; ++d) now.drawbars[d] = dsp.drawbars[d].effective;
    for (int e = 0; e < 2; ++e) {
        const EnvelopeTable& t = dsp.envelopeTables[e];
        now.attackLengths[e] = t.attackLength;
        now.heldValues[e] = t.attackLength > 0 ? t.attack[t.attackLength - 1] : 0.0f;
    }
    now.percussion = v.percussion;
    now.curve = v.curve;
    now.onOffsetSamples = dsp.onOffsetSamples;
    now.clickLength = v.clickLength;
    now.bounceLength = v.bounceLength;
    std::memcpy(now.percussionWheels, dsp.percussionWheels, sizeof now.percussionWheels);
    if (cache.epoch != 0 && std::memcmp(&now, &cache.snapshot, sizeof now) == 0) return;
    std::memcpy(&cache.snapshot, &now, sizeof now);
    if (++cache.epoch == 0) {
        // After four billion changes: start over rather than meet old entries.
        for (CachedKey& key : cache.keys) key.epoch = 0;
        cache.epoch = 1;
    }
}

void prepareSpan(DspState& dsp, const VoiceSettings& v, Span& s) {
    s.v = v;
    s.usable = true;
    for (int w = 0; w < kWheelCount; ++w) {
        const Tonewheel& wheel = dsp.wheels[w];
        int32_t p = wheel.position + 1;
        if (p >= wheel.length || p < 0) p = 0;  // also wraps after a buffer shrank
        s.start[w] = p;
        s.from[w] = hasSamples(wheel) && wheel.level != 0.0f ? wheel.samples + p : nullptr;
        if (!isFinite(wheel.level)) s.usable = false;
    }
    s.drawbarSlotCount = 0;
    for (int d = kDrawbarCount - 1; d >= 0; --d) {
        const float level = dsp.drawbars[d].effective;
        if (!isFinite(level)) s.usable = false;
        if (level != 0.0f && !(d == kPercussionSlot && v.percussion != 0))
            s.drawbarSlots[s.drawbarSlotCount++] = static_cast<int8_t>(d);
    }
    s.drawbarEnd = std::max({dsp.envelopeTables[0].attackLength, v.clickLength, v.bounceLength});
    s.percussionEnd = std::max(dsp.envelopeTables[1].attackLength, v.clickLength);
    checkSnapshot(dsp, v, dsp.voiceCache);
}

// A held key whose slots all read the held envelope value, with no click and
// no bounce, for the whole span: every slot counter is past its tables
// and stays clear of overflow. Only the percussion owner reads the
// percussion envelope; the other keys' percussion slots only click.
bool isSettled(const DspState& dsp, const Span& s, int k, int32_t count) {
    const KeyVoice& key = dsp.keys[k];
    if (key.state != KeyHeld || !hasEnvelope(key, 0)) return false;
    if (s.v.percussion != 0 && !hasEnvelope(key, 1)) return false;
    const int32_t c = key.sampleCounter;
    if (c > INT32_MAX - count) return false;
    const int32_t o = contactSpacing(dsp, key.velocity & 0x7F);
    int32_t percussionEnd = s.drawbarEnd;
    if (s.v.percussion != 0)
        percussionEnd = dsp.percussionOwner == k ? s.percussionEnd : s.v.clickLength;
    if (c < percussionEnd) return false;
    if (o >= 0 && o <= (INT32_MAX / 8)) {
        // The 16' slot lags furthest behind.
        return static_cast<int64_t>(c) - 8 * static_cast<int64_t>(o) >= s.drawbarEnd;
    }
    int32_t n = c;
    for (int d = kDrawbarCount - 1; d >= 0; --d) {
        const int32_t end = (d == kPercussionSlot) ? percussionEnd : s.drawbarEnd;
        if (n < end || n > INT32_MAX - count) return false;
        n = subtract(n, o);
    }
    return true;
}

// A settled key's terms in slot order 8 down to 0. Terms that are exactly
// zero (a drawbar, envelope or wheel level at 0, a silent or missing wheel)
// leave the sum as it is and are dropped. False when a factor is not a
// number, which only the literal path reproduces.
bool settledTerms(const DspState& dsp, const Span& s, int k, float velocityGain,
                  SettledTerms& terms) {
    if (!s.usable) return false;
    const KeyVoice& key = dsp.keys[k];
    int n = 0;
    if (s.v.percussion != 0) {
        const float e =
            dsp.percussionOwner == k ? heldValue(key, 1, dsp.envelopeTables[1]) * 2.0f : 0.0f;
        const float envelope = e * velocityGain;
        if (!isFinite(envelope)) return false;
        const int w = dsp.percussionWheels[k][s.v.percussion - 1];
        const float drawbar = dsp.drawbars[kPercussionSlot].effective;
        if (envelope != 0.0f && drawbar != 0.0f && w >= 0 && w < kWheelCount &&
            s.from[w] != nullptr) {
            terms.wheel[0] = static_cast<int8_t>(w);
            terms.drawbar[0] = drawbar;
            terms.envelope[0] = envelope;
            terms.level[0] = dsp.wheels[w].level;
            n = 1;
        }
    }
    const float envelope = heldValue(key, 0, dsp.envelopeTables[0]) * velocityGain;
    if (!isFinite(envelope)) return false;
    if (envelope != 0.0f) {
        const int8_t* const keyWheels = dsp.wheels[k].keyWheels;
        for (int j = 0; j < s.drawbarSlotCount; ++j) {
            const int d = s.drawbarSlots[j];
            const int w = keyWheels[d];
            // A wheel number outside the table reads as 0 at level 0.
            if (w < 0 || w >= kWheelCount || s.from[w] == nullptr) continue;
            terms.wheel[n] = static_cast<int8_t>(w);
            terms.drawbar[n] = dsp.drawbars[d].effective;
            terms.envelope[n] = envelope;
            terms.level[n] = dsp.wheels[w].level;
            ++n;
        }
    }
    terms.slotCount = n;
    return true;
}

// Leaves a settled key exactly as count samples of the literal path would:
// counter, envelope values, release levels.
void advanceSettledKey(DspState& dsp, const VoiceSettings& v, int k, int32_t count) {
    KeyVoice& key = dsp.keys[k];
    const float held = heldValue(key, 0, dsp.envelopeTables[0]);
    float* const values = dsp.drawbarEnvelopeValues[k];
    for (int d = 0; d < kPercussionSlot; ++d) values[d] = held;
    if (v.percussion != 0) {
        const bool owner = dsp.percussionOwner == k;
        const float before = values[kPercussionSlot];
        const float e = owner ? heldValue(key, 1, dsp.envelopeTables[1]) : 0.0f;
        values[kPercussionSlot] = e;
        // Each sample sets the release level from the slot's previous value;
        // the owner's read then replaces it with its own.
        key.releaseLevels[1] = (owner || count >= 2) ? e : before;
        if (owner) key.levels[1] = e;
    } else {
        values[kPercussionSlot] = held;
    }
    key.levels[0] = held;
    key.releaseLevels[0] = held;
    key.sampleCounter = key.sampleCounter + count;
}

// The key's terms when it is settled for this span: from the cache when
// the key has only moved on since the cache entry was made (same snapshot,
// velocity and ownership, its counter where the entry left it; `cached` is
// then set), otherwise worked out and cached. Null for a key that is not
// settled.
const SettledTerms* settledKey(DspState& dsp, const Span& s, int k, int32_t count,
                               bool& cached) {
    cached = false;
    VoiceCache& cache = dsp.voiceCache;
    CachedKey& entry = cache.keys[k];
    const KeyVoice& key = dsp.keys[k];
    const float velocityGain = dsp.velocityCurves[s.v.curve][key.velocity & 0x7F];
    const int8_t owner = dsp.percussionOwner == k ? 1 : 0;
    // velocityGain compared bit for bit: the curve tables could change unseen.
    uint32_t gainBits, cachedBits;
    std::memcpy(&gainBits, &velocityGain, sizeof gainBits);
    std::memcpy(&cachedBits, &entry.velocityGain, sizeof cachedBits);
    if (entry.epoch == cache.epoch && key.state == KeyHeld &&
        entry.nextCounter == key.sampleCounter && entry.velocity == key.velocity &&
        entry.owner == owner && gainBits == cachedBits && key.sampleCounter <= INT32_MAX - count &&
        hasEnvelope(key, 0) && (s.v.percussion == 0 || hasEnvelope(key, 1)) &&
        dsp.envelopeTables[0].attackLength > 0 && dsp.envelopeTables[1].attackLength > 0) {
        cached = true;
        return &entry.terms;
    }
    entry.epoch = 0;
    if (!isSettled(dsp, s, k, count) || !settledTerms(dsp, s, k, velocityGain, entry.terms))
        return nullptr;
    // Kept only for the usual contact spacing, where the counter alone
    // tells how far every slot has come.
    const int32_t o = contactSpacing(dsp, key.velocity & 0x7F);
    if (o < 0 || o > INT32_MAX / 8) return &entry.terms;
    entry.epoch = cache.epoch;
    entry.velocity = key.velocity;
    entry.owner = owner;
    entry.velocityGain = velocityGain;
    return &entry.terms;
}

// A held key that is not settled can run its span in vector lanes when
// both its envelopes are there, the percussion owner is known and every
// slot counter c + i - (8 - d) * o stays clear of wrapping and saturation.
// At least two samples: the release levels it leaves then come from this
// span alone.
bool takesAttackPath(const DspState& dsp, const VoiceSettings& v, int k, int32_t count) {
    const KeyVoice& key = dsp.keys[k];
    if (key.state != KeyHeld || count < 2 || !hasEnvelope(key, 0)) return false;
    if (v.percussion != 0 && (!hasEnvelope(key, 1) || dsp.percussionOwner < 0)) return false;
    const int32_t c = key.sampleCounter;
    if (c < 0 || c > INT32_MAX - count) return false;
    const int32_t o = contactSpacing(dsp, key.velocity & 0x7F);
    return o >= 0 && o <= INT32_MAX / 8;
}

// What readEnvelope gives a held key whose slot counter is n.
float heldEnvelopeAt(const KeyVoice& key, int index, const EnvelopeTable& t, int64_t n) {
    if (n < 0) return 0.0f;
    if (n < t.attackLength) return t.attack[n];
    return heldValue(key, index, t);
}

// Where wheel w's samples start in the span; zeros for a wheel without a
// buffer or a number outside the table.
const float* wheelReads(const DspState& dsp, const Span& s, int w) {
    if (w < 0 || !hasSamples(dsp.wheels[w])) return kSilentWheel;
    return dsp.wheels[w].samples + s.start[w];
}

int32_t within(int64_t x, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(x < lo ? lo : (x > hi ? hi : x));
}

// The factor of a term without click or bounce.
constexpr std::array<float, kAttackSlice> kOnes = [] {
    std::array<float, kAttackSlice> ones{};
    ones.fill(1.0f);
    return ones;
}();
static_assert(kAttackSlice <= kWheelPad, "a run of silence covers a slice");

// Where slot j of key k reads from, for samples from a on: its wheel (the
// percussion's wheel on the 1' slot while percussion is on), drawbar level
// and wheel level; true for the percussion slot.
bool layOutSlotSource(const DspState& dsp, const Span& s, int k, int j, int32_t a,
                      AttackTerms& t) {
    const VoiceSettings& v = s.v;
    const int d = kDrawbarCount - 1 - j;
    const bool percussionSlot = d == kPercussionSlot && v.percussion != 0;
    const int w =
        percussionSlot ? dsp.percussionWheels[k][v.percussion - 1] : dsp.wheels[k].keyWheels[d];
    const bool known = w >= 0 && w < kWheelCount;
    t.wheel[j] = wheelReads(dsp, s, known ? w : -1) + a;
    t.drawbar[j] = dsp.drawbars[d].effective;
    t.level[j] = known ? dsp.wheels[w].level : 0.0f;
    return percussionSlot;
}

// Lays out samples a..a+m-1 of a held key's span; c is its counter in
// sample 0. Each slot's counter rises by one per sample, so the samples
// where it is below 0, inside the attack table, click or bounce, or past
// them, are runs one after the other.
void layOutAttack(const DspState& dsp, const Span& s, int k, int32_t c, int32_t o, int32_t a,
                  int32_t m, AttackTerms& t) {
    const VoiceSettings& v = s.v;
    const KeyVoice& key = dsp.keys[k];
    for (int j = 0; j < kAttackSlots; ++j) {
        const int d = kDrawbarCount - 1 - j;
        const bool percussionSlot = layOutSlotSource(dsp, s, k, j, a, t);
        // The slot's counter in the slice's first sample.
        const int64_t b = static_cast<int64_t>(c) + a - static_cast<int64_t>(j) * o;
        const int32_t i0 = within(-b, 0, m);  // before it the contact is still open: 0

        // Only the percussion owner reads the percussion envelope.
        const int index = percussionSlot ? 1 : 0;
        const EnvelopeTable& table = dsp.envelopeTables[index];
        const bool reads = !percussionSlot || dsp.percussionOwner == k;
        const int32_t i1 = reads ? within(table.attackLength - b, i0, m) : m;
        if (!reads || i0 == m) {
            t.envelope[j] = kSilentWheel;
        } else if (i0 == 0 && i1 == m && !percussionSlot) {
            t.envelope[j] = table.attack + b;
        } else {
            float* const e = t.envelopes[j];
            t.envelope[j] = e;
            std::fill(e, e + i0, 0.0f);
            const float held = heldValue(key, index, table);
            const float* const from = i1 > i0 ? table.attack + (b + i0) : nullptr;
            if (percussionSlot) {
                for (int32_t i = i0; i < i1; ++i) e[i] = from[i - i0] * 2.0f;
                std::fill(e + i1, e + m, held * 2.0f);
            } else {
                for (int32_t i = i0; i < i1; ++i) e[i] = from[i - i0];
                std::fill(e + i1, e + m, held);
            }
        }

        // Click on every slot, bounce on the drawbar slots; a held key's click in full.
        const int32_t ic = within(v.clickLength - b, i0, m);
        const int32_t ib = percussionSlot ? i0 : within(v.bounceLength - b, i0, m);
        if (ic == i0 && ib == i0) {
            t.gain[j] = kOnes.data();
            t.click[j] = kSilentWheel;
            continue;
        }
        if (ic == 0 && ib == m) {
            // Bounce alone, all through the slice: 1 times bounce is the bounce.
            t.gain[j] = v.bounce + b;
            t.click[j] = kSilentWheel;
            continue;
        }
        float* const f = t.clicks[j];
        float* const g = t.gains[j];
        t.click[j] = f;
        t.gain[j] = g;
        std::fill(f, f + m, 0.0f);
        std::fill(g, g + m, 1.0f);
        const float share = d == kPercussionSlot ? 1.0f : 0.1f;
        for (int32_t i = i0; i < ic; ++i) f[i] = ((v.click[b + i] * dsp.clickLevel) * share) * 1.0f;
        if (!percussionSlot) {
            for (int32_t i = i0; i < ic; ++i) g[i] = 1.0f + f[i];
            for (int32_t i = i0; i < ib; ++i) g[i] = g[i] * v.bounce[b + i];
        }
    }
}

void renderAttack(DspState& dsp, const Span& s, int k, float* out, int32_t count) {
    KeyVoice& key = dsp.keys[k];
    const int32_t c = key.sampleCounter;
    const int velocity = key.velocity & 0x7F;
    const int32_t o = contactSpacing(dsp, velocity);
    AttackTerms& t = dsp.attackTerms;
    t.velocityGain = dsp.velocityCurves[s.v.curve][velocity];
    for (int32_t a = 0; a < count; a += kAttackSlice) {
        const int32_t m = std::min(kAttackSlice, count - a);
        layOutAttack(dsp, s, k, c, o, a, m, t);
        addAttackKey(t, out + a, m);
    }

    // The state the last sample leaves: each slot's envelope value; the
    // levels from the last reads, which give 0 while a contact is open, as
    // the sample before then left the release levels too.
    const int64_t last = static_cast<int64_t>(c) + count - 1;
    const bool percussion = s.v.percussion != 0;
    const bool owner = dsp.percussionOwner == k;
    for (int j = 0; j < kAttackSlots; ++j) {
        const int d = kDrawbarCount - 1 - j;
        const int64_t n = last - static_cast<int64_t>(j) * o;
        float e;
        if (d == kPercussionSlot && percussion)
            e = owner ? heldEnvelopeAt(key, 1, dsp.envelopeTables[1], n) : 0.0f;
        else
            e = heldEnvelopeAt(key, 0, dsp.envelopeTables[0], n);
        dsp.drawbarEnvelopeValues[k][d] = e;
    }
    key.levels[0] = key.releaseLevels[0] = dsp.drawbarEnvelopeValues[k][0];
    if (percussion) {
        // A key that does not own the percussion never reads its envelope.
        key.releaseLevels[1] = dsp.drawbarEnvelopeValues[k][kPercussionSlot];
        if (owner) key.levels[1] = key.releaseLevels[1];
    }
    key.sampleCounter = c + count;
}

// A released key runs in vector lanes under the same conditions as one in
// its attack. Released, all its slots read one counter and their envelope
// values from where the release began.
bool takesReleasePath(const DspState& dsp, const VoiceSettings& v, int k, int32_t count) {
    const KeyVoice& key = dsp.keys[k];
    if (key.state != KeyReleased || !hasEnvelope(key, 0)) return false;
    if (v.percussion != 0 && (!hasEnvelope(key, 1) || dsp.percussionOwner < 0)) return false;
    const int32_t c = key.sampleCounter;
    return c >= 0 && c <= INT32_MAX - count;
}

// What readEnvelope gives a released key at counter n (at least 0) from level `from`.
float releasedEnvelopeAt(const EnvelopeTable& t, int64_t n, float from) {
    return n < t.releaseLength ? t.release[n] * from : 0.0f;
}

// Lays out samples a..a+m-1 of a released key's span, c its counter in sample 0.
void layOutRelease(const DspState& dsp, const Span& s, int k, int32_t c, int32_t a, int32_t m,
                   AttackTerms& t) {
    const VoiceSettings& v = s.v;
    const int64_t n = static_cast<int64_t>(c) + a;
    const int32_t ic = within(v.clickLength - n, 0, m);
    for (int j = 0; j < kAttackSlots; ++j) {
        const int d = kDrawbarCount - 1 - j;
        const bool percussionSlot = layOutSlotSource(dsp, s, k, j, a, t);

        const EnvelopeTable& table = dsp.envelopeTables[percussionSlot ? 1 : 0];
        const bool reads = !percussionSlot || dsp.percussionOwner == k;
        const int32_t ir = reads ? within(table.releaseLength - n, 0, m) : 0;
        if (ir == 0) {
            t.envelope[j] = kSilentWheel;
        } else {
            float* const e = t.envelopes[j];
            t.envelope[j] = e;
            const float* const from = table.release + n;
            const float level = dsp.drawbarEnvelopeValues[k][d];
            if (percussionSlot)
                for (int32_t i = 0; i < ir; ++i) e[i] = (from[i] * level) * 2.0f;
            else
                for (int32_t i = 0; i < ir; ++i) e[i] = from[i] * level;
            std::fill(e + ir, e + m, 0.0f);
        }

        // A released key's click at three tenths, and no bounce.
        if (ic == 0) {
            t.gain[j] = kOnes.data();
            t.click[j] = kSilentWheel;
            continue;
        }
        float* const f = t.clicks[j];
        float* const g = t.gains[j];
        t.click[j] = f;
        t.gain[j] = g;
        const float share = d == kPercussionSlot ? 1.0f : 0.1f;
        for (int32_t i = 0; i < ic; ++i) f[i] = ((v.click[n + i] * dsp.clickLevel) * share) * 0.3f;
        std::fill(f + ic, f + m, 0.0f);
        if (percussionSlot)
            std::fill(g, g + m, 1.0f);
        else
            for (int32_t i = 0; i < m; ++i) g[i] = i < ic ? 1.0f + f[i] : 1.0f;
    }
}

// Renders a released key until its 16' release reads 0, which falls silent
// after that sample; true when it sounded in the span's last sample.
bool renderRelease(DspState& dsp, const Span& s, int k, float* out, int32_t count) {
    KeyVoice& key = dsp.keys[k];
    const int32_t c = key.sampleCounter;
    const EnvelopeTable& table = dsp.envelopeTables[0];
    const float from = dsp.drawbarEnvelopeValues[k][0];
    int32_t sounding = count;
    for (int32_t i = 0; i < count; ++i) {
        if (releasedEnvelopeAt(table, static_cast<int64_t>(c) + i, from) == 0.0f) {
            sounding = i + 1;
            break;
        }
    }

    AttackTerms& t = dsp.attackTerms;
    t.velocityGain = dsp.velocityCurves[s.v.curve][key.velocity & 0x7F];
    for (int32_t a = 0; a < sounding; a += kAttackSlice) {
        const int32_t m = std::min(kAttackSlice, sounding - a);
        layOutRelease(dsp, s, k, c, a, m, t);
        addAttackKey(t, out + a, m);
    }

    // Every read sets the release level from the slot's value first.
    const int64_t last = static_cast<int64_t>(c) + sounding - 1;
    key.levels[0] = releasedEnvelopeAt(table, last, from);
    key.releaseLevels[0] = from;
    if (s.v.percussion != 0) {
        const float level = dsp.drawbarEnvelopeValues[k][kPercussionSlot];
        key.releaseLevels[1] = level;
        if (dsp.percussionOwner == k)
            key.levels[1] = releasedEnvelopeAt(dsp.envelopeTables[1], last, level);
    }
    key.sampleCounter = c + sounding;
    if (sounding < count || releasedEnvelopeAt(table, last, from) == 0.0f) key.state = KeyIdle;
    return sounding == count;
}

// One span of at most kWheelPad samples.
void renderSpan(DspState& dsp, const VoiceSettings& v, float* out, int32_t count) {
    Span s;
    prepareSpan(dsp, v, s);

    std::fill(out, out + count, 0.0f);
    bool soundsAtEnd = false;
    bool first = true;
    for (int k = 0; k < kKeyCount; ++k) {
        KeyVoice& key = dsp.keys[k];
        if (key.state == KeyIdle) continue;
        // The lowest sounding key reaches its percussion slot first in sample 0.
        if (first && v.percussion != 0 && dsp.percussionOwner < 0)
            dsp.percussionOwner = static_cast<int8_t>(k);
        first = false;

        bool cached;
        if (const SettledTerms* terms = settledKey(dsp, s, k, count, cached)) {
            addSettledKey(*terms, s.from, out, count);
            // A key met in the cache was left by the last span with the
            // envelope values and release levels this one would set again:
            // only its counter moves. Not key 0, whose levels the envelope
            // table builder uses as scratch at every preparation.
            if (cached && k != 0)
                key.sampleCounter += count;
            else
                advanceSettledKey(dsp, v, k, count);
            dsp.voiceCache.keys[k].nextCounter = key.sampleCounter;
            soundsAtEnd = true;
            continue;
        }
        if (takesAttackPath(dsp, v, k, count)) {
            renderAttack(dsp, s, k, out, count);
            soundsAtEnd = true;
            continue;
        }
        if (takesReleasePath(dsp, v, k, count)) {
            if (renderRelease(dsp, s, k, out, count)) soundsAtEnd = true;
            continue;
        }
        int32_t i = 0;
        for (; i < count && key.state != KeyIdle; ++i)
            renderKeySample(dsp, v, k, s.start, i, out[i]);
        // A key that fell silent in the last sample still sounded in it.
        if (i == count) soundsAtEnd = true;
    }
    if (!soundsAtEnd) dsp.percussionOwner = -1;

    for (int w = 0; w < kWheelCount; ++w) {
        Tonewheel& wheel = dsp.wheels[w];
        if (wheel.length <= 0) {
            wheel.position = 0;
            continue;
        }
        int32_t p = s.start[w] + count - 1;
        if (p >= wheel.length) p %= wheel.length;
        wheel.position = p;
    }
}

}  // namespace

void renderVoiceBlock(DspState& dsp, float* out, int32_t count) {
    const VoiceSettings v = voiceSettings(dsp);
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(count - done, kWheelPad);
        renderSpan(dsp, v, out + done, n);
        done += n;
    }
}

bool advanceSilentVoices(DspState& dsp, int32_t count) {
    for (const KeyVoice& key : dsp.keys)
        if (key.state != KeyIdle) return false;
    if (count <= 0) return true;
    for (Tonewheel& wheel : dsp.wheels) {
        if (wheel.length <= 0) {
            wheel.position = 0;
            continue;
        }
        int32_t p = wheel.position + 1;
        if (p >= wheel.length || p < 0) p = 0;  // also wraps after a buffer shrank
        int64_t q = static_cast<int64_t>(p) + count - 1;
        if (q >= wheel.length)
            q = q - wheel.length < wheel.length ? q - wheel.length : q % wheel.length;
        wheel.position = static_cast<int32_t>(q);
    }
    dsp.percussionOwner = -1;
    return true;
}
