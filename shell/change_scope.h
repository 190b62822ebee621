// A control thread's direct change of the engine, for when the audio thread
// is not running (suspended, or not yet seen since resume): holds the audio
// thread off for its length and waits for it to leave any call it is in. The
// caller holds controlMutex.
#pragma once

#include <thread>

#include "shell/zel_vst.h"

struct DirectChange {
    explicit DirectChange(zelVst& plugin) : plugin(plugin) {
        plugin.directChange.store(true);
        while (plugin.audioInside.load()) std::this_thread::yield();
    }
    ~DirectChange() { plugin.directChange.store(false); }
    DirectChange(const DirectChange&) = delete;
    DirectChange& operator=(const DirectChange&) = delete;

    zelVst& plugin;
};
