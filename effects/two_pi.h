// 2π, the one spelling. The DSP computes phases in both precisions; the
// float is the double rounded to nearest.
#pragma once

constexpr double kTwoPi = 6.283185307179586;
constexpr float kTwoPiF = static_cast<float>(kTwoPi);
static_assert(kTwoPiF == 6.2831855f);
