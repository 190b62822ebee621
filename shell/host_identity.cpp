/*
 * Builds the host's record from zero, taking the program and parameter counts from shared
 * constants and pointing at kParamTable rather than copying its texts.
 */
#include "shell/host_identity.h"

#include "shell/param_table.h"

HostIdentity organIdentity() {
    HostIdentity id{};
    id.uniqueId = 0x717A776E;
    id.vendorVersion = 1000;
    id.flags = ReceivesEvents | ReceivesMidi | HasEditor;
    id.programCount = kProgramCount;
    id.paramCount = kParamCount;
    id.inputCount = 2;
    id.outputCount = 2;
    id.vendorTextLength = id.productTextLength = id.paramTextLength = 16;
    id.isSynth = 1;
    id.paramTable = &kParamTable;
    return id;
}
