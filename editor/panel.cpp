#include "editor/panel.h"

#include <atomic>

#include "shell/param_table.h"

namespace {

constexpr uint32_t kOutlineColour = 0x555555;
constexpr uint32_t kBackgroundColour = 0x888888;
constexpr uint32_t kCaptionBox = 0xbbbbbb;
constexpr uint32_t kCaptionText = 0x553333;
constexpr uint32_t kPercussionCaptionText = 0x773333;
constexpr int32_t kControlSize = 40;
constexpr int32_t kCaptionWidth = 40;
constexpr int32_t kCaptionHeight = 20;
constexpr int32_t kKnobTravel = 200;  // pointer pixels for the whole range

// Every selector steps through the three option values.
const float kOptionValues[3] = {0.0f, 0.5f, 1.0f};

struct ParamLayout {
    int8_t kind;
    int32_t x, y, width, height;
    uint32_t face, accent;
    int8_t fontSize;
    const char* caption;  // null: the parameter's name without its "DBn: " prefix
    int32_t captionX, captionY;
    int8_t captionFontSize;
};

const ParamLayout kParamLayout[kParamCount] = {
    {Drawbar, 5, 30, 40, 180, 0x335555, 0x113333, 0, nullptr, 5, 5, 17},
    {Drawbar, 50, 30, 40, 180, 0x335555, 0x113333, 0, nullptr, 50, 5, 17},
    {Drawbar, 95, 30, 40, 180, 0x335555, 0xbbbbbb, 0, nullptr, 95, 5, 17},
    {Drawbar, 140, 30, 40, 180, 0x335555, 0xbbbbbb, 0, nullptr, 140, 5, 17},
    {Drawbar, 185, 30, 40, 180, 0x335555, 0x222222, 0, nullptr, 185, 5, 17},
    {Drawbar, 230, 30, 40, 180, 0x335555, 0xbbbbbb, 0, nullptr, 230, 5, 17},
    {Drawbar, 275, 30, 40, 180, 0x335555, 0x222222, 0, nullptr, 275, 5, 17},
    {Drawbar, 320, 30, 40, 180, 0x335555, 0x222222, 0, nullptr, 320, 5, 17},
    {Drawbar, 365, 30, 40, 180, 0x335555, 0xbbbbbb, 0, nullptr, 365, 5, 17},
    {Selector, 5, 220, 40, 40, 0x5555ff, 0x080844, 16, "Perc.", 5, 265, 14},
    {Knob, 50, 220, 40, 40, 0xff5555, 0x440808, 12, "Click", 50, 265, 14},
    {Selector, 95, 220, 40, 40, 0xaaaa55, 0x084408, 16, "Wave", 95, 265, 14},
    {Knob, 140, 220, 40, 40, 0xaaaa55, 0x084408, 12, "Param1", 140, 265, 12},
    {Knob, 185, 220, 40, 40, 0xaaaa55, 0x084408, 12, "Param2", 185, 265, 12},
    {Selector, 230, 220, 40, 40, 0x5555ff, 0x080844, 16, "Velocity", 230, 265, 12},
    {Knob, 275, 220, 40, 40, 0xff5555, 0x440808, 12, "On ofst", 275, 265, 12},
    {Knob, 415, 30, 40, 40, 0xff5555, 0x440808, 12, "HP", 415, 75, 14},
    {Knob, 460, 30, 40, 40, 0xff5555, 0x440808, 12, "LP", 460, 75, 14},
    {Knob, 415, 125, 40, 40, 0xff5555, 0x440808, 12, "Freq.", 415, 170, 14},
    {Knob, 460, 125, 40, 40, 0xff5555, 0x440808, 12, "Delay", 460, 170, 14},
    {Knob, 505, 125, 40, 40, 0xff5555, 0x440808, 12, "Depth", 505, 170, 14},
    {Knob, 415, 220, 40, 40, 0xff5555, 0x440808, 12, "Freq.", 415, 265, 14},
    {Knob, 460, 220, 40, 40, 0xff5555, 0x440808, 12, "Depth", 460, 265, 14},
    {Knob, 505, 220, 40, 40, 0xaaaa55, 0x084408, 12, "Level", 505, 265, 14},
    {Knob, 550, 220, 40, 40, 0xaaaa55, 0x084408, 12, "Time", 550, 265, 14},
    {Knob, 320, 220, 40, 40, 0xff5555, 0x440808, 12, "Age", 320, 265, 14},
    {Knob, 365, 220, 40, 40, 0x5555ff, 0x080844, 12, "Volume", 365, 265, 12},
    {Knob, 550, 125, 40, 40, 0xff5555, 0x440808, 12, "Ratio", 550, 170, 14},
};

struct GroupLayout {
    const char* text;
    int32_t x, y, width, height;
};

const GroupLayout kGroupLayout[kGroupCaptionCount] = {
    {"Filter", 415, 5, 85, 20},
    {"Chorus", 415, 100, 175, 20},
    {"Tremolo", 415, 195, 85, 20},
    {"Echo", 505, 195, 85, 20},
};

constexpr int8_t kGroupFontSize = 14;
constexpr int kNoGroup = -1;

// Drawing and hit-testing order: each step names a group caption to put
// first (or none) and the parameters that follow it.
struct ListStep {
    int group;
    int params[9];
    int paramCount;
};

const ListStep kListOrder[] = {
    {kNoGroup, {9, 10, 11, 12, 13, 14, 15, 25, 26}, 9},
    {0, {16, 17}, 2},
    {1, {18, 19, 20, 27}, 4},
    {2, {21, 22}, 2},
    {3, {23, 24}, 2},
};

struct ListBuilder {
    OrganEngine& engine;
    DescribeFn describe;
    PanelControl* tail;
};

void append(ListBuilder& list, PanelControl& control) {
    control.next = nullptr;
    if (list.tail)
        list.tail->next = &control;
    else
        list.engine.controlList = &control;
    list.tail = &control;
    if (isBoundToParameter(list.engine, control) && list.engine.currentValues) {
        char discarded[64] = {};
        storeShared(list.engine.currentValues[control.paramIndex],
                    list.describe(list.engine, control.paramIndex, discarded));
    }
}

const char* parameterName(const OrganEngine& engine, int p) {
    const ParamTable& table = engine.paramTable ? *engine.paramTable : kParamTable;
    return table.params[p].name;
}

void fillParamControl(OrganEngine& engine, int p) {
    const ParamLayout& layout = kParamLayout[p];
    PanelControl& c = engine.dsp->paramControls[p];
    c.kind = layout.kind;
    c.fontSize = layout.fontSize;
    c.text = nullptr;
    c.x = layout.x;
    c.y = layout.y;
    c.width = layout.width;
    c.height = layout.height;
    c.colours[0] = layout.face;
    c.colours[1] = layout.accent;
    c.paramIndex = p;
    c.steps = 0;
    c.ownValue = 0.0f;
    c.valueList = nullptr;
    if (layout.kind == Selector) {
        c.steps = 3;
        c.valueList = kOptionValues;
        setSelectorText(engine, p);
    } else if (layout.kind == Knob) {
        c.steps = kKnobTravel;
    }
}

void fillCaption(PanelControl& c, const char* text, int32_t x, int32_t y, int32_t width,
                 int32_t height, int8_t fontSize, uint32_t textColour) {
    c.kind = Caption;
    c.fontSize = fontSize;
    c.text = text;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    c.colours[0] = kCaptionBox;
    c.colours[1] = textColour;
    c.paramIndex = -1;
    c.steps = 0;
    c.ownValue = 0.0f;
    c.valueList = nullptr;
}

void fillParamCaption(OrganEngine& engine, int p) {
    const ParamLayout& layout = kParamLayout[p];
    // A drawbar's caption is its footage: the name after "DBn: ".
    const char* text = layout.caption ? layout.caption : parameterName(engine, p) + 5;
    fillCaption(engine.dsp->paramCaptions[p], text, layout.captionX, layout.captionY,
                kCaptionWidth, kCaptionHeight, layout.captionFontSize,
                p == 9 ? kPercussionCaptionText : kCaptionText);
}

void fillGroupCaption(OrganEngine& engine, int g) {
    const GroupLayout& layout = kGroupLayout[g];
    fillCaption(engine.dsp->groupCaptions[g], layout.text, layout.x, layout.y, layout.width,
                layout.height, kGroupFontSize, kCaptionText);
}

}  // namespace

bool isBoundToParameter(const OrganEngine& engine, const PanelControl& control) {
    return control.paramIndex >= 0 && control.paramIndex < engine.paramCount &&
           control.paramIndex < kParamCount;
}

float controlValue(const OrganEngine& engine, const PanelControl& control) {
    if (isBoundToParameter(engine, control) && engine.currentValues)
        return loadShared(engine.currentValues[control.paramIndex]);
    return control.ownValue;
}

void setSelectorText(OrganEngine& engine, int32_t paramIndex) {
    if (!engine.dsp) return;
    const DspState& dsp = *engine.dsp;
    int option;
    const char* const* names;
    switch (paramIndex) {
    case 9: option = dsp.percussion; names = kPercussionOptions; break;
    case 11: option = dsp.waveType; names = kWaveTypeOptions; break;
    case 14: option = dsp.velocityCurve; names = kVelocityCurveOptions; break;
    default: return;
    }
    // The option lists hold three names; never read past them.
    if (option < 0) option = 0;
    if (option > 2) option = 2;
    // Read by the editor's painting while this runs on the audio thread.
    std::atomic_ref<const char*>(engine.dsp->paramControls[paramIndex].text).store(names[option]);
}

void buildPanelWith(OrganEngine& engine, DescribeFn describe) {
    if (!engine.dsp) return;
    DspState& dsp = *engine.dsp;
    engine.panelPenColour = kOutlineColour;
    engine.panelFillColour = kBackgroundColour;
    for (PanelControl& c : dsp.paramControls) c.fontStyle = 0;
    for (PanelControl& c : dsp.paramCaptions) c.fontStyle = 0;
    for (PanelControl& c : dsp.groupCaptions) c.fontStyle = 0;
    engine.controlList = nullptr;

    ListBuilder list{engine, describe, nullptr};
    for (int p = 0; p < kDrawbarCount; ++p) {
        fillParamCaption(engine, p);
        append(list, dsp.paramCaptions[p]);
        fillParamControl(engine, p);
        append(list, dsp.paramControls[p]);
    }
    for (const ListStep& step : kListOrder) {
        if (step.group != kNoGroup) {
            fillGroupCaption(engine, step.group);
            append(list, dsp.groupCaptions[step.group]);
        }
        for (int i = 0; i < step.paramCount; ++i) {
            const int p = step.params[i];
            fillParamControl(engine, p);
            append(list, dsp.paramControls[p]);
            fillParamCaption(engine, p);
            append(list, dsp.paramCaptions[p]);
        }
    }
}
