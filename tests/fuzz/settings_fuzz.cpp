// Fuzzes the settings file reader. Each input becomes "setting.txt" beside a
// module path in a private folder and is read into an engine's settings,
// which start from the built-in defaults. Whatever the file says, every key
// must fold onto an existing wheel, the editor scale must stay usable, every
// wheel frequency must be finite and positive, every wheel keeps a tone group,
// and wheels the file cannot tune keep their frequency.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/engine.h"

namespace {

struct Workspace {
    std::string folder;
    std::string file;
    std::string modulePath;
    OrganEngine* engine = nullptr;
    EngineSettings defaults{};
};

void removeWorkspace();

Workspace& workspace() {
    static Workspace w = [] {
        Workspace made;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zel_settings_fuzz_XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        made.folder = pattern;
        made.file = made.folder + "/setting.txt";
        made.engine = new OrganEngine{};
        made.engine->dsp = new DspState{};
        // The module itself need not exist: only its folder is looked in.
        made.modulePath = made.folder + "/zelOrgan.so";
        made.defaults = builtInSettings();
        std::atexit(removeWorkspace);
        return made;
    }();
    return w;
}

void removeWorkspace() {
    Workspace& w = workspace();
    std::remove(w.file.c_str());
    rmdir(w.folder.c_str());
}

void require(bool holds, const char* what, int index) {
    if (holds) return;
    std::fprintf(stderr, "settings invariant broken: %s (index %d)\n", what, index);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Workspace& w = workspace();
    std::FILE* out = std::fopen(w.file.c_str(), "wb");
    if (!out) std::abort();
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);

    OrganEngine& engine = *w.engine;
    engine.dsp->settings = w.defaults;
    readSettings(engine, w.modulePath.c_str());

    const EngineSettings& s = engine.dsp->settings;
    for (int d = 0; d < kDrawbarCount; ++d) {
        for (int key = 0; key < kKeyCount; ++key) {
            const int wheel = wheelForKey(key, s.keyOffsets[d]);
            require(wheel >= 0 && wheel < kWheelCount, "key folds onto a wheel", d);
        }
    }
    require(std::isfinite(s.viewScale) && s.viewScale >= 0.25f && s.viewScale <= 8.0f,
            "panel scale within 0.25..8", 0);
    for (int k = 0; k < kWheelCount; ++k) {
        const WheelDefinition& def = s.wheelDefs[k];
        require(std::isfinite(def.frequency) && def.frequency > 0.0f, "finite positive frequency", k);
        // Only the lowest eight wheels are tunable, and only in frequency.
        if (k >= 8) require(def.frequency == w.defaults.wheelDefs[k].frequency, "wheel untouched", k);
        // A group outside 0..7 would pick something that is not a tone group.
        require(def.group >= 0 && def.group < kGroupCount, "group names a tone group", k);
        require(std::isfinite(def.level), "finite level", k);
    }
    require(s.velocityCurveDefault == w.defaults.velocityCurveDefault, "velocity curve untouched", 0);
    require(s.onOffsetDefaultUs == w.defaults.onOffsetDefaultUs, "ON offset untouched", 0);
    return 0;
}
