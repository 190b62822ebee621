/*
 * Loads a VST plug-in binary, has it create an effect and passes the host's calls on to that
 * effect. loadPlugin opens the library, looks up the entry point and calls it with hostCallback;
 * the Plugin it returns owns both library and effect until it is destroyed or moved from.
 * Requests, parameters and audio go straight through the effect's function pointers, so a caller
 * must first test that the Plugin is true. The path functions work out which binary to load from
 * the environment or from the location of the running executable.
 */
#include "tools/host/vst_host.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace host {
namespace {

// 2400 stands for VST 2.4. The value is shared by all plug-ins in the process, so a different
// answer has to be set before loadPlugin runs the entry point.
intptr_t versionAnswer = 2400;

// The plug-in may call this while its entry point is still running, before any Plugin holds the
// effect, so the answers do not depend on the effect argument. Requests not listed get 0.
intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
    case vst::audioMasterVersion: return versionAnswer;
    case vst::audioMasterCurrentId: return 0;
    default: return 0;
    }
}

using EntryPoint = vst::AEffect* (*)(vst::HostCallback);

void* openLibrary(const std::string& path, std::string& error) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(module);
#else
    // RTLD_NOW makes unresolved functions fail here, with a message, rather than at their first
    // call. RTLD_LOCAL keeps the plug-in's symbols from resolving references in libraries loaded
    // later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror is read at once, because a later dl call can replace or clear its message.
    if (!library) error = dlerror();
    return library;
#endif
}

// Older VST plug-ins export their entry point as "main", so that name is tried second. The result
// is null when neither is exported.
EntryPoint findEntry(void* library) {
#if defined(_WIN32)
    HMODULE module = static_cast<HMODULE>(library);
    FARPROC entry = GetProcAddress(module, "VSTPluginMain");
    if (!entry) entry = GetProcAddress(module, "main");
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(entry));
#else
    void* entry = dlsym(library, "VSTPluginMain");
    if (!entry) entry = dlsym(library, "main");
    return reinterpret_cast<EntryPoint>(entry);
#endif
}

// Accepts null, so the destructor also works for a Plugin that never loaded or has been moved
// from.
void closeLibrary(void* library) {
    if (!library) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

}  // namespace

void setVersionAnswer(intptr_t version) { versionAnswer = version; }

Plugin::Plugin(Plugin&& other) noexcept { *this = std::move(other); }

Plugin& Plugin::operator=(Plugin&& other) noexcept {
    if (this != &other) {
        this->~Plugin();
        // exchange leaves the source with null, so its destructor neither sends effClose nor
        // unloads the library a second time.
        library = std::exchange(other.library, nullptr);
        effect = std::exchange(other.effect, nullptr);
        error = std::move(other.error);
        silence = std::move(other.silence);
    }
    return *this;
}

// The effect is closed before the library is unloaded, because the dispatcher's code lives in that
// library.
Plugin::~Plugin() {
    if (effect) effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
    effect = nullptr;
    closeLibrary(library);
    library = nullptr;
}

intptr_t Plugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                          float opt) const {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void Plugin::setParameter(int32_t index, float value) const {
    effect->setParameter(effect, index, value);
}

float Plugin::getParameter(int32_t index) const { return effect->getParameter(effect, index); }

// A plug-in that writes "Gain" and its terminator gives "Gain"; one that writes nothing gives 511
// times 'x', so an unanswered request can be told from an empty text.
std::string Plugin::text(int32_t opcode, int32_t index, intptr_t value) const {
    char buffer[512];
    std::memset(buffer, 'x', sizeof buffer);
    buffer[sizeof buffer - 1] = 0;
    dispatch(opcode, index, value, buffer);
    return buffer;
}

int32_t Plugin::canDo(const char* capability) const {
    return static_cast<int32_t>(dispatch(vst::effCanDo, 0, 0, const_cast<char*>(capability)));
}

intptr_t Plugin::sendMidi(const std::vector<MidiMessage>& messages) const {
    // Both vectors get their full size up front, so the addresses stored in pointers stay valid
    // while the records are filled. They live until sendEvents returns, and no longer.
    std::vector<vst::VstMidiEvent> records(messages.size());
    std::vector<vst::VstEvent*> pointers(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        vst::VstMidiEvent& e = records[i];
        // Clears the fields that are not set below, so the plug-in does not see leftover values in
        // them.
        std::memset(&e, 0, sizeof e);
        e.type = vst::kVstMidiType;
        e.byteSize = sizeof e;
        e.deltaFrames = messages[i].deltaFrames;
        for (int b = 0; b < 3; ++b) e.midiData[b] = static_cast<char>(messages[i].bytes[b]);
        pointers[i] = reinterpret_cast<vst::VstEvent*>(&e);
    }
    return sendEvents(pointers.data(), static_cast<int32_t>(pointers.size()));
}

// The list exists only for the length of the dispatch. With five events and 8-byte pointers, 40
// bytes are added to sizeof(VstEvents); a count of 0 still sends a valid, empty list.
intptr_t Plugin::sendEvents(vst::VstEvent* const* events, int32_t count) const {
    // VstEvents declares two pointers; hosts allocate as many as they send.
    std::vector<unsigned char> storage(sizeof(vst::VstEvents) +
                                       sizeof(vst::VstEvent*) * (count > 2 ? count : 2));
    auto* list = reinterpret_cast<vst::VstEvents*>(storage.data());
    list->numEvents = count;
    list->reserved = 0;
    for (int32_t i = 0; i < count; ++i) list->events[i] = events[i];
    return dispatch(vst::effProcessEvents, 0, 0, list);
}

// The silent buffer grows to the largest block asked for and is then reused: after 512 frames, a
// block of 64 allocates nothing. It holds at least one sample, so the input pointers are not null
// even for 0 frames.
void Plugin::process(float* left, float* right, int32_t frames) const {
    float* outputs[2] = {left, right};
    // Hosts commonly hand the same silent buffer to every input.
    if (silence.size() < static_cast<size_t>(frames > 0 ? frames : 1))
        silence.assign(static_cast<size_t>(frames > 0 ? frames : 1), 0.0f);
    float* inputs[2] = {silence.data(), silence.data()};
    effect->processReplacing(effect, inputs, outputs, frames);
}

void Plugin::processEffect(float* inLeft, float* inRight, float* left, float* right,
                           int32_t frames) const {
    float* inputs[2] = {inLeft, inRight};
    float* outputs[2] = {left, right};
    effect->processReplacing(effect, inputs, outputs, frames);
}

// Success shows in effect, not in library: when the entry point is missing or returns null, the
// result still owns the open library and unloads it when destroyed.
Plugin loadPlugin(const std::string& path) {
    Plugin plugin;
    plugin.library = openLibrary(path, plugin.error);
    if (!plugin.library) return plugin;
    EntryPoint entry = findEntry(plugin.library);
    if (!entry) {
        plugin.error = "no VSTPluginMain or main in " + path;
        return plugin;
    }
    plugin.effect = entry(hostCallback);
    if (!plugin.effect) plugin.error = "the plug-in created nothing";
    return plugin;
}

// ZEL_PLUGIN, when set, is used as it stands and overrides the search beside the executable.
std::string defaultPluginPath() {
    if (const char* configured = std::getenv("ZEL_PLUGIN")) return configured;
    return siblingPluginPath("zelOrgan");
}

std::string siblingPluginPath(const char* baseName) {
#if defined(_WIN32)
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n);
    const char* suffix = ".dll";
#else
    char self[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length. A failure
    // gives -1, which becomes an empty path and in the end a bare file name.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    const char* suffix = ".so";
#endif
    size_t cut = path.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string name = std::string(baseName) + suffix;
#if !defined(_WIN32)
    // An installed tool in <prefix>/bin finds the plug-in in <prefix>/lib/vst.
    size_t up = folder.size() > 1 ? folder.find_last_of('/', folder.size() - 2) : std::string::npos;
    // From /opt/zel/bin/ the slash before "bin" is found at position 8, which gives
    // /opt/zel/lib/vst/ plus the name. A folder without an earlier slash goes up through "../"
    // instead.
    const std::string installed =
        (up == std::string::npos ? folder + "../" : folder.substr(0, up + 1)) + "lib/vst/" + name;
    // A binary beside the executable wins over the installed one. When neither exists, the path
    // beside the executable is returned, and the loading error refers to that.
    if (access((folder + name).c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0)
        return installed;
#endif
    return folder + name;
}

}  // namespace host
