#include "effects/rotary/rotary.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double kSpeedOfSound = 343.0;  // m/s
constexpr double kHornRadius = 0.15;     // m
constexpr double kDrumRadius = 0.2;      // m
constexpr float kHornDepth = 0.45f;      // the horn's mouth is more directional
constexpr float kDrumDepth = 0.2f;
constexpr double kSmoothingSeconds = 0.02;
constexpr double kDriveRampSeconds = 0.01;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Kaiser-windowed sinc, 16 taps, each phase normalised to unit gain at DC.
void buildFractions(FractionTable& t) {
    constexpr double beta = 9.0;
    const double norm = besselI0(beta);
    constexpr int32_t half = kFractionTaps / 2;
    for (int32_t p = 0; p <= kFractionPhases; ++p) {
        const double f = static_cast<double>(p) / kFractionPhases;
        double c[kFractionTaps], sum = 0.0;
        for (int32_t k = 0; k < kFractionTaps; ++k) {
            // Tap k holds the sample (k - half) after the one at the whole delay.
            const double x = k - half + f;
            const double s = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double a = x / half;
            const double w = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - a * a))) / norm;
            c[k] = s * w;
            sum += c[k];
        }
        for (int32_t k = 0; k < kFractionTaps; ++k) t.taps[p][k] = static_cast<float>(c[k] / sum);
    }
    // A whole delay reads one sample exactly.
    for (int32_t k = 0; k < kFractionTaps; ++k) t.taps[0][k] = k == half ? 1.0f : 0.0f;
    for (int32_t p = 0; p < kFractionPhases; ++p)
        for (int32_t k = 0; k < kFractionTaps; ++k)
            t.steps[p][k] = t.taps[p + 1][k] - t.taps[p][k];
}

void sizeRing(DelayRing& r, int32_t least) {
    int32_t size = 64;
    while (size < least) size *= 2;
    r.samples.assign(static_cast<size_t>(2 * size), 0.0f);
    r.size = size;
    r.mask = size - 1;
    r.write = 0;
}

void clearRing(DelayRing& r) {
    std::fill(r.samples.begin(), r.samples.end(), 0.0f);
}

void writeRing(DelayRing& r, const float* in, int32_t count) {
    float* s = r.samples.data();
    int32_t w = r.write;
    for (int32_t i = 0; i < count; ++i) {
        s[w] = in[i];
        s[w + r.size] = in[i];
        w = (w + 1) & r.mask;
    }
    r.write = w;
}

inline float smoothToward(float value, float target, float k, float snap) {
    const float v = value + k * (target - value);
    return std::fabs(target - v) <= snap ? target : v;
}

// Sixteen-tap read of the delay `delay` samples behind the sample at ring
// index `now`.
inline float readSinc(const float* ring, int32_t mask, const FractionTable& t, int32_t now,
                      float delay) {
    const int32_t whole = static_cast<int32_t>(delay);
    const float phase = (delay - static_cast<float>(whole)) * static_cast<float>(kFractionPhases);
    int32_t p = static_cast<int32_t>(phase);
    if (p > kFractionPhases - 1) p = kFractionPhases - 1;
    const float fr = phase - static_cast<float>(p);
    const float* x = ring + ((now - whole - kFractionTaps / 2) & mask);
    const float* c = t.taps[p];
    const float* d = t.steps[p];
    const __m128 f = _mm_set1_ps(fr);
    __m128 acc = _mm_mul_ps(_mm_add_ps(_mm_load_ps(c), _mm_mul_ps(f, _mm_load_ps(d))),
                            _mm_loadu_ps(x));
    for (int32_t k = 4; k < kFractionTaps; k += 4) {
        const __m128 w = _mm_add_ps(_mm_load_ps(c + k), _mm_mul_ps(f, _mm_load_ps(d + k)));
        acc = _mm_add_ps(acc, _mm_mul_ps(w, _mm_loadu_ps(x + k)));
    }
    acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
    acc = _mm_add_ss(acc, _mm_shuffle_ps(acc, acc, 1));
    return _mm_cvtss_f32(acc);
}

// Four-point Lagrange read (enough for the bass band).
inline float readCubic(const float* ring, int32_t mask, int32_t now, float delay) {
    const int32_t whole = static_cast<int32_t>(delay);
    const float f = delay - static_cast<float>(whole);
    const float* x = ring + ((now - whole - 2) & mask);  // x[0] is two samples older
    const float fm1 = f - 1.0f, fm2 = f - 2.0f, fp1 = f + 1.0f;
    const float c3 = -f * fm1 * fm2 * (1.0f / 6.0f);
    const float c2 = fp1 * fm1 * fm2 * 0.5f;
    const float c1 = -fp1 * f * fm2 * 0.5f;
    const float c0 = fp1 * f * fm1 * (1.0f / 6.0f);
    return c0 * x[0] + c1 * x[1] + c2 * x[2] + c3 * x[3];
}

struct Microphones {
    float cosHalf, sinHalf;  // of half the angle between them
};

// The two microphones' reads of one rotor over a chunk. The rotor's angle
// starts at turn and advances evenly by advance revolutions.
template <bool kSinc>
void readRotor(Rotor& r, const FractionTable& table, int32_t parkedDelay, Microphones mics,
               double startTurn, double advance, int32_t count, float* left, float* right) {
    const double start = startTurn * kTwoPi;
    const double step = advance * kTwoPi / count;
    float c = static_cast<float>(std::cos(start)), s = static_cast<float>(std::sin(start));
    if (startTurn == 0.0) c = 1.0f, s = 0.0f;
    const float rc = static_cast<float>(std::cos(step)), rs = static_cast<float>(std::sin(step));
    const float k = r.radiusSamples, depth = r.depth, d0 = static_cast<float>(parkedDelay);
    const float ca = mics.cosHalf, sa = mics.sinHalf;
    const float* ring = r.ring.samples.data();
    const int32_t mask = r.ring.mask;
    const int32_t first = r.ring.write - count;
    for (int32_t i = 0; i < count; ++i) {
        // cos of the mouth's angle to each microphone, at +-half the angle.
        const float cl = c * ca + s * sa;
        const float cr = c * ca - s * sa;
        const float dl = d0 + k * (ca - cl);
        const float dr = d0 + k * (ca - cr);
        const float gl = 1.0f + depth * (cl - ca);
        const float gr = 1.0f + depth * (cr - ca);
        const int32_t now = first + i;
        if constexpr (kSinc) {
            left[i] = gl * readSinc(ring, mask, table, now, dl);
            right[i] = gr * readSinc(ring, mask, table, now, dr);
        } else {
            left[i] = gl * readCubic(ring, mask, now, dl);
            right[i] = gr * readCubic(ring, mask, now, dr);
        }
        const float nc = c * rc - s * rs;
        s = s * rc + c * rs;
        c = nc;
    }
}

void clearAudio(RotaryState& st) {
    clearCrossover(st.crossover);
    st.driveStage.previous = 0.0;
    clearRing(st.horn.ring);
    clearRing(st.drum.ring);
}

void startRotor(Rotor& r, double targetHz) {
    r.motion.turn = 0.0;
    r.motion.speed = targetHz;
    r.motion.parked = targetHz == 0.0;
    r.motion.landing = false;
}

}  // namespace

double hornTargetHz(const RotarySettings& s) {
    return s.speed == kSpeedStop ? 0.0 : s.speed == kSpeedFast ? s.hornFastHz : s.hornSlowHz;
}

double drumTargetHz(const RotarySettings& s) {
    return s.speed == kSpeedStop ? 0.0 : s.speed == kSpeedFast ? s.drumFastHz : s.drumSlowHz;
}

void prepareRotary(RotaryState& st, float sampleRate, const RotarySettings& s) {
    st.sampleRate = sampleRate;
    if (!st.fractions) {
        st.fractions = std::make_unique<FractionTable>();
        buildFractions(*st.fractions);
    }
    st.horn.radiusSamples = static_cast<float>(kHornRadius / kSpeedOfSound * sampleRate);
    st.drum.radiusSamples = static_cast<float>(kDrumRadius / kSpeedOfSound * sampleRate);
    st.horn.depth = kHornDepth;
    st.drum.depth = kDrumDepth;
    // Both bands rest at the same whole delay, deep enough that the nearest
    // read still has its taps behind the newest sample.
    const float largest = std::max(st.horn.radiusSamples, st.drum.radiusSamples);
    st.parkedDelay = static_cast<int32_t>(std::ceil(largest)) + kFractionTaps / 2 + 1;
    const int32_t span = st.parkedDelay + 2 * static_cast<int32_t>(std::ceil(largest)) +
                         kFractionTaps + kRotaryChunk;
    sizeRing(st.horn.ring, span);
    sizeRing(st.drum.ring, span);
    st.smoothing = static_cast<float>(1.0 - std::exp(-kRotaryChunk / (kSmoothingSeconds * sampleRate)));

    st.crossoverHz = s.crossoverHz;
    st.hornLevel = s.hornLevel;
    st.drumLevel = s.drumLevel;
    st.micAngleDeg = s.micAngleDeg;
    st.drive = s.drive;
    st.mix = s.mix;
    st.output = s.output;
    st.driveOn = s.drive > 0.0f;
    clearDrive(st.driveStage);
    st.driveStage.blend = st.driveOn ? 1.0f : 0.0f;
    designCrossover(st.crossover, st.crossoverHz, sampleRate);
    clearCrossover(st.crossover);
    startRotor(st.horn, hornTargetHz(s));
    startRotor(st.drum, drumTargetHz(s));
}

namespace {

void runChunk(RotaryState& st, const RotarySettings& s, const float* inL, const float* inR,
              float* outL, float* outR, int32_t n) {
    const float k = st.smoothing;
    // Settings move at chunk boundaries; levels ramp across the chunk.
    const float hornFrom = st.hornLevel, drumFrom = st.drumLevel;
    const float mixFrom = st.mix, outFrom = st.output;
    st.hornLevel = smoothToward(st.hornLevel, s.hornLevel, k, 1e-6f);
    st.drumLevel = smoothToward(st.drumLevel, s.drumLevel, k, 1e-6f);
    st.mix = smoothToward(st.mix, s.mix, k, 1e-6f);
    st.output = smoothToward(st.output, s.output, k, 1e-6f);
    st.micAngleDeg = smoothToward(st.micAngleDeg, s.micAngleDeg, k, 1e-4f);
    st.drive = smoothToward(st.drive, s.drive, k, 1e-6f);
    const float xo = smoothToward(st.crossoverHz, s.crossoverHz, k, 0.01f);
    if (xo != st.crossover.frequency) designCrossover(st.crossover, xo, st.sampleRate);
    st.crossoverHz = xo;

    for (int32_t i = 0; i < n; ++i)
        st.mono[i] = 0.5f * ((inL ? inL[i] : 0.0f) + (inR ? inR[i] : 0.0f));

    const float rampStep = static_cast<float>(1.0 / (kDriveRampSeconds * st.sampleRate));
    runDrive(st.driveStage, st.mono, n, st.drive, s.drive > 0.0f ? 1.0f : 0.0f, rampStep);
    runCrossover(st.crossover, st.mono, st.low, st.high, n);
    writeRing(st.horn.ring, st.high, n);
    writeRing(st.drum.ring, st.low, n);

    const double seconds = static_cast<double>(n) / st.sampleRate;
    const bool stop = s.speed == kSpeedStop;
    const double hornTurn = st.horn.motion.turn, drumTurn = st.drum.motion.turn;
    const double hornAdvance = moveRotor(st.horn.motion, hornTargetHz(s), stop, s.hornUpS,
                                         s.hornDownS, seconds);
    const double drumAdvance = moveRotor(st.drum.motion, drumTargetHz(s), stop, s.drumUpS,
                                         s.drumDownS, seconds);
    const double half = st.micAngleDeg * (std::numbers::pi / 360.0);
    const Microphones mics{static_cast<float>(std::cos(half)), static_cast<float>(std::sin(half))};
    readRotor<true>(st.horn, *st.fractions, st.parkedDelay, mics, hornTurn, hornAdvance, n,
                    st.hornL, st.hornR);
    readRotor<false>(st.drum, *st.fractions, st.parkedDelay, mics, drumTurn, drumAdvance, n,
                     st.drumL, st.drumR);

    if (mixFrom == 0.0f && st.mix == 0.0f) {
        // All dry: the input itself.
        if (inL) std::memmove(outL, inL, sizeof(float) * static_cast<size_t>(n));
        else std::memset(outL, 0, sizeof(float) * static_cast<size_t>(n));
        if (inR) std::memmove(outR, inR, sizeof(float) * static_cast<size_t>(n));
        else std::memset(outR, 0, sizeof(float) * static_cast<size_t>(n));
    } else {
        const float inv = 1.0f / static_cast<float>(n);
        const float hornStep = (st.hornLevel - hornFrom) * inv;
        const float drumStep = (st.drumLevel - drumFrom) * inv;
        const float mixStep = (st.mix - mixFrom) * inv;
        const float outStep = (st.output - outFrom) * inv;
        for (int32_t i = 0; i < n; ++i) {
            const float j = static_cast<float>(i + 1);
            const float hl = hornFrom + hornStep * j, dl = drumFrom + drumStep * j;
            const float m = mixFrom + mixStep * j, o = outFrom + outStep * j;
            const float wet = m * o, dry = 1.0f - m;
            const float l = inL ? inL[i] : 0.0f, r = inR ? inR[i] : 0.0f;
            outL[i] = dry * l + wet * (hl * st.hornL[i] + dl * st.drumL[i]);
            outR[i] = dry * r + wet * (hl * st.hornR[i] + dl * st.drumR[i]);
        }
    }

    // A non-finite sample (from the input) is forgotten at once.
    float check = 0.0f;
    for (int32_t i = 0; i < n; ++i) check += st.hornL[i] + st.drumL[i] + st.hornR[i] + st.drumR[i];
    if (!std::isfinite(check) || !std::isfinite(st.driveStage.previous)) clearAudio(st);
}

}  // namespace

void runRotary(RotaryState& st, const RotarySettings& s, const float* inL, const float* inR,
               float* outL, float* outR, int32_t count) {
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(kRotaryChunk, count - done);
        runChunk(st, s, inL ? inL + done : nullptr, inR ? inR + done : nullptr, outL + done,
                 outR + done, n);
        done += n;
    }
}
