/*
 * Turns a stereo input into the sound of two rotating sources, working in chunks of at most 32
 * frames. Within a chunk the settings move first, then the mono sum passes through the drive and
 * the crossover into two delay rings, high band to the horn and low band to the drum. The rotors
 * then advance, placeRotor turns their angles into delays and gains, and the ring readers fetch
 * the moving taps for the final mix. RotaryState carries filters, rings, angles and smoothed
 * settings from chunk to chunk, so prepareRotary has to run before runRotary.
 */
#include "effects/rotary/rotary.h"

#include "effects/simd.h"

#include <immintrin.h>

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
constexpr double kCrossoverSmoothingSeconds = 0.1;  // slower: each step redesigns the filters
constexpr double kDriveRampSeconds = 0.03;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Sums the power series of the Bessel function I0, whose terms are ((x/2)^k / k!)^2, getting each
// from the last by one ratio. For the largest argument used here, 9, that ratio is 20.25 / k^2, so
// the terms shrink from k = 5 on and are negligible well before k = 50.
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
    // One row more than there are phases: row kFractionPhases stands for a fraction of 1, the next
    // older sample, and gives the last step row something to lead to.
    for (int32_t p = 0; p <= kFractionPhases; ++p) {
        const double f = static_cast<double>(p) / kFractionPhases;
        double c[kFractionTaps], sum = 0.0;
        for (int32_t k = 0; k < kFractionTaps; ++k) {
            // Tap k holds the sample (k - half) after the one at the whole delay.
            const double x = k - half + f;
            // The distance from the wanted point to tap k is x samples. At f = 0.5, taps 7 and 8
            // lie at -0.5 and +0.5 and get equal weights. The limit 1 stands in for 0 / 0 at x =
            // 0.
            const double s = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double a = x / half;
            // The window falls from 1 at the centre to 1 / norm, about 0.0009, at x = +-8. The max
            // keeps rounding from putting a negative number under the root.
            const double w = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - a * a))) / norm;
            c[k] = s * w;
            sum += c[k];
        }
        // Dividing by the sum keeps a steady signal's level the same at each fraction; otherwise
        // it would ripple as the delay sweeps through the phases. Two rows that each sum to 1 also
        // blend to a sum of 1.
        for (int32_t k = 0; k < kFractionTaps; ++k) t.taps[p][k] = static_cast<float>(c[k] / sum);
    }
    // A whole delay reads one sample exactly.
    for (int32_t k = 0; k < kFractionTaps; ++k) t.taps[0][k] = k == half ? 1.0f : 0.0f;
    // Taken after row 0 has been made exact, so that step 0 leads from the exact row to row 1.
    for (int32_t p = 0; p < kFractionPhases; ++p)
        for (int32_t k = 0; k < kFractionTaps; ++k)
            t.steps[p][k] = t.taps[p + 1][k] - t.taps[p][k];
}

// Rounds up to a power of two, so that index & mask wraps, and allocates two copies. A need of 141
// samples gives size 256, mask 255 and 512 floats. The minimum of 64 also keeps a 16-tap read that
// starts at the last index inside the second copy.
void sizeRing(DelayRing& r, int32_t least) {
    int32_t size = 64;
    while (size < least) size *= 2;
    r.samples.assign(static_cast<size_t>(2 * size), 0.0f);
    r.size = size;
    r.mask = size - 1;
    r.write = 0;
}

// Zeroes both copies but keeps the write position, which the two rings must go on sharing.
void clearRing(DelayRing& r) {
    std::fill(r.samples.begin(), r.samples.end(), 0.0f);
}

// Appends the chunk's bands to the two rings (which share size and position).
void writeRings(DelayRing& high, const float* highIn, DelayRing& low, const float* lowIn,
                int32_t count) {
    float* h = high.samples.data();
    float* l = low.samples.data();
    const int32_t size = high.size, mask = high.mask;
    int32_t w = high.write;
    for (int32_t i = 0; i < count; ++i) {
        // Writing both copies lets a read starting near the end of the first run on into the
        // second without wrapping.
        h[w] = h[w + size] = highIn[i];
        l[w] = l[w + size] = lowIn[i];
        w = (w + 1) & mask;
    }
    high.write = low.write = w;
}

// Moves the fraction k of the remaining way, then takes the target itself once within snap.
// Without the snap, a mix fading to 0 would linger at tiny values and hold off the exact
// comparisons in runChunk that choose its shorter paths.
inline float smoothToward(float value, float target, float k, float snap) {
    const float v = value + k * (target - value);
    return std::fabs(target - v) <= snap ? target : v;
}

// Sixteen-tap read of the delay `delay` samples behind the sample at ring
// index `now`. The taps are summed as (0..3 + 8..11) + (4..7 + 12..15), the
// order of the eight-lane path, so both paths give the same result.
inline float readSinc(const float* ring, int32_t mask, const FractionTable& t, int32_t now,
                      float delay) {
    // Splits the delay into whole samples, a table row and a position between rows. A delay of
    // 30.85 gives whole 30 and phase 217.6, hence row 217 and fr 0.6. The delay must not be
    // negative, since the cast truncates toward zero.
    const int32_t whole = static_cast<int32_t>(delay);
    const float phase = (delay - static_cast<float>(whole)) * static_cast<float>(kFractionPhases);
    int32_t p = static_cast<int32_t>(phase);
    // Keeps p on a row that steps has, as steps is one row shorter than taps.
    if (p > kFractionPhases - 1) p = kFractionPhases - 1;
    const float fr = phase - static_cast<float>(p);
    // Tap 8 falls on the sample at the whole delay, with eight older ones before it and seven
    // newer ones after. The index may go negative before the mask: with size 256, now -32 and
    // whole 37 it is -77, which wraps to 179.
    const float* x = ring + ((now - whole - kFractionTaps / 2) & mask);
    const float* c = t.taps[p];
    const float* d = t.steps[p];
    const __m128 f = _mm_set1_ps(fr);
    auto product = [&](int32_t k) {
        // Blends the two neighbouring rows. The table's rows are 64 bytes long and aligned, so
        // aligned loads work there, while the ring position can be anything and needs an unaligned
        // load.
        const __m128 w = _mm_add_ps(_mm_load_ps(c + k), _mm_mul_ps(f, _mm_load_ps(d + k)));
        return _mm_mul_ps(w, _mm_loadu_ps(x + k));
    };
    __m128 acc = _mm_add_ps(_mm_add_ps(product(0), product(8)), _mm_add_ps(product(4), product(12)));
    acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
    acc = _mm_add_ss(acc, _mm_shuffle_ps(acc, acc, 1));
    return _mm_cvtss_f32(acc);
}

#if ZEL_WIDE_VECTORS
// The same read with eight lanes. Multiplies and adds stay separate as in readSinc, because a
// fused multiply-add rounds once instead of twice and would make the two paths differ.
__attribute__((target("avx"))) inline float readSincAvx(const float* ring, int32_t mask,
                                                         const FractionTable& t, int32_t now,
                                                         float delay) {
    const int32_t whole = static_cast<int32_t>(delay);
    const float phase = (delay - static_cast<float>(whole)) * static_cast<float>(kFractionPhases);
    int32_t p = static_cast<int32_t>(phase);
    if (p > kFractionPhases - 1) p = kFractionPhases - 1;
    const float fr = phase - static_cast<float>(p);
    const float* x = ring + ((now - whole - kFractionTaps / 2) & mask);
    const float* c = t.taps[p];
    const float* d = t.steps[p];
    const __m256 f = _mm256_set1_ps(fr);
    const __m256 w0 = _mm256_add_ps(_mm256_load_ps(c), _mm256_mul_ps(f, _mm256_load_ps(d)));
    const __m256 w8 = _mm256_add_ps(_mm256_load_ps(c + 8), _mm256_mul_ps(f, _mm256_load_ps(d + 8)));
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(w0, _mm256_loadu_ps(x)),
                                   _mm256_mul_ps(w8, _mm256_loadu_ps(x + 8)));
    // The low half holds products 0..3 + 8..11 and the high half 4..7 + 12..15, so this addition
    // matches the grouping in readSinc.
    __m128 acc = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
    acc = _mm_add_ss(acc, _mm_shuffle_ps(acc, acc, 1));
    return _mm_cvtss_f32(acc);
}
#endif

struct Microphones {
    float cosHalf, sinHalf;  // of half the angle between them
};

// Where and how loud each microphone hears one rotor over a chunk: delays in
// samples and directivity gains. The rotor's angle starts at startTurn and
// advances evenly by advance revolutions.
struct RotorTaps {
    alignas(16) float delayL[kRotaryChunk], delayR[kRotaryChunk];
    alignas(16) float gainL[kRotaryChunk], gainR[kRotaryChunk];
};

// For each sample, takes the cosine of the angle between the rotor's mouth and each microphone; a
// larger cosine means a shorter delay and a higher gain. With microphones 90 degrees apart and the
// horn at turn 0.125, the left cosine is 1 and the right 0. At 48 kHz (radius 20.99, parked delay
// 37) that gives delays of about 30.85 and 51.84 samples and gains of about 1.13 and 0.68.
void placeRotor(const Rotor& r, int32_t parkedDelay, Microphones mics, double startTurn,
                double advance, int32_t count, RotorTaps& taps) {
    const double start = startTurn * kTwoPi;
    // Sample i sits at start + i * step, so the chunk's end angle is left for the next chunk's
    // first sample and the motion joins without a gap.
    const double step = advance * kTwoPi / count;
    // Four samples at a time: the angle's cosine and sine at start + j step
    // for j = 0..3, then turned on by four steps.
    alignas(16) float c4[4], s4[4];
    // A parked rotor gets exactly 1 and 0, and a zero step turns them by exactly nothing, so the
    // whole chunk stays free of rounding.
    const bool still = startTurn == 0.0 && step == 0.0;
    const double c0 = still ? 1.0 : std::cos(start), s0 = still ? 0.0 : std::sin(start);
    const double cs = std::cos(step), ss = std::sin(step);
    double cj = c0, sj = s0;
    for (int32_t j = 0; j < 4; ++j) {
        c4[j] = static_cast<float>(cj);
        s4[j] = static_cast<float>(sj);
        // Turns the angle by one step using the angle-sum formulas. The new cosine waits in nc
        // because the sine still needs the old one.
        const double nc = cj * cs - sj * ss;
        sj = sj * cs + cj * ss;
        cj = nc;
    }
    // Four steps on: (cs + i ss)^4.
    const double c2 = cs * cs - ss * ss, s2 = 2.0 * cs * ss;
    const double c4step = c2 * c2 - s2 * s2, s4step = 2.0 * c2 * s2;
    __m128 c = _mm_load_ps(c4), s = _mm_load_ps(s4);
    const __m128 rc = _mm_set1_ps(static_cast<float>(c4step));
    const __m128 rs = _mm_set1_ps(static_cast<float>(s4step));
    const __m128 k = _mm_set1_ps(r.radiusSamples), depth = _mm_set1_ps(r.depth);
    const __m128 d0 = _mm_set1_ps(static_cast<float>(parkedDelay)), one = _mm_set1_ps(1.0f);
    const __m128 ca = _mm_set1_ps(mics.cosHalf), sa = _mm_set1_ps(mics.sinHalf);
    // Fills whole groups of four, so a count of 5 writes 8 entries. The arrays hold kRotaryChunk
    // entries, a multiple of four, so the excess still fits.
    for (int32_t i = 0; i < count; i += 4) {
        // cos of the mouth's angle to each microphone, at +-half the angle;
        // at rest (c = 1, s = 0) both delays are d0 and both gains 1 exactly.
        const __m128 cl = _mm_add_ps(_mm_mul_ps(c, ca), _mm_mul_ps(s, sa));
        const __m128 cr = _mm_sub_ps(_mm_mul_ps(c, ca), _mm_mul_ps(s, sa));
        _mm_store_ps(taps.delayL + i, _mm_add_ps(d0, _mm_mul_ps(k, _mm_sub_ps(ca, cl))));
        _mm_store_ps(taps.delayR + i, _mm_add_ps(d0, _mm_mul_ps(k, _mm_sub_ps(ca, cr))));
        _mm_store_ps(taps.gainL + i, _mm_add_ps(one, _mm_mul_ps(depth, _mm_sub_ps(cl, ca))));
        _mm_store_ps(taps.gainR + i, _mm_add_ps(one, _mm_mul_ps(depth, _mm_sub_ps(cr, ca))));
        // Rounding in this float recurrence cannot build up for long: each call starts again from
        // the double-precision angle, and a full chunk takes eight of these turns.
        const __m128 nc = _mm_sub_ps(_mm_mul_ps(c, rc), _mm_mul_ps(s, rs));
        s = _mm_add_ps(_mm_mul_ps(s, rc), _mm_mul_ps(c, rs));
        c = nc;
    }
}

void readHorn(const Rotor& r, const FractionTable& table, const RotorTaps& taps, int32_t count,
              float* left, float* right) {
    const float* ring = r.ring.samples.data();
    // The chunk is already in the ring, so its first sample lies count places behind the write
    // position. This may be negative; the mask in the read wraps it.
    const int32_t mask = r.ring.mask, first = r.ring.write - count;
    for (int32_t i = 0; i < count; ++i) {
        left[i] = taps.gainL[i] * readSinc(ring, mask, table, first + i, taps.delayL[i]);
        right[i] = taps.gainR[i] * readSinc(ring, mask, table, first + i, taps.delayR[i]);
    }
}

#if ZEL_WIDE_VECTORS
__attribute__((target("avx"))) void readHornAvx(const Rotor& r, const FractionTable& table,
                                                const RotorTaps& taps, int32_t count,
                                                float* left, float* right) {
    const float* ring = r.ring.samples.data();
    const int32_t mask = r.ring.mask, first = r.ring.write - count;
    for (int32_t i = 0; i < count; ++i) {
        left[i] = taps.gainL[i] * readSincAvx(ring, mask, table, first + i, taps.delayL[i]);
        right[i] = taps.gainR[i] * readSincAvx(ring, mask, table, first + i, taps.delayR[i]);
    }
}
#endif

// Four-point Lagrange reads (enough for the bass band), in Horner form so a
// whole delay gives the sample itself. Four samples at a time: each
// sample's four taps are adjacent in the ring, so four loads and a
// transpose give the taps as vectors.
void readCubicLanes(const float* ring, int32_t mask, int32_t first, const float* delays,
                    const float* gains, int32_t count, float* out) {
    const __m128 third = _mm_set1_ps(1.0f / 3.0f), half = _mm_set1_ps(0.5f);
    const __m128 sixth = _mm_set1_ps(1.0f / 6.0f);
    for (int32_t i = 0; i < count; i += 4) {
        const __m128 delay = _mm_load_ps(delays + i);
        const __m128i whole = _mm_cvttps_epi32(delay);
        const __m128 f = _mm_sub_ps(delay, _mm_cvtepi32_ps(whole));
        alignas(16) int32_t at4[4];
        // The four taps start two samples older than the whole delay and end one sample newer than
        // it, hence the - 2.
        const __m128i now = _mm_add_epi32(_mm_set1_epi32(first + i - 2), _mm_setr_epi32(0, 1, 2, 3));
        _mm_store_si128(reinterpret_cast<__m128i*>(at4),
                        _mm_and_si128(_mm_sub_epi32(now, whole), _mm_set1_epi32(mask)));
        __m128 older2 = _mm_loadu_ps(ring + at4[0]);
        __m128 older = _mm_loadu_ps(ring + at4[1]);
        __m128 at = _mm_loadu_ps(ring + at4[2]);
        __m128 newer = _mm_loadu_ps(ring + at4[3]);
        // Before this each variable holds the four adjacent taps of one output sample; after it
        // each holds one tap position for four samples, as its name says.
        _MM_TRANSPOSE4_PS(older2, older, at, newer);
        const __m128 c1 = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(older, _mm_mul_ps(newer, third)),
                                                _mm_mul_ps(at, half)),
                                     _mm_mul_ps(older2, sixth));
        const __m128 c2 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(newer, older), half), at);
        const __m128 c3 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(older2, newer), sixth),
                                     _mm_mul_ps(_mm_sub_ps(at, older), half));
        // The cubic passes through newer, at, older and older2 at f = -1, 0, 1 and 2. At f = 0.5
        // the weights are -1/16, 9/16, 9/16 and -1/16.
        const __m128 y = _mm_add_ps(
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3, f), c2), f), c1), f), at);
        _mm_store_ps(out + i, _mm_mul_ps(_mm_load_ps(gains + i), y));
    }
}

void readDrum(const Rotor& r, const RotorTaps& taps, int32_t count, float* left, float* right) {
    const float* ring = r.ring.samples.data();
    const int32_t mask = r.ring.mask, first = r.ring.write - count;
    readCubicLanes(ring, mask, first, taps.delayL, taps.gainL, count, left);
    readCubicLanes(ring, mask, first, taps.delayR, taps.gainR, count, right);
}

// Clears what holds past sound and leaves the rotors' motion and the smoothed settings alone, so
// the cabinet turns on without a jump. The rings must go too, since a NaN tap spoils a read even
// at weight zero.
void clearAudio(RotaryState& st) {
    clearCrossover(st.crossover);
    st.driveStage.previous = 0.0;
    clearRing(st.horn.ring);
    clearRing(st.drum.ring);
}

// Starts at full target speed from the neutral angle, with no run-up. A zero target counts as
// parked, so moveRotor does not move the rotor while stop stays selected.
void startRotor(Rotor& r, double targetHz) {
    r.motion.turn = 0.0;
    r.motion.speed = targetHz;
    r.motion.parked = targetHz == 0.0;
    r.motion.landing = false;
}

}  // namespace

// Any speed value other than stop or fast selects the slow rate.
double hornTargetHz(const RotarySettings& s) {
    return s.speed == kSpeedStop ? 0.0 : s.speed == kSpeedFast ? s.hornFastHz : s.hornSlowHz;
}

double drumTargetHz(const RotarySettings& s) {
    return s.speed == kSpeedStop ? 0.0 : s.speed == kSpeedFast ? s.drumFastHz : s.drumSlowHz;
}

void prepareRotary(RotaryState& st, float sampleRate, const RotarySettings& s) {
    st.sampleRate = sampleRate;
    // The table does not depend on the sample rate, so it is built once and kept through later
    // calls.
    if (!st.fractions) {
        st.fractions = std::make_unique<FractionTable>();
        buildFractions(*st.fractions);
    }
    // The radius as travel time in samples: at 48 kHz, 0.15 m gives 20.99 and 0.2 m gives 27.99.
    st.horn.radiusSamples = static_cast<float>(kHornRadius / kSpeedOfSound * sampleRate);
    st.drum.radiusSamples = static_cast<float>(kDrumRadius / kSpeedOfSound * sampleRate);
    st.horn.depth = kHornDepth;
    st.drum.depth = kDrumDepth;
    // Both bands rest at the same whole delay, deep enough that the nearest
    // read still has its taps behind the newest sample.
    const float largest = std::max(st.horn.radiusSamples, st.drum.radiusSamples);
    // At 48 kHz this is 28 + 8 + 1 = 37. With microphones up to 180 degrees apart a delay drops by
    // at most one radius, leaving at least 9 samples, enough for the seven newer taps.
    st.parkedDelay = static_cast<int32_t>(std::ceil(largest)) + kFractionTaps / 2 + 1;
    // A delay grows by at most two radii past the parked one; the taps and the chunk just written
    // need room as well. At 48 kHz that is 37 + 56 + 16 + 32 = 141. Both rings take the same span
    // because writeRings uses one size and position for the two.
    const int32_t span = st.parkedDelay + 2 * static_cast<int32_t>(std::ceil(largest)) +
                         kFractionTaps + kRotaryChunk;
    sizeRing(st.horn.ring, span);
    sizeRing(st.drum.ring, span);
    // The share of the remaining way covered per chunk, about 0.033 at 48 kHz.
    st.smoothing = static_cast<float>(1.0 - std::exp(-kRotaryChunk / (kSmoothingSeconds * sampleRate)));
    st.crossoverSmoothing =
        static_cast<float>(1.0 - std::exp(-kRotaryChunk / (kCrossoverSmoothingSeconds * sampleRate)));

    st.crossoverHz = st.crossoverTowardHz = s.crossoverHz;
    st.hornLevel = s.hornLevel;
    st.drumLevel = s.drumLevel;
    st.micAngleDeg = s.micAngleDeg;
    st.drive = s.drive;
    st.mix = s.mix;
    st.output = s.output;
    st.driveOn = s.drive > 0.0f;
    clearDrive(st.driveStage);
    // Set after clearDrive so these starting values stand. The gain runs from 1 at drive 0 to
    // about 15.8 at drive 1.
    st.driveStage.gain = std::pow(10.0, 1.2 * s.drive);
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
    // Two smoothing stages: the frequency starts and ends its move gently.
    st.crossoverTowardHz = smoothToward(st.crossoverTowardHz, s.crossoverHz, st.crossoverSmoothing, 0.01f);
    const float xo = smoothToward(st.crossoverHz, st.crossoverTowardHz, st.crossoverSmoothing, 0.01f);
    // Redesigns the filters only when the smoothed frequency differs from the one they were
    // designed for, so a settled setting costs nothing here.
    if (xo != st.crossover.frequency) designCrossover(st.crossover, xo, st.sampleRate);
    st.crossoverHz = xo;

    for (int32_t i = 0; i < n; ++i)
        st.mono[i] = 0.5f * ((inL ? inL[i] : 0.0f) + (inR ? inR[i] : 0.0f));

    const float rampStep = static_cast<float>(1.0 / (kDriveRampSeconds * st.sampleRate));
    runDrive(st.driveStage, st.mono, n, st.drive, s.drive > 0.0f ? 1.0f : 0.0f, rampStep);
    runCrossover(st.crossover, st.mono, st.low, st.high, n);
    // Must come before the reads, which find the chunk's samples behind the advanced write
    // position.
    writeRings(st.horn.ring, st.high, st.drum.ring, st.low, n);

    const double seconds = static_cast<double>(n) / st.sampleRate;
    const bool stop = s.speed == kSpeedStop;
    // Kept from before the move, because moveRotor advances turn and placeRotor needs the angle at
    // the chunk's start.
    const double hornTurn = st.horn.motion.turn, drumTurn = st.drum.motion.turn;
    const double hornAdvance = moveRotor(st.horn.motion, hornTargetHz(s), stop, s.hornUpS,
                                         s.hornDownS, seconds);
    const double drumAdvance = moveRotor(st.drum.motion, drumTargetHz(s), stop, s.drumUpS,
                                         s.drumDownS, seconds);
    // Half the angle in radians: 90 degrees becomes pi / 4.
    const double half = st.micAngleDeg * (std::numbers::pi / 360.0);
    const Microphones mics{static_cast<float>(std::cos(half)), static_cast<float>(std::sin(half))};
// Serves both rotors in turn, so the horn must be read before the drum's placement overwrites it.
RotorTaps taps;
    placeRotor(st.horn, st.parkedDelay, mics, hornTurn, hornAdvance, n, taps);
#if ZEL_WIDE_VECTORS
    if (kHaveAvx)
        readHornAvx(st.horn, *st.fractions, taps, n, st.hornL, st.hornR);
    else
#endif
        readHorn(st.horn, *st.fractions, taps, n, st.hornL, st.hornR);
    placeRotor(st.drum, st.parkedDelay, mics, drumTurn, drumAdvance, n, taps);
    readDrum(st.drum, taps, n, st.drumL, st.drumR);

    // Both ends of the mix ramp must be 0, or the last of a fade would be cut off. The filters,
    // rings and rotors have run by now, so the wet sound is ready when the mix comes up again.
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
        if (hornStep == 0.0f && drumStep == 0.0f && mixStep == 0.0f && outStep == 0.0f) {
            // The output level scales the wet part alone; the dry part follows the mix.
            const float wet = st.mix * st.output, dry = 1.0f - st.mix;
            const float hl = st.hornLevel * wet, dl = st.drumLevel * wet;
            for (int32_t i = 0; i < n; ++i) {
                const float l = inL ? inL[i] : 0.0f, r = inR ? inR[i] : 0.0f;
                outL[i] = dry * l + (hl * st.hornL[i] + dl * st.drumL[i]);
                outR[i] = dry * r + (hl * st.hornR[i] + dl * st.drumR[i]);
            }
        } else {
            for (int32_t i = 0; i < n; ++i) {
                // Counting from 1 makes the last sample reach the new levels, up to rounding,
                // which is where the next chunk's ramp starts.
                const float j = static_cast<float>(i + 1);
                const float m = mixFrom + mixStep * j, o = outFrom + outStep * j;
                const float wet = m * o, dry = 1.0f - m;
                const float hl = (hornFrom + hornStep * j) * wet, dl = (drumFrom + drumStep * j) * wet;
                // Both inputs are read before either output is written, since they may share
                // buffers.
                const float l = inL ? inL[i] : 0.0f, r = inR ? inR[i] : 0.0f;
                outL[i] = dry * l + (hl * st.hornL[i] + dl * st.drumL[i]);
                outR[i] = dry * r + (hl * st.hornR[i] + dl * st.drumR[i]);
            }
        }
    }

    // A non-finite input leaves the crossover's state non-finite: then
    // everything is forgotten at once.
    if (!crossoverFinite(st.crossover) || !std::isfinite(st.driveStage.previous)) clearAudio(st);
}

}  // namespace

void runRotary(RotaryState& st, const RotarySettings& s, const float* inL, const float* inR,
               float* outL, float* outR, int32_t count) {
    // A count of 100 runs as 32, 32, 32 and 4; a count of zero or less does nothing.
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(kRotaryChunk, count - done);
        runChunk(st, s, inL ? inL + done : nullptr, inR ? inR + done : nullptr, outL + done,
                 outR + done, n);
        done += n;
    }
}
