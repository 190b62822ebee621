#include "effects/rotary/rotor_motion.h"

#include <cmath>

namespace {

// Exponential approach of speed toward target with time constant tau over
// seconds; returns the exact distance covered.
double approach(RotorMotion& m, double target, double tau, double seconds) {
    const double k = std::exp(-seconds / tau);
    const double start = m.speed;
    m.speed = target + (start - target) * k;
    return target * seconds + (start - target) * tau * (1.0 - k);
}

}  // namespace

double moveRotor(RotorMotion& m, double targetHz, bool stop, double upS, double downS,
                 double seconds) {
    double advance;
    if (!stop) {
        m.parked = false;
        m.landing = false;
        advance = approach(m, targetHz, targetHz > m.speed ? upS : downS, seconds);
    } else if (m.parked) {
        return 0.0;
    } else {
        const double remaining = 1.0 - m.turn;  // to the next neutral angle
        const double least = remaining / (2.0 * downS);
        if (!m.landing && m.speed < least) {
            // Too slow to land soon: pick up a little speed first.
            advance = approach(m, least, upS, seconds);
        } else if (m.landing || m.speed * downS <= 2.0 * remaining) {
            // Landing: the constant deceleration that stops exactly on the
            // neutral angle, never harder than coasting would be.
            m.landing = true;
            const double deceleration = m.speed * m.speed / (2.0 * remaining);
            const double end = m.speed - deceleration * seconds;
            advance = m.speed * seconds - 0.5 * deceleration * seconds * seconds;
            if (end <= 0.0 || advance >= remaining || remaining < 1e-9) {
                m.speed = 0.0;
                m.turn = 0.0;
                m.parked = true;
                m.landing = false;
                return remaining;
            }
            m.speed = end;
        } else {
            advance = approach(m, 0.0, downS, seconds);  // coasting
        }
    }
    m.turn += advance;
    m.turn -= std::floor(m.turn);
    return advance;
}
