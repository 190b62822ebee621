#include "shell/param_table.h"

const ParamTable kParamTable = {
    "zel000(gui)",
    "zel",
    "Organ",
    {
        {"DB1: 16'", ""},
        {"DB2: 5 1/3'", ""},
        {"DB3: 8'", ""},
        {"DB4: 4'", ""},
        {"DB5: 2 2/3'", ""},
        {"DB6: 2'", ""},
        {"DB7: 1 3/5'", ""},
        {"DB8: 1 1/3'", ""},
        {"DB9: 1'", ""},
        {"Percussion", ""},
        {"Click", "[%]"},
        {"Wave type", ""},
        {"Wave param0", ""},
        {"Wave param1", ""},
        {"Velocity sens", ""},
        {"ON offset", "[ms]"},
        {"HP filter", "[Hz]"},
        {"LP filter", "[Hz]"},
        {"Chorus freq.", "[Hz]"},
        {"Chorus delay", "[ms]"},
        {"Chorus depth", "[ms]"},
        {"Tremolo freq.", "[Hz]"},
        {"Tremolo depth", "[%]"},
        {"Reverb level", "[%]"},
        {"Reverb time", "[%]"},
        {"Age", "[%]"},
        {"Volume", "[%]"},
        {"Chorus ratio", "[%]"},
    },
};

const char* const kPercussionOptions[3] = {"OFF", "2nd", "3rd"};
const char* const kWaveTypeOptions[3] = {"Sin", "Saw", "Pulse"};
const char* const kVelocityCurveOptions[3] = {"Const", "Linear", "Sin"};
