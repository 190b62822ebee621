// Key envelopes: a five-level piecewise-linear shape, evaluated once per
// preparation into shared attack and release tables read per key and sample.
#pragma once

#include <cstdint>

// Stored form inside a program: 28 bytes, levels in hundredths, times in ms.
struct EnvelopeDefinition {
    int8_t referenceNote;
    int8_t keyScale;  // tenths per semitone
    int8_t levels[5];
    int32_t times[4];
    int32_t release;
};
static_assert(sizeof(EnvelopeDefinition) == 28);

struct EnvelopeStage {
    float keyScale;
    float levels[5];
    int32_t times[4];  // cumulative end times, microseconds
    int32_t releaseTime;  // microseconds
    float inverseSpans[5];
    int8_t referenceNote;
};

struct EnvelopeTable {
    float* attack;
    float* release;
    int32_t attackLength;
    int32_t releaseLength;
};

struct KeyVoice;

void initEnvelopeSet(KeyVoice& voice, float sampleRate);
int loadEnvelope(KeyVoice& voice, const EnvelopeDefinition& definition, int index);
float evaluateEnvelope(KeyVoice& voice, int index);
void buildEnvelopeTables(KeyVoice& voice, float sampleRate, int index, EnvelopeTable& table);
void smoothAttack(EnvelopeTable& table, float sampleRate);
float readEnvelope(KeyVoice& voice, int index, const EnvelopeTable* tables);
void freeEnvelopeSet(KeyVoice& voice);
void freeEnvelopeTable(EnvelopeTable& table);
