// A fully constructed engine at 44100 Hz with 1024-frame blocks.
#pragma once

#include <gtest/gtest.h>

#include "engine/engine.h"

struct EngineTest : ::testing::Test {
    void SetUp() override {
        engine.sampleRate = 44100.0f;
        engine.blockSize = 1024;
        for (ChannelState& c : engine.channels) c = ChannelState{{}, 1.0f, 1.0f, 0.5f, 0.5f};
        constructEngine(engine);
    }
    void TearDown() override { destroyEngine(engine); }

    OrganEngine engine{};
};
