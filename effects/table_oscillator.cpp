#include "effects/table_oscillator.h"

#include <cmath>

namespace {

void writeZeros(float* out, int32_t from, int32_t count) {
    for (int32_t j = from; j < count; ++j) out[j] = 0.0f;
}

}  // namespace

void readOscillator(const TableOscillator& oscillator, OscillatorReader& reader) {
    float* const out = reader.output;
    const int32_t count = reader.count;
    if (out == nullptr || count <= 0) return;
    if (oscillator.table == nullptr) {
        writeZeros(out, 0, count);
        return;
    }

    const float* const table = oscillator.table;
    const int32_t length = oscillator.length;
    const float end = static_cast<float>(length);
    const bool interpolate = (oscillator.flags & kOscillatorInterpolate) != 0;
    float position = reader.position;

    for (int32_t j = 0; j < count; ++j) {
        // A position outside the table (a step longer than the table, or a
        // position no caller should have left) ends the call with silence.
        // The float test comes first so that the conversion below is defined.
        if (!(position > -1.0f && position < end)) {
            writeZeros(out, j, count);
            break;
        }
        const int32_t i = static_cast<int32_t>(position);
        const int32_t n = i + 1 >= length ? oscillator.loopStart : i + 1;

        const float v = table[i];
        out[j] = v;
        if (interpolate) {
            const float w = (n >= 0 && n < length) ? table[n] : 0.0f;
            // Neighbours a whole unit apart are a jump of saw or pulse: keep it sharp.
            if (std::fabs(v - w) < 1.0f)
                out[j] = (position - static_cast<float>(i)) * (w - v) + v;
        }

        const float r = reader.rateModulation != nullptr ? reader.rateModulation[j] : 1.0f;
        position += reader.rateHz * oscillator.stepPerHz * r;
        if (position >= end) position = position - end + static_cast<float>(oscillator.loopStart);
    }
    reader.position = position;
}
