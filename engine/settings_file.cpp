// "setting.txt" beside the module: key offsets, drawbar controllers, the
// frequencies of the lowest eight wheels and the editor's scale. Read once at
// construction; anything it cannot use is skipped without a word.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"

namespace {

constexpr char kFileName[] = "setting.txt";
constexpr size_t kPathCapacity = 260;  // same room as the module path itself
constexpr int kLineRoom = 259;         // fgets takes at most 258 characters a time
constexpr int kTunableWheels = 8;      // [TONE] reaches wheels 0..7 only
constexpr float kMinScale = 0.25f;
constexpr float kMaxScale = 8.0f;

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

int8_t lowByteSigned(int value) { return static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF)); }

// Each reader returns true when the line is its kind (at least one value
// converted), which ends the search for that line. Values missing from a
// line that is cut short keep what they had.

bool readKeyOffsets(const char* line, EngineSettings& settings) {
    int v[kDrawbarCount];
    for (int d = 0; d < kDrawbarCount; ++d) v[d] = settings.keyOffsets[d];
    const int got = std::sscanf(line, "[KEY_OFS],%d,%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2],
                                &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
    if (got < 1) return false;  // EOF is negative
    for (int d = 0; d < kDrawbarCount; ++d) settings.keyOffsets[d] = lowByteSigned(v[d]);
    return true;
}

bool readTone(const char* line, EngineSettings& settings) {
    int wheel = -1;
    int group = 0;
    float frequency = 0.0f;
    int level = 0;
    const int got = std::sscanf(line, "[TONE],%d,%d,%f,%d", &wheel, &group, &frequency, &level);
    if (got < 1) return false;
    // Group and level are read with the line but kept nowhere: construction
    // gives every wheel its built-in group and level, and a group from a file
    // must never pick a tone-group oscillator.
    if (wheel < 0 || wheel >= kTunableWheels) return true;
    if (got < 3) return true;  // no frequency on the line
    // A wheel table cannot be built for a frequency of zero, below or beyond.
    if (!std::isfinite(frequency) || !(frequency > 0.0f)) return true;
    settings.wheelDefs[wheel].frequency = frequency;
    return true;
}

bool readDrawbarController(const char* line, EngineSettings& settings) {
    int drawbar = -1;
    int controller = 0;
    const int got = std::sscanf(line, "[DBCC],%d,%d", &drawbar, &controller);
    if (got < 1) return false;
    if (drawbar < 0 || drawbar >= kDrawbarCount) return true;
    if (got < 2) return true;  // no controller on the line
    settings.drawbarControllers[drawbar] = static_cast<uint8_t>(controller & 0xFF);
    return true;
}

bool readView(const char* line, float& viewScale) {
    float scale = viewScale;
    const int got = std::sscanf(line, "[VIEW],%f", &scale);
    if (got < 1) return false;
    // Keeps the editor window between a quarter and eight times its size.
    if (std::isfinite(scale) && scale >= kMinScale && scale <= kMaxScale) viewScale = scale;
    return true;
}

void readLine(const char* line, EngineSettings& settings) {
    if (readKeyOffsets(line, settings)) return;
    if (readTone(line, settings)) return;
    if (readDrawbarController(line, settings)) return;
    readView(line, settings.viewScale);
}

}  // namespace

bool settingsPathFor(const char* modulePath, char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = 0;
    if (!modulePath) return false;
    size_t folder = std::strlen(modulePath);  // length up to and including the last separator
    while (folder > 0 && !isSeparator(modulePath[folder - 1])) --folder;
    if (folder == 0) return false;  // no folder to look in
    if (folder + sizeof kFileName > capacity) return false;
    std::memcpy(out, modulePath, folder);
    std::memcpy(out + folder, kFileName, sizeof kFileName);
    return true;
}

void readSettings(OrganEngine& engine, const char* modulePath) {
    if (!engine.dsp) return;
    char path[kPathCapacity];
    if (!settingsPathFor(modulePath, path, sizeof path)) return;

    std::FILE* file = std::fopen(path, "r");
    if (!file) return;
    // fgets always ends the text it stores, so an embedded NUL only shortens
    // a line and a last line without a line end still arrives whole.
    char line[kLineRoom];
    while (std::fgets(line, kLineRoom, file)) readLine(line, engine.dsp->settings);
    std::fclose(file);
}
