// Holds the audio thread off engine state for the length of one change made
// on a control thread (the protocol is described in shell/zel_vst.h).
#pragma once

#include <thread>

#include "shell/zel_vst.h"

struct ChangeScope {
    explicit ChangeScope(zelVst& plugin) : plugin(plugin), lock(plugin.changeMutex) {
        plugin.engineBusy.store(true);
        while (plugin.chunkInProgress.load()) std::this_thread::yield();
    }
    ~ChangeScope() { plugin.engineBusy.store(false); }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

    zelVst& plugin;
    std::lock_guard<std::mutex> lock;
};
