// The organ module's exported entry point.
#include "shell/vst_entry.h"
#include "shell/zel_vst.h"

ZEL_VST_ENTRY(zelVst)
