/*
 * Lays out the panel as one linked list of records that live in the engine's dsp state, and reads
 * control values back. buildPanelWith fills each record from the layout tables and then links it,
 * since linking looks at the parameter index just filled in; linking a bound control also
 * refreshes its entry in currentValues. The records are reused, so a rebuild replaces the list
 * instead of adding to it. Selector texts can change later through setSelectorText without a
 * rebuild.
 */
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

struct GroupLayout {
    const char* text;
    int32_t x, y, width, height;
};

// Indexed by the group number in kListOrder, as are the groupCaptions records, so the order here
// must agree with both.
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
    // Sized for the longest step; entries from paramCount on are zero-filled and must not be read
    // as parameters.
    ParamId params[9];
    int paramCount;
};

using enum ParamId;
// The drawbars are absent because buildPanelWith places them before these steps.
const ListStep kListOrder[] = {
    {kNoGroup,
     {Percussion, Click, WaveType, WaveParam0, WaveParam1, VelocitySens, OnOffset, Age, Volume},
     9},
    {0, {HighPass, LowPass}, 2},
    {1, {ChorusFreq, ChorusDelay, ChorusDepth, ChorusRatio}, 4},
    {2, {TremoloFreq, TremoloDepth}, 2},
    {3, {ReverbLevel, ReverbTime}, 2},
};

struct ListBuilder {
    OrganEngine& engine;
    DescribeFn describe;
    // Null while the list is empty, which makes the next record the head.
    PanelControl* tail;
};

void append(ListBuilder& list, PanelControl& control) {
    control.next = nullptr;
    if (list.tail)
        list.tail->next = &control;
    else
        list.engine.controlList = &control;
    list.tail = &control;
    // Captions carry index -1 and skip this. For a parameter only the returned value is wanted;
    // the text goes into a throwaway buffer.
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
    const PanelPlace& layout = kParamRows[p].panel;
    PanelControl& c = engine.dsp->paramControls[p];
    c.kind = layout.kind;
    c.fontSize = layout.fontSize;
    // Cleared first because setSelectorText below leaves it alone for parameters without option
    // names.
    c.text = nullptr;
    c.x = layout.x;
    c.y = layout.y;
    c.width = layout.width;
    c.height = layout.height;
    c.colours[0] = layout.face;
    c.colours[1] = layout.accent;
    c.paramIndex = p;
    // The meaning depends on the kind: entries in valueList for a selector, pointer pixels of full
    // travel for a knob, not used in dragging a drawbar.
    c.steps = 0;
    c.ownValue = 0.0f;
    c.valueList = nullptr;
    if (layout.kind == Selector) {
        c.steps = 3;
        c.valueList = kOptionValues;
        setSelectorText(engine, p);
    } else if (layout.kind == Knob) {
        // Not multiplied by the panel scale: 50 pixels turn a knob by 0.25 at any panel size.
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
    // Never a valid index, so the caption stays unbound and its value is ownValue.
    c.paramIndex = -1;
    c.steps = 0;
    c.ownValue = 0.0f;
    c.valueList = nullptr;
}

// A row without a caption of its own points into the parameter's name, which must be at least five
// characters long and stay in place while the panel is used.
void fillParamCaption(OrganEngine& engine, int p) {
    const PanelPlace& layout = kParamRows[p].panel;
    // A drawbar's caption is its footage: the name after "DBn: ".
    const char* text = layout.caption ? layout.caption : parameterName(engine, p) + 5;
    fillCaption(engine.dsp->paramCaptions[p], text, layout.captionX, layout.captionY,
                kCaptionWidth, kCaptionHeight, layout.captionFontSize,
                paramIdOf(p) == Percussion ? kPercussionCaptionText : kCaptionText);
}

void fillGroupCaption(OrganEngine& engine, int g) {
    const GroupLayout& layout = kGroupLayout[g];
    fillCaption(engine.dsp->groupCaptions[g], layout.text, layout.x, layout.y, layout.width,
                layout.height, kGroupFontSize, kCaptionText);
}

}  // namespace

bool isBoundToParameter(const OrganEngine& engine, const PanelControl& control) {
    // Callers index currentValues on the strength of this, so negative indices and those at or
    // past either count are refused.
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
    switch (paramIdOf(paramIndex)) {
    case Percussion: option = dsp.percussion; break;
    case WaveType: option = dsp.waveType; break;
    case VelocitySens: option = dsp.velocityCurve; break;
    // Other parameters have no option names here and keep their text.
    default: return;
    }
    const char* const* names = kParamRows[paramIndex].options;
    // The option lists hold three names; never read past them.
    if (option < 0) option = 0;
    // A state of 7 shows the third name, -1 the first.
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
    // append sets each next afresh, so clearing the head is enough to drop the old list.
    engine.controlList = nullptr;

    ListBuilder list{engine, describe, nullptr};
    for (int d = 0; d < kDrawbarCount; ++d) {
        const int p = paramIndex(drawbarParam(d));
        fillParamCaption(engine, p);
        // Caption before drawbar, the reverse of the steps below: hitControl takes the first
        // match, so where the two boxes overlap the caption wins here and the control wins there.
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
            const int p = paramIndex(step.params[i]);
            fillParamControl(engine, p);
            append(list, dsp.paramControls[p]);
            fillParamCaption(engine, p);
            append(list, dsp.paramCaptions[p]);
        }
    }
}
