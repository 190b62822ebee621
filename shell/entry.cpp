// The exported entry point. Hosts look for VSTPluginMain, older ones for main.
#include "platform/vst/aeffect.h"
#include "shell/zel_vst.h"

#if defined(_WIN32)
#define ZEL_EXPORT extern "C" __declspec(dllexport)
#else
#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

ZEL_EXPORT vst::AEffect* VSTPluginMain(vst::HostCallback host) {
    if (!host || host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    zelVst* plugin = new zelVst(host);
    return plugin->getAeffect();
}

// The same entry under the name "main"; C++ forbids a function called main
// that does not return int, so the symbol name is given by the assembler.
// A program that links the plug-in in (the host fuzzer) has a main of its own.
#if !defined(ZEL_NO_MAIN_ALIAS)
ZEL_EXPORT vst::AEffect* vstMainAlias(vst::HostCallback host) __asm__("main");
vst::AEffect* vstMainAlias(vst::HostCallback host) { return VSTPluginMain(host); }
#endif
