// A chunk in which no key sounds and every effect holds exact silence
// (zero rings and filter histories) comes out as exact silence: only the
// oscillator phases, scan positions, write indices and wheel positions move.
#pragma once

#include <cstdint>

struct OrganEngine;

// When the engine is in that state: advances it by count samples exactly
// as renderBlock would, writes the outputs renderBlock would write and
// returns true. Otherwise changes nothing and returns false.
bool renderQuietChunk(OrganEngine& engine, float** outputs, int32_t count);
