// What the effects layer offers: the stages of the organ's chain, each a
// record with its verbs (prepare or design, run, is-quiet, skip-ahead), and
// the pieces they share. Nothing here knows the engine that strings them
// together.
//   biquad.h            filter sections: design, retune, run a chain
//   filter_pipeline.h   the phaser and high/low-pass chain in vector lanes
//   chorus_flanger.h    the scanning chorus and the swept flanger
//   echo.h              the recirculating room delay
//   age.h               the level-following pitch bend
//   saturation.h        the sine soft clipper
//   table_oscillator.h  wave tables read at any rate (tonewheels, LFOs)
//   delay_ring.h, ring_history.h, silence.h   delay storage, chunked
//                       write-then-read, exact-silence checks and skips
//   simd.h, two_pi.h    the vector paths and the one 2π
#pragma once

#include "effects/age.h"
#include "effects/biquad.h"
#include "effects/chorus_flanger.h"
#include "effects/delay_ring.h"
#include "effects/echo.h"
#include "effects/filter_pipeline.h"
#include "effects/saturation.h"
#include "effects/silence.h"
#include "effects/simd.h"
#include "effects/table_oscillator.h"
#include "effects/two_pi.h"
