// A few-cycle wave table read at any frequency. Serves the tonewheel buffer
// resampling, the tremolo and the phaser sweep.
#pragma once

#include <cstdint>

constexpr uint8_t kOscillatorInterpolate = 1;  // flags bit 0

struct TableOscillator {
    int8_t cycles;     // periods held by the table
    uint8_t flags;
    int32_t length;    // table points
    int32_t loopStart;
    const float* table;  // null: silent
    float stepPerHz;   // table steps per output sample per Hz
};

struct OscillatorReader {
    float position;
    float rateHz;
    float* output;
    const float* rateModulation;  // optional per-sample step factor
    int32_t count;
};

// Writes reader.count samples to reader.output and advances reader.position.
void readOscillator(const TableOscillator& oscillator, OscillatorReader& reader);
// readOscillator for each of count oscillator and reader pairs, with the
// same results; the readers' outputs must not overlap. Independent readers
// are traced side by side.
void readOscillators(const TableOscillator* const* oscillators, OscillatorReader* readers,
                     int count);
// Advances reader.position exactly as readOscillator would, writing nothing.
void advanceOscillator(const TableOscillator& oscillator, OscillatorReader& reader);
