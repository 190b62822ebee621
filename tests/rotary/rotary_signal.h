// Measurements of the rotary cabinet's output: demodulation of a steady
// sine into its envelope and instantaneous frequency, modulation rates,
// and a spectrum (a plain radix-2 transform, so the Windows build needs no
// library).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "effects/rotary/rotary.h"

namespace rotary_test {

constexpr double kRate = 48000.0;

inline std::vector<float> sineWave(size_t count, double frequency, double amplitude = 0.5) {
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(amplitude *
                                    std::sin(2.0 * std::numbers::pi * frequency * i / kRate));
    return out;
}

inline RotarySettings defaults() { return rotarySettingsFrom(kRotaryDefaults); }

struct Stereo {
    std::vector<float> left, right;
};

// Runs input (the same on both channels) through state in host-sized blocks.
inline Stereo run(RotaryState& state, const RotarySettings& s, const std::vector<float>& input,
                  int32_t block = 256) {
    Stereo out{std::vector<float>(input.size()), std::vector<float>(input.size())};
    for (size_t at = 0; at < input.size(); at += static_cast<size_t>(block)) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(block, input.size() - at));
        runRotary(state, s, input.data() + at, input.data() + at, out.left.data() + at,
                  out.right.data() + at, n);
    }
    return out;
}

// Envelope and instantaneous frequency of a signal around carrier, from a
// quadrature mix averaged over whole carrier periods (which cancels the
// component at twice the carrier).
struct Demodulated {
    std::vector<double> envelope;
    std::vector<double> frequency;  // Hz
};

inline Demodulated demodulate(const std::vector<float>& x, double carrier, size_t from,
                              size_t count) {
    const size_t span = static_cast<size_t>(std::lround(kRate / carrier));  // whole periods
    std::vector<std::complex<double>> mixed(count);
    for (size_t i = 0; i < count; ++i) {
        const double phase = 2.0 * std::numbers::pi * carrier * static_cast<double>(from + i) / kRate;
        mixed[i] = static_cast<double>(x[from + i]) * std::polar(1.0, -phase);
    }
    std::vector<std::complex<double>> averaged(count - span);
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < span; ++i) sum += mixed[i];
    for (size_t i = 0; i + span < count; ++i) {
        averaged[i] = sum / static_cast<double>(span);
        sum += mixed[i + span] - mixed[i];
    }
    Demodulated d;
    d.envelope.resize(averaged.size());
    d.frequency.resize(averaged.size());
    for (size_t i = 0; i < averaged.size(); ++i) {
        d.envelope[i] = 2.0 * std::abs(averaged[i]);
        const double turn = i ? std::arg(averaged[i] * std::conj(averaged[i - 1])) : 0.0;
        d.frequency[i] = carrier + turn * kRate / (2.0 * std::numbers::pi);
    }
    d.frequency[0] = d.frequency.size() > 1 ? d.frequency[1] : carrier;
    return d;
}

// Moving average over width samples (centred, shorter at the ends).
inline std::vector<double> smooth(const std::vector<double>& x, size_t width) {
    std::vector<double> out(x.size());
    std::vector<double> prefix(x.size() + 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i) prefix[i + 1] = prefix[i] + x[i];
    for (size_t i = 0; i < x.size(); ++i) {
        const size_t a = i > width / 2 ? i - width / 2 : 0;
        const size_t b = std::min(x.size(), i + width / 2 + 1);
        out[i] = (prefix[b] - prefix[a]) / static_cast<double>(b - a);
    }
    return out;
}

// The rate (Hz) at which x repeats, from its upward crossings of its mean
// with a hysteresis of a tenth of its swing.
inline double repetitionRate(const std::vector<double>& x) {
    double mean = 0.0, lo = x[0], hi = x[0];
    for (double v : x) {
        mean += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    mean /= static_cast<double>(x.size());
    const double band = 0.1 * (hi - lo);
    bool armed = false;
    std::vector<size_t> crossings;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] < mean - band) armed = true;
        if (armed && x[i] > mean) {
            crossings.push_back(i);
            armed = false;
        }
    }
    if (crossings.size() < 3) return 0.0;
    return static_cast<double>(crossings.size() - 1) * kRate /
           static_cast<double>(crossings.back() - crossings.front());
}

// Phase (radians) of x's component at frequency.
inline double phaseAt(const std::vector<double>& x, double frequency) {
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        sum += x[i] * std::polar(1.0, -2.0 * std::numbers::pi * frequency * i / kRate);
    return std::arg(sum);
}

// Magnitude spectrum of x[from, from + 2^k) under a four-term
// Blackman-Harris window (side lobes below -92 dB).
inline std::vector<double> spectrum(const std::vector<float>& x, size_t from, size_t size) {
    std::vector<std::complex<double>> a(size);
    for (size_t i = 0; i < size; ++i) {
        const double t = 2.0 * std::numbers::pi * i / static_cast<double>(size);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) -
                         0.01168 * std::cos(3 * t);
        a[i] = w * x[from + i];
    }
    for (size_t i = 1, j = 0; i < size; ++i) {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= size; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / len);
        for (size_t i = 0; i < size; i += len) {
            std::complex<double> u = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> p = a[i + k], q = a[i + k + len / 2] * u;
                a[i + k] = p + q;
                a[i + k + len / 2] = p - q;
                u *= w;
            }
        }
    }
    std::vector<double> m(size / 2);
    for (size_t i = 0; i < size / 2; ++i) m[i] = std::abs(a[i]);
    return m;
}

}  // namespace rotary_test
