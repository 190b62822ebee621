// Building the panel's control list and reading a control's value.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"

constexpr int kPanelRecordCount = 60;  // 28 controls, 28 captions, 4 group captions

// buildPanel with the display-text source given (tests pass their own).
void buildPanelWith(OrganEngine& engine, DescribeFn describe);

bool isBoundToParameter(const OrganEngine& engine, const PanelControl& control);

// currentValues[paramIndex] for a bound control, its ownValue otherwise.
float controlValue(const OrganEngine& engine, const PanelControl& control);
