// The rotary effect chained after the organ in the renderer: it hears the
// organ's output block by block and the same MIDI (so the piece's wheel and
// pedals drive its speed), and hands its own output on to the file.
#pragma once

#include <string>
#include <vector>

#include "tools/host/vst_host.h"
#include "tools/render/render.h"

namespace render {

struct RotaryChain {
    host::Plugin plugin;
    std::vector<float> inLeft, inRight, outLeft, outRight;
};

enum class RotaryOpen { ok, loadFailed, badParameter, unknownParameter };

// Loads the effect from path, starts it as a host would at the settings'
// rate and block size, then sets each "NAME=VALUE" of parameters.
RotaryOpen openRotary(RotaryChain& chain, const std::string& path, const RenderSettings& settings,
                      const std::vector<std::string>& parameters, std::string& error);

// A sink that runs each block through the effect, then into next.
AudioSink rotarySink(RotaryChain& chain, AudioSink next);

// Hands each block's MIDI to the effect as well.
EventTap rotaryEvents(RotaryChain& chain);

// The effect binary built beside the calling executable.
std::string defaultRotaryPath();

}  // namespace render
