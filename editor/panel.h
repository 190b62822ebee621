// Building the panel's control list and reading a control's value.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"

// A control and a caption per parameter, and the group captions.
constexpr int kPanelRecordCount = 2 * kParamCount + kGroupCaptionCount;

// buildPanel with the display-text source given (tests pass their own).
void buildPanelWith(OrganEngine& engine, DescribeFn describe);

bool isBoundToParameter(const OrganEngine& engine, const PanelControl& control);

// currentValues[paramIndex] for a bound control, its ownValue otherwise.
float controlValue(const OrganEngine& engine, const PanelControl& control);
