// The cabinet measured from its output: modulation rates, the horn's
// Doppler depth, the microphones' opposite phases, and the rotors' inertia.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "tests/rotary/rotary_signal.h"

using namespace rotary_test;

namespace {

// Sends a pure sine through the cabinet and takes the output apart into its envelope and its
// instantaneous frequency, from which the rotors' movement is read back. The carrier picks the
// rotor: 3 kHz goes to the horn and 300 Hz to the drum. Every test first skips a settling stretch,
// then compares what it measured with the targets or time constants held in the settings. For the
// inertia tests measuredSpeed turns both channels into a speed curve, and timeConstant finds the
// moment that curve has covered enough of the way.
struct RateCase {
    const char* name;
    double carrier;  // in the band of the rotor measured
    int8_t speed;
    bool horn;
};

std::ostream& operator<<(std::ostream& o, const RateCase& c) { return o << c.name; }

// Empty because the test needs no shared set-up; it exists to tie the cases below to TEST_P.
class ModulationRate : public testing::TestWithParam<RateCase> {};

// A steady sine's envelope and instantaneous frequency repeat at the rotor's
// speed.
TEST_P(ModulationRate, RepeatsAtTheRotorSpeed) {
    const RateCase c = GetParam();
    RotarySettings s = defaults();
    s.speed = c.speed;
    // Taken from the settings and not written as a number, so the test follows a change of the
    // default speeds.
    const double expected = c.horn ? hornTargetHz(s) : drumTargetHz(s);
    auto state = std::make_unique<RotaryState>();
    prepareRotary(*state, static_cast<float>(kRate), s);
    // A slow rotor needs the longer stretch to repeat often enough: at 0.6 Hz, 12 s hold about 7
    // turns, while at 7 Hz 3 s hold 21.
    const size_t settle = 24000, length = static_cast<size_t>(kRate * (c.speed == kSpeedFast ? 3 : 12));
    const Stereo out = run(*state, s, sineWave(settle + length, c.carrier));
    const Demodulated d = demodulate(out.left, c.carrier, settle, length);
    // The width of 480 samples is 10 ms, which spans 3 periods of the 300 Hz carrier and 30 of the
    // 3 kHz one, yet is short beside a turn of 143 ms at 7 Hz.
    const double amRate = repetitionRate(smooth(d.envelope, 480));
    const double fmRate = repetitionRate(smooth(d.frequency, 480));
    EXPECT_NEAR(amRate, expected, 0.02 * expected);
    EXPECT_NEAR(fmRate, expected, 0.02 * expected);
}

INSTANTIATE_TEST_SUITE_P(Rotors, ModulationRate,
                         testing::Values(RateCase{"HornSlow", 3000.0, kSpeedSlow, true},
                                         RateCase{"HornFast", 3000.0, kSpeedFast, true},
                                         RateCase{"DrumSlow", 300.0, kSpeedSlow, false},
                                         RateCase{"DrumFast", 300.0, kSpeedFast, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// 2 pi x 0.15 m x 7.0 Hz / 343 m/s x 3 kHz = 57.7 Hz.
TEST(RotaryModulation, HornDopplerDeviationAtFast) {
    RotarySettings s = defaults();
    s.speed = kSpeedFast;
    auto state = std::make_unique<RotaryState>();
    prepareRotary(*state, static_cast<float>(kRate), s);
    const size_t settle = 24000, length = 96000;
    const Stereo out = run(*state, s, sineWave(settle + length, 3000.0));
    for (const std::vector<float>* channel : {&out.left, &out.right}) {
        const Demodulated d = demodulate(*channel, 3000.0, settle, length);
        // Here 96 samples cover 6 periods of the carrier, 2 ms out of a turn of 143 ms.
        const std::vector<double> f = smooth(d.frequency, 96);
        double peak = 0.0;
        // The absolute value counts the mouth approaching and moving away alike, and the larger of
        // the two shifts is kept.
        for (double v : f) peak = std::max(peak, std::fabs(v - 3000.0));
        const double expected = 2.0 * std::numbers::pi * 0.15 * 7.0 / 343.0 * 3000.0;
        // The 15 % allow a peak from about 49 to 66 Hz.
        EXPECT_NEAR(peak, expected, 0.15 * expected);
    }
}

// At the default 180 degrees the two microphones hear the mouth pass in
// opposite phase.
TEST(RotaryModulation, LeftAndRightAmplitudeModulationsAreOpposite) {
    for (const double carrier : {300.0, 3000.0}) {
        for (const int8_t speed : {kSpeedSlow, kSpeedFast}) {
            RotarySettings s = defaults();
            s.speed = speed;
            const double rate = carrier > 1000.0 ? hornTargetHz(s) : drumTargetHz(s);
            auto state = std::make_unique<RotaryState>();
            prepareRotary(*state, static_cast<float>(kRate), s);
            const size_t settle = 24000;
            // Whole modulation periods.
            const size_t length = static_cast<size_t>(std::lround(kRate / rate * (speed == kSpeedFast ? 20 : 4)));
            // The 2000 spare samples let demodulate read past the stretch that is used.
            const Stereo out = run(*state, s, sineWave(settle + length + 2000, carrier));
            const Demodulated l = demodulate(out.left, carrier, settle, length + 1000);
            const Demodulated r = demodulate(out.right, carrier, settle, length + 1000);
            // Cut back to whole modulation periods, because a part of a period would bias the
            // phase found at that rate. Demodulation must have returned at least length values for
            // this copy to stay in bounds.
            std::vector<double> el(l.envelope.begin(), l.envelope.begin() + static_cast<long>(length));
            std::vector<double> er(r.envelope.begin(), r.envelope.begin() + static_cast<long>(length));
            // The remainder folds the difference into -180 to 180 degrees, so phases of 350 and 10
            // degrees come out 20 apart and not 340. After the absolute value 180 is the most
            // there can be, so the check below really asks for at least 135.
            double diff = std::fabs(std::remainder(phaseAt(el, rate) - phaseAt(er, rate),
                                                   2.0 * std::numbers::pi)) * 180.0 / std::numbers::pi;
            EXPECT_NEAR(diff, 180.0, 45.0) << carrier << " Hz, speed " << int(speed);
        }
    }
}

// The rotor's speed as heard: with the microphones 90 degrees apart the two
// instantaneous-frequency deviations are the speed times the sine and
// cosine of the rotor's angle, so their length is the speed.
std::vector<double> measuredSpeed(const Stereo& out, double carrier, double radius, size_t from,
                                  size_t count) {
    const Demodulated l = demodulate(out.left, carrier, from, count);
    const Demodulated r = demodulate(out.right, carrier, from, count);
    const size_t width = carrier > 1000.0 ? 96 : 480;
    const std::vector<double> fl = smooth(l.frequency, width), fr = smooth(r.frequency, width);
    std::vector<double> speed(fl.size());
    // The frequency shift for one turn a second: 8.24 Hz for a 3 kHz carrier at 0.15 m, and 1.10
    // Hz for 300 Hz at 0.2 m. A horn shift of 57.7 Hz thus reads as 7 turns a second.
    const double perHz = carrier * 2.0 * std::numbers::pi * radius / 343.0;
    for (size_t i = 0; i < fl.size(); ++i)
        speed[i] = std::hypot(fl[i] - carrier, fr[i] - carrier) / perHz;
    return speed;
}

// Seconds until speed has gone 63.2 % of the way from a to b.
double timeConstant(const std::vector<double>& speed, double a, double b) {
    // From 0.67 to 7 Hz the mark is 4.67 Hz, and on the way back it is 3.00 Hz.
    const double mark = a + 0.632 * (b - a);
    for (size_t i = 0; i < speed.size(); ++i)
        if ((b > a && speed[i] >= mark) || (b < a && speed[i] <= mark))
            return static_cast<double>(i) / kRate;
    // Reached when the mark is never crossed, or when a equals b. No time constant is negative, so
    // the caller's comparison then fails.
    return -1.0;
}

// One rotor and one direction: up goes from slow to fast, down from fast to slow.
struct InertiaCase {
    const char* name;
    bool horn;
    bool up;
};

std::ostream& operator<<(std::ostream& o, const InertiaCase& c) { return o << c.name; }

class Inertia : public testing::TestWithParam<InertiaCase> {};

TEST_P(Inertia, SpeedFollowsItsTimeConstant) {
    const InertiaCase c = GetParam();
    RotarySettings s = defaults();
    s.micAngleDeg = 90.0f;
    s.speed = c.up ? kSpeedSlow : kSpeedFast;
    const double carrier = c.horn ? 3000.0 : 300.0;
    // Read before s.speed changes further down; the target after the change is read again into to.
    const double from = c.horn ? hornTargetHz(s) : drumTargetHz(s);
    auto state = std::make_unique<RotaryState>();
    prepareRotary(*state, static_cast<float>(kRate), s);
    const size_t settle = 48000;
    const double tau = c.horn ? (c.up ? s.hornUpS : s.hornDownS) : (c.up ? s.drumUpS : s.drumDownS);
    // After four time constants less than 2 % of the way is left. A 4.1 s constant gives 16.9 s of
    // sound, a 0.16 s one 1.14 s.
    const size_t length = static_cast<size_t>(kRate * (tau * 4.0 + 0.5));
    // One sine is made and then split, so its phase runs on across the switch. Two separate sines
    // could meet with a jump, which demodulation would show as a burst of frequency.
    const std::vector<float> input = sineWave(settle + length, carrier);
    const std::vector<float> first(input.begin(), input.begin() + static_cast<long>(settle));
    const std::vector<float> second(input.begin() + static_cast<long>(settle), input.end());
    Stereo out = run(*state, s, first);
    s.speed = c.up ? kSpeedFast : kSpeedSlow;
    const double to = c.horn ? hornTargetHz(s) : drumTargetHz(s);
    const Stereo after = run(*state, s, second);
    out.left.insert(out.left.end(), after.left.begin(), after.left.end());
    out.right.insert(out.right.end(), after.right.begin(), after.right.end());
    const std::vector<double> speed =
        measuredSpeed(out, carrier, c.horn ? 0.15 : 0.2, settle, length);
    // Before the switch, and long after it, the measured speed is the set one.
    const std::vector<double> before = measuredSpeed(out, carrier, c.horn ? 0.15 : 0.2, 12000, 24000);
    double mean = 0.0;
    for (double v : before) mean += v / static_cast<double>(before.size());
    EXPECT_NEAR(mean, from, 0.1 * from);
    EXPECT_NEAR(timeConstant(speed, from, to), tau, 0.2 * tau);
}

INSTANTIATE_TEST_SUITE_P(Rotors, Inertia,
                         testing::Values(InertiaCase{"HornUp", true, true},
                                         InertiaCase{"HornDown", true, false},
                                         InertiaCase{"DrumUp", false, true},
                                         InertiaCase{"DrumDown", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
