// zel_render: plays a Standard MIDI File through the plug-in binary, as a
// host would, and writes the audio to a WAV or FLAC file.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
// Windows spells these two with a leading underscore; the mapping lets main use one spelling on
// both platforms.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "tools/common/tool_help.h"
#include "tools/host/vst_host.h"
#include "tools/render/playable_notes.h"
#include "tools/render/progress_text.h"
#include "tools/render/audio_file.h"
#include "tools/render/midi_file.h"
#include "tools/render/midi_schedule.h"
#include "tools/render/render.h"
#include "tools/render/rotary_chain.h"

namespace {

// The numbers are part of the command line's contract and are listed again in kHelp, so change
// both together. The helpers below return -1 for "carry on", which is why the codes must not be
// negative.
enum ExitCode {
    kOk = 0,
    kUsage = 1,
    kMidiMissing = 2,
    kMidiMalformed = 3,
    kPluginFailed = 4,
    kBadSetting = 5,
    kOutputFailed = 6,
    kNothingToPlay = 7,
};

// The defaults quoted here are set separately in Options, and the accepted ranges in parseOptions;
// nothing ties them together, so an edit to one needs the other.
const char* kHelp =
    "usage: zel_render [options] INPUT.mid [OUTPUT.wav|OUTPUT.flac|OUTPUT.ogg]\n"
    "\n"
    "Plays a Standard MIDI File (format 0 or 1) through the organ plug-in and\n"
    "writes stereo audio. The file type follows OUTPUT's extension (.ogg is Ogg\n"
    "Vorbis, which browsers play); without OUTPUT the audio goes to INPUT with the\n"
    "extension .wav. The file appears only when the render is complete: a failed\n"
    "write leaves no partial file (and an older file of that name as it was).\n"
    "\n"
    "options:\n"
    "  -p, --plugin PATH      plug-in binary (default: $ZEL_PLUGIN, else the one\n"
    "                         beside this tool, else ../lib/vst/zelOrgan.so)\n"
    "  -P, --program N        program number (default 0)\n"
    "      --param NAME=V     set a parameter before playing, by the name the\n"
    "                         plug-in reports or by index; V is the host value\n"
    "                         from 0 to 1, or the value as the plug-in shows it:\n"
    "                         with its unit, above 1, or an option name, e.g.\n"
    "                         --param Volume=130% --param \"HP filter=200Hz\"\n"
    "                         --param \"DB3: 8'=8\" --param Percussion=3rd\n"
    "                         --param 22=0.75; repeatable (zel_info lists the\n"
    "                         names); the value used is printed\n"
    "  -r, --rate HZ          sample rate (default 44100)\n"
    "  -b, --block FRAMES     host block size (default 512; the audio does not\n"
    "                         depend on it)\n"
    "  -f, --format F         sample format: 16, 24 or float (default 24;\n"
    "                         FLAC takes 16 or 24)\n"
    "      --tail SECONDS     after the music, render until the output has been\n"
    "                         below -100 dBFS for 0.5 s, but at most this long\n"
    "                         (default 30)\n"
    "      --max-length S     refuse a piece whose music lasts longer (default 3600)\n"
    "      --allow-silent     render even when the file has no note the organ\n"
    "                         plays (exit code 0 instead of 7)\n"
    "      --rotary           chain the rotary effect (built beside this tool)\n"
    "                         after the organ; it hears the piece's MIDI too, so\n"
    "                         the modulation wheel and pedals drive its speed\n"
    "      --rotary-param NAME=V\n"
    "                         set a rotary parameter, as --param does for the\n"
    "                         organ; repeatable, implies --rotary,\n"
    "                         e.g. --rotary-param Drive=30% --rotary-param Speed=Fast\n"
    "  -q, --quiet            no progress bar, no summary or parameter lines\n"
    "  -h, --help             this text\n"
    "      --version          the tool's version\n"
    "\n"
    "A progress bar with the time left goes to stderr when it is a terminal; a\n"
    "summary line (length, peak and RMS level, speed) goes to stdout. The organ\n"
    "plays notes 36 to 114 (C2 to D8); notes outside are counted and reported.\n"
    "\n"
    "exit codes:\n"
    "  0  rendered\n"
    "  1  bad command line\n"
    "  2  MIDI file missing or unreadable\n"
    "  3  MIDI file malformed (truncated, bad header, track past the end of the\n"
    "     file, empty), of an unsupported kind (format 2), or longer than\n"
    "     --max-length\n"
    "  4  the plug-in (or the rotary effect) failed to load\n"
    "  5  unknown parameter name or index, a value the parameter does not show,\n"
    "     or program out of range\n"
    "  6  the audio file cannot be written (nothing is left behind)\n"
    "  7  the MIDI file has no note the organ plays (none at all, or all outside\n"
    "     36 to 114); --allow-silent renders it anyway\n";

// Filled by parseOptions. Both parameter lists keep the raw NAME=V text, because a name or a shown
// value can only be resolved once the plug-in concerned is loaded.
struct Options {
    std::string input;
    std::string output;
    std::string plugin;
    int program = 0;
    std::vector<std::string> parameters;
    int sampleRate = 44100;
    int blockSize = 512;
    audio::SampleFormat format = audio::SampleFormat::pcm24;
    double tailSeconds = 30.0;
    double maxLengthSeconds = 3600.0;
    bool quiet = false;
    bool allowSilent = false;
    bool rotary = false;
    std::vector<std::string> rotaryParameters;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "zel_render: %s\n(see zel_render --help)\n", message.c_str());
    return kUsage;
}

bool parseInt(const char* text, long low, long high, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // The whole text must be a number: "512x" stops at the x and is refused, and so is an empty
    // string. A number too big for long comes back as LONG_MAX and fails the upper limit. On
    // failure out keeps its default.
    if (end == text || *end != 0 || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

bool parseSeconds(const char* text, double high, double& out) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // Written as a negated range so that "nan", which strtod accepts, is refused too: each
    // comparison with it is false.
    if (end == text || *end != 0 || !(v >= 0.0 && v <= high)) return false;
    out = v;
    return true;
}

// The rotary options; true when a is one of them, with code the exit code
// of a mistake (else -1).
template <class Value>
bool parseRotaryOption(const std::string& a, Value& value, Options& o, int& code) {
    // Set first, so a plain return means no mistake. The caller needs both results: false sends it
    // on to the next option, true with a code of 0 or more ends the program.
    code = -1;
    if (a == "--rotary") {
        o.rotary = true;
        return true;
    }
    if (a != "--rotary-param") return false;
    const char* v = nullptr;
    std::string key, valueText, error;
    // value is the closure from parseOptions, hence the template; calling it consumes the next
    // argument there, so it must be called once per option.
    if (!value(v)) {
        code = usageError("--rotary-param needs NAME=VALUE");
    } else if (!render::splitParameter(v, key, valueText, error)) {
        code = usageError(error);
    } else {
        o.rotary = true;
        o.rotaryParameters.push_back(v);
    }
    return true;
}

// Loads and starts the rotary effect when asked for; -1 when fine (or not
// asked for), else the exit code.
int openRotaryFor(const Options& o, render::RotaryChain& chain,
                  const render::RenderSettings& settings) {
    // Must come after the organ's settings are filled in, as the effect takes its rate and block
    // size from them. Without --rotary the chain stays unloaded, which main later tests to decide
    // whether to link it in.
    if (!o.rotary) return -1;
    std::string error;
    const render::RotaryOpen r =
        render::openRotary(chain, render::defaultRotaryPath(), settings, o.rotaryParameters, error);
    if (r == render::RotaryOpen::ok) return -1;
    std::fprintf(stderr, "zel_render: %s\n", error.c_str());
    // Both kinds of parameter mistake share one exit code; only a load failure is told apart.
    return r == render::RotaryOpen::loadFailed ? kPluginFailed : kBadSetting;
}

// Returns -1 when the options are fine, else the exit code.
int parseOptions(int argc, char** argv, Options& o) {
    // kOk is 0 and so counts as an exit code for main, which stops there. The loop below is not
    // reached, so mistakes elsewhere on the line go unreported.
    if (tool::answeredHelpOrVersion(argc, argv, "zel_render", kHelp)) return kOk;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // Whatever follows is taken: "-p -q" makes "-q" the path. At the end of the line it
        // returns false and leaves i alone.
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (a == "-q" || a == "--quiet") {
            o.quiet = true;
        } else if (a == "--allow-silent") {
            o.allowSilent = true;
        } else if (a == "-p" || a == "--plugin") {
            if (!value(v)) return usageError(a + " needs a path");
            o.plugin = v;
        } else if (a == "-P" || a == "--program") {
            // Only a rough bound, since the number of programs is not known yet; main checks the
            // real range after loading and answers with kBadSetting instead.
            if (!value(v) || !parseInt(v, 0, 1 << 20, o.program))
                return usageError(a + " needs a program number");
        } else if (a == "--param") {
            if (!value(v)) return usageError("--param needs NAME=VALUE");
            std::string key, valueText, error;
            // Checks the form only and discards the pieces. A malformed pair is thus a usage error
            // (1) found before any file is opened, while an unknown name surfaces in
            // readParameters as 5.
            if (!render::splitParameter(v, key, valueText, error)) return usageError(error);
            o.parameters.push_back(v);
        } else if (int code = -1; parseRotaryOption(a, value, o, code)) {
            if (code >= 0) return code;
        } else if (a == "-r" || a == "--rate") {
            if (!value(v) || !parseInt(v, 8000, 384000, o.sampleRate))
                return usageError(a + " needs a sample rate from 8000 to 384000 Hz");
        } else if (a == "-b" || a == "--block") {
            if (!value(v) || !parseInt(v, 1, 65536, o.blockSize))
                return usageError(a + " needs a block size from 1 to 65536 frames");
        } else if (a == "-f" || a == "--format") {
            if (!value(v)) return usageError(a + " needs 16, 24 or float");
            std::string f = v;
            if (f == "16")
                o.format = audio::SampleFormat::pcm16;
            else if (f == "24")
                o.format = audio::SampleFormat::pcm24;
            else if (f == "float" || f == "32")
                o.format = audio::SampleFormat::float32;
            else
                return usageError("unknown sample format \"" + f + "\" (16, 24 or float)");
        } else if (a == "--tail") {
            if (!value(v) || !parseSeconds(v, 3600.0, o.tailSeconds))
                return usageError("--tail needs seconds from 0 to 3600");
        } else if (a == "--max-length") {
            if (!value(v) || !parseSeconds(v, 86400.0, o.maxLengthSeconds))
                return usageError("--max-length needs seconds from 0 to 86400");
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this branch and falls through to the file names.
            return usageError("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty()) return usageError("no MIDI file given");
    if (positional.size() > 2) return usageError("too many file names");
    o.input = positional[0];
    if (positional.size() == 2) {
        o.output = positional[1];
    } else {
        // The last dot counts as an extension only if it comes after the last separator: "a/b.mid"
        // gives "a/b.wav", but in "set.1/tune" the dot belongs to the folder, so the result is
        // "set.1/tune.wav".
        size_t dot = o.input.find_last_of('.'), slash = o.input.find_last_of("/\\");
        bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        o.output = (hasExt ? o.input.substr(0, dot) : o.input) + ".wav";
    }
    return -1;
}

// A one-line bar redrawn in place, only when what it shows changes.
struct ProgressBar {
    bool enabled = false;
    // Holds a percentage from 0 to 100 during the music and 1000 plus tenths of a second in the
    // tail; -1 means nothing has been drawn yet.
    int lastShown = -1;
    std::string lastLeft;
    int sampleRate = 44100;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// Called with positions in frames; done keeps counting past music in the tail. Each line starts
// with a carriage return and ends padded with blanks, so a shorter text covers the longer one
// before it.
void drawProgress(ProgressBar& bar, int64_t done, int64_t music, bool inTail) {
    if (!bar.enabled) return;
    if (inTail) {
        // Tenths of a second since the music ended: 66150 frames past it at 44100 Hz give 15,
        // shown as "+1.5 s".
        int tenths = static_cast<int>((done - music) * 10 / bar.sampleRate);
        // The offset of 1000 keeps tail values apart from percentages. Without it, a tail starting
        // at 10.0 s could be mistaken for the 100 % already on screen.
        if (tenths + 1000 == bar.lastShown) return;
        bar.lastShown = tenths + 1000;
        std::fprintf(stderr, "\r  [%s] 100%%  tail +%d.%d s%20s", std::string(30, '#').c_str(),
                     tenths / 10, tenths % 10, "");
    } else {
        // A piece of zero length counts as complete, which avoids dividing by zero. The
        // multiplication comes first because done / music in integers would be 0 until the end.
        int percent = music > 0 ? static_cast<int>(done * 100 / music) : 100;
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - bar.started).count();
        std::string left = render::timeLeftText(elapsed, done, music);
        // The time left can change while the percentage stands still, so both are compared. The
        // elapsed seconds are not: they refresh only when one of these two does.
        if (percent == bar.lastShown && left == bar.lastLeft) return;
        bar.lastShown = percent;
        bar.lastLeft = left;
        // Scales to the bar's 30 cells, so 50 % fills 15. It relies on a percentage from 0 to 100,
        // as the rest is drawn with 30 - filled characters.
        int filled = percent * 30 / 100;
        std::fprintf(stderr, "\r  [%s%s] %3d%%  %.1f / %.1f s  %-14s",
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(30 - filled), '.').c_str(), percent,
                     double(done) / bar.sampleRate, double(music) / bar.sampleRate, left.c_str());
    }
    // The line has no newline that would push it out, so it is flushed explicitly.
    std::fflush(stderr);
}

const char* formatName(audio::SampleFormat f) {
    switch (f) {
    case audio::SampleFormat::pcm16: return "16-bit";
    case audio::SampleFormat::pcm24: return "24-bit";
    case audio::SampleFormat::float32: return "32-bit float";
    }
    return "";
}

const char* containerName(audio::Container c) {
    switch (c) {
    case audio::Container::wav: return "WAV";
    case audio::Container::flac: return "FLAC";
    case audio::Container::ogg: return "Ogg Vorbis";
    }
    return "";
}

// -1 when the piece has notes to play (or silence is allowed), else the exit
// code. Notes outside the keyboard are reported either way.
int checkPlayableNotes(const Options& o, const midi::Schedule& schedule) {
    // Needs only the schedule, so main can run it before loading the plug-in. --quiet drops the
    // note about keys out of range, but not the messages below for a piece with nothing to hear.
    const render::NoteCount notes = render::countNotes(schedule);
    if (notes.outside > 0 && !o.quiet)
        std::fprintf(stderr,
                     "zel_render: %s: %lld of %lld notes lie outside the organ's keys (notes %d "
                     "to %d) and are not heard\n",
                     o.input.c_str(), static_cast<long long>(notes.outside),
                     static_cast<long long>(notes.outside + notes.playable), render::kLowestNote,
                     render::kHighestNote);
    // One playable note is enough to go on. Past this point the piece is silent, and what remains
    // is to say why and whether that was asked for.
    if (notes.playable > 0) return -1;
    const char* what = notes.outside > 0 ? "has only notes outside the organ's keys"
                                         : "has no notes at all";
    if (o.allowSilent) {
        std::fprintf(stderr, "zel_render: %s %s; rendering silence as asked (--allow-silent)\n",
                     o.input.c_str(), what);
        return -1;
    }
    std::fprintf(stderr,
                 "zel_render: %s %s (the organ plays notes %d to %d, C2 to D8): nothing to "
                 "hear, so no file was written. %sgive --allow-silent to render it anyway\n",
                 o.input.c_str(), what, render::kLowestNote, render::kHighestNote,
                 notes.outside > 0 ? "Transpose the part into that range, or " : "");
    return kNothingToPlay;
}

// Reads the --param values against the plug-in and says which value each
// one became. -1 when all are fine, else the exit code.
int readParameters(const host::Plugin& plugin, const Options& o, render::RenderSettings& settings) {
    // Stops at the first bad value. Accepted ones are added to settings.parameters in command-line
    // order, and a name given twice is kept twice. The plug-in has to be loaded by now, but main
    // starts it only later, with these settings.
    for (const std::string& text : o.parameters) {
        render::ParameterValue p{};
        std::string error, shown;
        render::ParameterParse r = render::parseParameter(plugin, text, p, error, &shown);
        if (r != render::ParameterParse::ok) {
            // Errors go to stderr even with --quiet, which only hides the lines on stdout that
            // report the values used.
            std::fprintf(stderr, "zel_render: %s\n", error.c_str());
            return kBadSetting;
        }
        if (!o.quiet)
            std::printf("parameter %d \"%s\" = %s (host value %.6g)\n", p.index,
                        plugin.parameterName(p.index).c_str(), shown.c_str(), double(p.value));
        settings.parameters.push_back(p);
    }
    return -1;
}

// The suffix keeps the file in the output's own folder, so the later rename does not cross file
// systems. It also hides the extension: "tune.wav.partial" no longer tells the container, so main
// works that out from the final name.
std::string partialPath(const std::string& output) { return output + ".partial"; }

// Puts the finished file in place of any older one.
bool publishFile(const std::string& partial, const std::string& output, std::string& error) {
    std::error_code failed;
    // Replaces an existing file of that name in one step. The overload with an error code is used
    // so that a failure comes back as a message instead of an exception.
    std::filesystem::rename(partial, output, failed);
    if (failed) error = "cannot rename " + partial + ": " + failed.message();
    return !failed;
}

std::string decibelText(double amplitude) {
    // Zero has no finite level in decibels, so silence gets its own text.
    if (amplitude <= 0.0) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", render::toDecibels(amplitude));
    return text;
}

}  // namespace

// Runs from cheap checks to costly work: options, output type, MIDI file, notes, plug-in,
// parameters, effect, and only then the output file. An error in any of the earlier stages
// therefore returns without having created or touched a file. From the file's creation on, each
// failure removes the partial file before returning.
int main(int argc, char** argv) {
    Options o;
    int code = parseOptions(argc, argv, o);
    if (code >= 0) return code;

    audio::AudioFileLayout layout;
    layout.format = o.format;
    layout.sampleRate = o.sampleRate;
    std::string error;
    // Takes the container from the final name, before the partial suffix is added, and fails early
    // rather than after a long render.
    if (!audio::containerForPath(o.output, layout.container))
        return usageError("the output file must end in .wav, .flac or .ogg: " + o.output);
    // Depends on the container set just above, because the formats allowed differ: FLAC, for one,
    // takes no float.
    if (!audio::canWrite(layout, error)) return usageError(error);

    midi::MidiFile song;
    midi::MidiResult read = midi::readMidiFile(o.input, song);
    if (read.status != midi::MidiStatus::ok) {
        std::fprintf(stderr, "zel_render: %s: %s\n", o.input.c_str(), read.message.c_str());
        // Only a file that cannot be opened gives 2; each other status gives 3.
        return read.status == midi::MidiStatus::cannotOpen ? kMidiMissing : kMidiMalformed;
    }
    midi::Schedule schedule;
    midi::scheduleMidi(song, o.sampleRate, schedule);
    // endFrame counts frames at the output rate, so the limit is scaled to match: 3600 s at 44100
    // Hz is 158,760,000 frames. A piece of exactly that length passes. The tail is limited
    // separately, by maxTailSeconds.
    if (double(schedule.endFrame) > o.maxLengthSeconds * o.sampleRate) {
        std::fprintf(stderr,
                     "zel_render: %s: the music lasts %.0f s, longer than the limit of %.0f s "
                     "(--max-length)\n",
                     o.input.c_str(), double(schedule.endFrame) / o.sampleRate, o.maxLengthSeconds);
        return kMidiMalformed;
    }
    if (int silent = checkPlayableNotes(o, schedule); silent >= 0) return silent;

    std::string pluginPath = o.plugin.empty() ? host::defaultPluginPath() : o.plugin;
    host::Plugin plugin = host::loadPlugin(pluginPath);
    if (!plugin) {
        std::fprintf(stderr, "zel_render: the plug-in failed to load: %s\n", plugin.error.c_str());
        return kPluginFailed;
    }
    // Two outputs are required because the sink is fed stereo. Inputs are not checked as they are
    // for the rotary effect, since the organ is played by MIDI.
    if (plugin.effect->magic != vst::kEffectMagic || plugin.effect->numOutputs < 2 ||
        !plugin.effect->processReplacing) {
        std::fprintf(stderr, "zel_render: %s is not a stereo VST 2.4 plug-in\n",
                     pluginPath.c_str());
        return kPluginFailed;
    }

    render::RenderSettings settings;
    settings.sampleRate = o.sampleRate;
    settings.blockSize = o.blockSize;
    settings.maxTailSeconds = o.tailSeconds;
    // parseInt has already ruled out negative numbers, so only the upper end is left to check.
    if (o.program >= plugin.effect->numPrograms) {
        std::fprintf(stderr, "zel_render: program %d out of range; the plug-in has %d (0 to %d)\n",
                     o.program, plugin.effect->numPrograms, plugin.effect->numPrograms - 1);
        return kBadSetting;
    }
    settings.program = o.program;
    if (int bad = readParameters(plugin, o, settings); bad >= 0) return bad;

    // Declared here rather than inside a branch because the sink and the event tap refer to it
    // throughout the render.
    render::RotaryChain rotary;
    code = openRotaryFor(o, rotary, settings);
    if (code >= 0) return code;

    // Written under a temporary name and renamed when complete, so a failed
    // write leaves nothing half-written behind.
    const std::string partial = partialPath(o.output);
    // From a successful return on, closeAudioFile must be reached on each path; the code below has
    // no early exit before it.
    audio::AudioFile* out = audio::createAudioFile(partial, layout, error);
    if (!out) {
        std::fprintf(stderr, "zel_render: %s\n", error.c_str());
        // Creation may have failed after the file appeared on disk. If there is none, this call
        // does nothing.
        std::remove(partial.c_str());
        return kOutputFailed;
    }

    // The last link of the chain. Its result tells whether the write succeeded, and rotarySink
    // passes it back unchanged.
    render::AudioSink sink = [&](const float* const* channel, int frames) {
        return audio::writeAudioFrames(*out, channel, frames);
    };
    if (rotary.plugin) {
        // Must be set before startPlugin and renderPiece receive the settings, or the effect would
        // miss the MIDI that drives its speed.
        settings.eventTap = render::rotaryEvents(rotary);
        // rotarySink takes the present sink by value, so assigning the result to the same variable
        // wraps the file writer instead of making the sink call itself.
        sink = render::rotarySink(rotary, sink);
    }

    ProgressBar bar;
    // With stderr sent to a file or pipe, the carriage returns would pile up as text, so the bar
    // is drawn only on a terminal.
    bar.enabled = !o.quiet && isatty(fileno(stderr));
    bar.sampleRate = o.sampleRate;
    render::startPlugin(plugin, settings);
    render::RenderLevels levels;
    // Taken after loading and starting, so the speed reported covers rendering and writing alone.
    // The bar shares it for its time-left estimate.
    auto started = std::chrono::steady_clock::now();
    bar.started = started;
    bool ok = render::renderPiece(
        plugin, schedule, settings, sink,
        [&](int64_t done, int64_t music, bool inTail) { drawProgress(bar, done, music, inTail); },
        levels);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Both plug-ins are suspended whether or not the render succeeded.
    plugin.suspend();
    if (rotary.plugin) rotary.plugin.suspend();
    // Overwrites the bar with 72 blanks and returns to the first column, so the next message does
    // not run into its remains.
    if (bar.enabled) std::fprintf(stderr, "\r%72s\r", "");
    // Comes before the outcome is examined: the file has to be closed to be complete, and Windows
    // may refuse to rename or remove one that is still open.
    bool closed = audio::closeAudioFile(out, error);
    // The order matters: publishFile runs only if both rendering and closing succeeded, so an
    // older file is not replaced by an incomplete one.
    if (!ok || !closed || !publishFile(partial, o.output, error)) {
        std::remove(partial.c_str());
        // renderPiece gives no message of its own, so a failure there with a normal close gets a
        // fixed text. Otherwise error was filled in by closing or renaming.
        std::fprintf(stderr, "zel_render: %s: %s (no file written; is the disk full?)\n",
                     o.output.c_str(), !ok && closed ? "writing the audio file failed" : error.c_str());
        return kOutputFailed;
    }

    if (!o.quiet) {
        double seconds = double(levels.frames) / o.sampleRate;
        // The sum covers both channels, hence two samples per frame: 100 frames at a steady 0.5
        // add up to 50, and 50 / 200 = 0.25 has the root 0.5. With no frames the result is 0
        // rather than a division by zero.
        double rms = levels.frames > 0 ? std::sqrt(levels.sumSquares / (2.0 * levels.frames)) : 0.0;
        char speed[48];
        // A clock too coarse for a very short piece can report no time at all, so the division is
        // guarded. 180 s rendered in 4 s reads "45.0x real time".
        if (wall > 0.0)
            std::snprintf(speed, sizeof speed, "%.1fx real time", seconds / wall);
        else
            std::snprintf(speed, sizeof speed, "too fast to time");
        // Ogg Vorbis is lossy and stores no samples of a fixed width, so the sample format is left
        // out for it.
        std::printf("%s: %.2f s, %d Hz, %s%s; peak %s, RMS %s; rendered %s\n", o.output.c_str(),
                    seconds, o.sampleRate,
                    layout.container == audio::Container::ogg
                        ? ""
                        : (std::string(formatName(o.format)) + " ").c_str(),
                    containerName(layout.container),
                    decibelText(levels.peak).c_str(), decibelText(rms).c_str(), speed);
    }
    return kOk;
}
