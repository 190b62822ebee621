// The exported entry point of a plug-in module, for one plug-in class.
// Hosts look for VSTPluginMain, older ones for main.
#pragma once

#include "platform/vst/aeffect.h"

#if defined(_WIN32)
#define ZEL_EXPORT extern "C" __declspec(dllexport)
#else
#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// A host that answers 0 to the version question gets nothing. The same
// entry also goes under the name "main"; C++ forbids a function called main
// that does not return int, so the symbol name is given by the assembler.
// A program that links the plug-in in (the host fuzzer) has a main of its own.
#if !defined(ZEL_NO_MAIN_ALIAS)
#define ZEL_VST_MAIN_ALIAS                                                        \
    ZEL_EXPORT vst::AEffect* vstMainAlias(vst::HostCallback host) __asm__("main"); \
    vst::AEffect* vstMainAlias(vst::HostCallback host) { return VSTPluginMain(host); }
#else
#define ZEL_VST_MAIN_ALIAS
#endif

#define ZEL_VST_ENTRY(PluginClass)                                                         \
    ZEL_EXPORT vst::AEffect* VSTPluginMain(vst::HostCallback host) {                       \
        if (!host || host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)     \
            return nullptr;                                                                \
        PluginClass* plugin = new PluginClass(host);                                       \
        return plugin->getAeffect();                                                       \
    }                                                                                      \
    ZEL_VST_MAIN_ALIAS
