// The one host question the plug-in object asks while it is created: the
// VST version. The LV2 side answers it for the instance it wraps.
#pragma once

#include "platform/vst/aeffect.h"

intptr_t lv2HostCallback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                         void* ptr, float opt);
