#pragma once

#include <cstdint>

#include "engine/engine.h"

// status carries its channel in the low four bits; data bytes are 0..127.
void applyChannelMessage(OrganEngine& engine, uint8_t status, uint8_t data1, uint8_t data2);
