// The rotary module's exported entry point.
#include "rotary/zel_rotary_vst.h"
#include "shell/vst_entry.h"

ZEL_VST_ENTRY(zelRotaryVst)
