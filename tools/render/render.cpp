/*
 * Starts a plug-in, drives it through a schedule block by block into a sink, and turns parameter
 * text into index and value pairs. Those pairs have the type RenderSettings holds, and startPlugin
 * applies them before renderPiece asks for audio. renderPiece sends a block's MIDI first, then
 * processes it, measures it and hands it on, until the tail is over or the sink refuses.
 * parseParameter splits the text, finds the parameter, then lets classifyValue decide whether
 * findShownValue must search for the value.
 */
#include "tools/render/render.h"

#include "tools/render/shown_value.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace render {

// Parameters follow the program because choosing a program can replace their values; if an index
// occurs twice, the later entry is set last.
void startPlugin(const host::Plugin& plugin, const RenderSettings& settings) {
    plugin.open();
    plugin.setSampleRate(static_cast<float>(settings.sampleRate));
    plugin.setBlockSize(settings.blockSize);
    plugin.setProgram(settings.program);
    for (const ParameterValue& p : settings.parameters) plugin.setParameter(p.index, p.value);
    plugin.resume();
}

bool renderPiece(const host::Plugin& plugin, const midi::Schedule& schedule,
                 const RenderSettings& settings, const AudioSink& sink,
                 const ProgressReport& progress, RenderLevels& levels) {
    levels = RenderLevels{};
    const int block = settings.blockSize;
    const int64_t musicEnd = schedule.endFrame;
    // With the default settings this is 0.5 * 44100 = 22050 frames.
    const int64_t quietNeeded = static_cast<int64_t>(settings.silenceSeconds * settings.sampleRate);
    const int64_t hardEnd =
        musicEnd + static_cast<int64_t>(settings.maxTailSeconds * settings.sampleRate);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    std::vector<host::MidiMessage> events;
    const std::vector<midi::TimedMessage>& messages = schedule.messages;
    size_t next = 0;
    int64_t quietRun = 0;  // consecutive quiet frames so far
    int64_t blockStart = 0;
    bool done = false;
    // The end is decided sample by sample, so the file's length does not
    // depend on the block size.
    while (!done) {
        events.clear();
        // Takes each message once and relies on frame order. With blocks of 512, a message at
        // frame 1000 goes into the block starting at 512, at offset 488.
        while (next < messages.size() && messages[next].frame < blockStart + block) {
            const midi::TimedMessage& m = messages[next++];
            host::MidiMessage e{};
            e.deltaFrames = static_cast<int32_t>(m.frame - blockStart);
            for (int b = 0; b < 3; ++b) e.bytes[b] = m.bytes[b];
            events.push_back(e);
        }
        plugin.sendMidi(events);
        if (settings.eventTap) settings.eventTap(events);
        plugin.process(left.data(), right.data(), block);

        int keep = block;
        for (int i = 0; i < block; ++i) {
            float a = std::fabs(left[i]), b = std::fabs(right[i]);
            float louder = a > b ? a : b;
            if (louder > levels.peak) levels.peak = louder;
            levels.sumSquares += double(left[i]) * left[i] + double(right[i]) * right[i];
            // The run also counts during the music, so a piece that has already been quiet for
            // long enough stops right at musicEnd. A sample exactly at silenceLevel counts as
            // sound.
            quietRun = louder < settings.silenceLevel ? quietRun + 1 : 0;
            int64_t frames = blockStart + i + 1;
            if (frames >= musicEnd && (quietRun >= quietNeeded || frames >= hardEnd)) {
                // The plug-in has filled the whole block, but samples after this one reach neither
                // the levels nor the sink.
                keep = i + 1;
                done = true;
                break;
            }
        }
        const float* channel[2] = {left.data(), right.data()};
        if (!sink(channel, keep)) return false;
        levels.frames += keep;
        blockStart += block;
        if (progress) progress(levels.frames, musicEnd, levels.frames > musicEnd);
    }
    return true;
}

namespace {

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

int32_t findParameter(const host::Plugin& plugin, const std::string& key) {
    const int32_t count = plugin.effect->numParams;
    std::string k = trimmed(key);
    // A key of digits alone is taken as an index, so a parameter with such a name is reached only
    // by its number.
    if (allDigits(k)) {
        // Longer digit strings are refused before atoi, whose int result could not hold a very
        // large number.
        if (k.size() > 6) return -1;
        int32_t index = std::atoi(k.c_str());
        return index < count ? index : -1;
    }
    std::string wanted = lowered(k);
    // The first match wins when several parameters share a name.
    for (int32_t i = 0; i < count; ++i)
        if (lowered(trimmed(plugin.parameterName(i))) == wanted) return i;
    return -1;
}

bool splitParameter(const std::string& text, std::string& key, std::string& value,
                    std::string& error) {
    // Splitting at the last equals sign lets a name contain one: "A=B=0.5" gives key "A=B" and
    // value "0.5".
    size_t eq = text.find_last_of('=');
    if (eq == std::string::npos) {
        error = "--param expects NAME=VALUE or INDEX=VALUE, got \"" + text + "\"";
        return false;
    }
    key = trimmed(text.substr(0, eq));
    value = trimmed(text.substr(eq + 1));
    if (key.empty()) {
        error = "--param \"" + text + "\" names no parameter";
        return false;
    }
    if (value.empty()) {
        error = "--param \"" + text + "\" gives no value";
        return false;
    }
    return true;
}

ParameterParse parseParameter(const host::Plugin& plugin, const std::string& text,
                              ParameterValue& out, std::string& error, std::string* shown) {
    std::string key, valueText;
    if (!splitParameter(text, key, valueText, error)) return ParameterParse::malformed;
    int32_t index = findParameter(plugin, key);
    if (index < 0) {
        error = "unknown parameter \"" + key + "\"; the plug-in has";
        for (int32_t i = 0; i < plugin.effect->numParams; ++i)
            error += (i ? ", " : " ") + std::to_string(i) + " \"" +
                     trimmed(plugin.parameterName(i)) + "\"";
        return ParameterParse::unknown;
    }
    const std::string name = "\"" + trimmed(plugin.parameterName(index)) + "\": ";
    float value = 0.0f;
    switch (classifyValue(valueText, plugin.parameterLabel(index), value, error)) {
    case ShownParse::invalid:
        error = name + error;
        return ParameterParse::malformed;
    case ShownParse::hostValue:
        if (shown) *shown = shownText(plugin, index, value);
        break;
    case ShownParse::shown: {
        ShownValue found;
        if (!findShownValue(plugin, index, valueText, found, error)) {
            error = name + error;
            return ParameterParse::malformed;
        }
        value = found.value;
        if (shown) *shown = found.display;
        break;
    }
    }
    // Reached only once both the parameter and its value are settled, so out stays untouched on
    // failure.
    out = ParameterValue{index, value};
    return ParameterParse::ok;
}

double toDecibels(double amplitude) {
    // Zero has no finite logarithm, and a negative input gets the same answer.
    if (amplitude <= 0.0) return -std::numeric_limits<double>::infinity();
    // An amplitude of 0.1 gives 20 * -1 = -20 dB.
    return 20.0 * std::log10(amplitude);
}

}  // namespace render
