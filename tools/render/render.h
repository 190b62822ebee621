// Plays a scheduled MIDI piece through a loaded plug-in as a host does:
// start-up in host order, then block after block one event list (each
// message at its exact offset inside the block) and one processReplacing.
// After the music the render runs on until the output has been quiet for a
// while, or a tail limit is reached, so a file never stops mid-sound.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/host/vst_host.h"
#include "tools/render/midi_schedule.h"

namespace render {

struct ParameterValue {
    int32_t index;
    float value;  // normalised 0..1
};

// Sees each block's MIDI as it goes to the plug-in (for an effect chained after it).
using EventTap = std::function<void(const std::vector<host::MidiMessage>& events)>;

struct RenderSettings {
    int sampleRate = 44100;
    int blockSize = 512;
    int program = 0;
    std::vector<ParameterValue> parameters;  // applied in order, after the program
    double silenceSeconds = 0.5;             // this long below silenceLevel ends the tail
    float silenceLevel = 1e-5f;              // -100 dBFS
    double maxTailSeconds = 30.0;            // the tail never runs longer than this after the music
    EventTap eventTap;                       // empty: the plug-in alone hears the MIDI
};

struct RenderLevels {
    int64_t frames = 0;       // frames delivered to the sink
    float peak = 0.0f;        // largest magnitude over both channels
    double sumSquares = 0.0;  // over both channels
};

// Receives the rendered audio, channel[0] left and channel[1] right.
using AudioSink = std::function<bool(const float* const* channel, int frames)>;
// Told how far the render is: frames done, frames of music, in the tail or not.
using ProgressReport = std::function<void(int64_t done, int64_t musicFrames, bool inTail)>;

// Host start-up order: open, sample rate, block size, program, parameters,
// resume.
void startPlugin(const host::Plugin& plugin, const RenderSettings& settings);

// Renders the whole piece into sink; false if the sink refused a block.
bool renderPiece(const host::Plugin& plugin, const midi::Schedule& schedule,
                 const RenderSettings& settings, const AudioSink& sink,
                 const ProgressReport& progress, RenderLevels& levels);

// Finds a parameter by index ("22") or by the name the plug-in reports
// (case and surrounding spaces ignored). -1 if there is none.
int32_t findParameter(const host::Plugin& plugin, const std::string& key);

// The syntax half of parseParameter, needing no plug-in: "KEY=VALUE" with
// both halves present.
bool splitParameter(const std::string& text, std::string& key, std::string& value,
                    std::string& error);

// Parses "NAME=VALUE" or "INDEX=VALUE" against the plug-in. VALUE is a host
// value from 0 to 1, or the value as the plug-in shows it: with its unit
// ("130%", "200 Hz", "12.5ms"), a number beyond 1 ("DB3: 8'=8") or an option
// name ("3rd"). On failure error says why (an unknown name lists the known
// ones). shown, when given, receives the display of the chosen value. The
// plug-in's parameter is changed while a shown value is looked up.
enum class ParameterParse { ok, malformed, unknown };
ParameterParse parseParameter(const host::Plugin& plugin, const std::string& text,
                              ParameterValue& out, std::string& error,
                              std::string* shown = nullptr);

double toDecibels(double amplitude);  // -inf for 0

}  // namespace render
