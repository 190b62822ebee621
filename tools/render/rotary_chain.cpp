/*
 * Puts a second plug-in between the organ's renderer and the file. openRotary must succeed first:
 * it loads and starts the effect and sizes the four buffers kept in the chain. The sink then
 * copies each block in, processes it and passes the result on, while the event tap sends the
 * effect the same MIDI. Both closures hold the chain by reference, so it must outlive them and
 * stay where it is.
 */
#include "tools/render/rotary_chain.h"

namespace render {

RotaryOpen openRotary(RotaryChain& chain, const std::string& path, const RenderSettings& settings,
                      const std::vector<std::string>& parameters, std::string& error) {
    chain.plugin = host::loadPlugin(path);
    if (!chain.plugin) {
        error = "the rotary effect failed to load: " + chain.plugin.error;
        return RotaryOpen::loadFailed;
    }
    // The sink hands over two input and two output buffers, so an effect with fewer of either is
    // refused here.
    if (chain.plugin.effect->magic != vst::kEffectMagic || chain.plugin.effect->numInputs < 2 ||
        chain.plugin.effect->numOutputs < 2 || !chain.plugin.effect->processReplacing) {
        error = path + " is not a stereo VST 2.4 effect";
        return RotaryOpen::loadFailed;
    }
    std::vector<ParameterValue> values;
    for (const std::string& text : parameters) {
        ParameterValue p{};
        const ParameterParse r = parseParameter(chain.plugin, text, p, error);
        if (r != ParameterParse::ok)
            return r == ParameterParse::unknown ? RotaryOpen::unknownParameter
                                                : RotaryOpen::badParameter;
        values.push_back(p);
    }
    // The program and parameter values in settings belong to the organ, so the copy keeps the rest
    // and replaces both.
    RenderSettings own = settings;
    own.program = 0;
    own.parameters = values;
    startPlugin(chain.plugin, own);
    const size_t block = static_cast<size_t>(settings.blockSize);
    chain.inLeft.assign(block, 0.0f);
    chain.inRight.assign(block, 0.0f);
    chain.outLeft.assign(block, 0.0f);
    chain.outRight.assign(block, 0.0f);
    return RotaryOpen::ok;
}

AudioSink rotarySink(RotaryChain& chain, AudioSink next) {
    return [&chain, next](const float* const* channel, int frames) {
        // Grows the buffers only when a block exceeds their size: after an opening at 512, a block
        // of 600 resizes once and later ones reuse the room.
        if (static_cast<size_t>(frames) > chain.inLeft.size()) {
            const size_t n = static_cast<size_t>(frames);
            chain.inLeft.resize(n);
            chain.inRight.resize(n);
            chain.outLeft.resize(n);
            chain.outRight.resize(n);
        }
        std::copy(channel[0], channel[0] + frames, chain.inLeft.begin());
        std::copy(channel[1], channel[1] + frames, chain.inRight.begin());
        chain.plugin.processEffect(chain.inLeft.data(), chain.inRight.data(), chain.outLeft.data(),
                                   chain.outRight.data(), frames);
        const float* out[2] = {chain.outLeft.data(), chain.outRight.data()};
        return next(out, frames);
    };
}

EventTap rotaryEvents(RotaryChain& chain) {
    return [&chain](const std::vector<host::MidiMessage>& events) { chain.plugin.sendMidi(events); };
}

std::string defaultRotaryPath() { return host::siblingPluginPath("zelRotary"); }

}  // namespace render
