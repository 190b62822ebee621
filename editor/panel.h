// Building the panel's control list and reading a control's value.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"

// A control and a caption per parameter, and the group captions.
constexpr int kPanelRecordCount = 2 * kParamCount + kGroupCaptionCount;

// The panel's size, scale and value arrays; no controls until buildPanel.
void setUpPanel(Panel& panel, float scale, float* currentValues, float* drawnValues);

// Lays out every control and caption and links them in drawing order; each
// bound control's current value is taken from describe.
void buildPanel(Panel& panel, DescribeFn describe, void* describeOwner);

bool isBoundToParameter(const PanelControl& control);

// currentValues[paramIndex] for a bound control, its ownValue otherwise.
float controlValue(const Panel& panel, const PanelControl& control);
