// Loads the built plug-in binary through the host harness, as a host would.
#pragma once

#include <gtest/gtest.h>

#include "tools/host/vst_host.h"

inline host::Plugin loadBuiltPlugin() {
    host::setVersionAnswer(2400);
    host::Plugin plugin = host::loadPlugin(host::defaultPluginPath());
    EXPECT_TRUE(plugin) << plugin.error;
    return plugin;
}

struct PluginTest : ::testing::Test {
    void SetUp() override {
        plugin = loadBuiltPlugin();
        ASSERT_TRUE(plugin);
    }
    host::Plugin plugin;
};
