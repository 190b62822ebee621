/*
 * Keeps no state and answers 0 to all but the version.
 */
#include "platform/lv2/host_callback.h"

intptr_t lv2HostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}
