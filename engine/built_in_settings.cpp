#include <cmath>

#include "engine/engine.h"

// Kept apart from construction so that the settings reader and its tests can
// start from the same defaults without pulling in the whole engine.
EngineSettings builtInSettings() {
    EngineSettings s{};
    const int8_t offsets[kDrawbarCount] = {-12, 7, 0, 12, 19, 24, 28, 31, 36};
    for (int d = 0; d < kDrawbarCount; ++d) {
        s.keyOffsets[d] = offsets[d];
        s.drawbarControllers[d] = static_cast<uint8_t>(20 + d);
    }
    s.velocityCurveDefault = 0;
    s.onOffsetDefaultUs = 5000;
    s.viewScale = 1.5f;
    for (int k = 0; k < kWheelCount; ++k) {
        // Equal temperament from MIDI note 36; wheel 33 is 440 Hz.
        s.wheelDefs[k].group = k / 10 < kGroupCount ? k / 10 : kGroupCount - 1;
        s.wheelDefs[k].frequency = static_cast<float>(440.0 * std::pow(2.0, (k - 33) / 12.0));
        s.wheelDefs[k].level = static_cast<float>(1000 - 2 * k);
    }
    return s;
}
