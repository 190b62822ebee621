/*
 * Fills the panel's fixed arrays of control records from the layout tables and links them into one
 * list, which hit-testing walks from the head. setUpPanel must come first, since it supplies the
 * value arrays that buildPanel writes through. buildPanel can run again on the same panel, as it
 * does at each open: it refills the records, relinks them and refreshes the current values. The
 * records live inside Panel, so the list allocates nothing and its pointers hold only while that
 * Panel stays in place.
 */
#include "editor/panel.h"

#include "editor/panel_layout.h"
#include "engine/shared_value.h"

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

// A row's place is the group number used in kListOrder and the index into groupCaptions, so
// reordering the rows means renumbering the steps.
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
    ParamId params[9];
    int paramCount;
};

using enum ParamId;
// The drawbars are absent because buildPanel links them beforehand. Name a parameter once only:
// appending a record a second time resets its next pointer and drops whatever was linked after its
// first place.
const ListStep kListOrder[] = {
    {kNoGroup,
     {Percussion, Click, WaveType, WaveParam0, WaveParam1, VelocitySens, OnOffset, Age, Volume},
     9},
    {0, {HighPass, LowPass}, 2},
    {1, {ChorusFreq, ChorusDelay, ChorusDepth, ChorusRatio}, 4},
    {2, {TremoloFreq, TremoloDepth}, 2},
    {3, {ReverbLevel, ReverbTime}, 2},
};

// A null tail means nothing is linked yet, so the first append sets the list head.
struct ListBuilder {
    Panel& panel;
    DescribeFn describe;
    void* describeOwner;
    PanelControl* tail;
};

// Besides linking, this brings a bound control's entry in currentValues up to date, so the values
// are current once the list is complete.
void append(ListBuilder& list, PanelControl& control) {
    control.next = nullptr;
    if (list.tail)
        list.tail->next = &control;
    else
        list.panel.controlList = &control;
    list.tail = &control;
    if (isBoundToParameter(control) && list.panel.currentValues && list.describe) {
        // Only the returned value is wanted, but describe also writes a text. It is told no
        // length, so the text must fit these 64 bytes with its terminator.
        char discarded[64] = {};
        storeShared(list.panel.currentValues[control.paramIndex],
                    list.describe(list.describeOwner, control.paramIndex, discarded));
    }
}

// Sets the whole record except fontStyle, which buildPanel clears, and next, which append sets.
void fillParamControl(Panel& panel, int p) {
    const PanelPlace& layout = kPanelRows[p].place;
    PanelControl& c = panel.paramControls[p];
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
    // Drawbars keep these defaults, since their value comes from the pointer's position in the
    // box.
    c.steps = 0;
    c.ownValue = 0.0f;
    c.valueList = nullptr;
    if (layout.kind == Selector) {
        // For a selector, steps is the number of entries in valueList, so it must match the size
        // of kOptionValues.
        c.steps = 3;
        c.valueList = kOptionValues;
    } else if (layout.kind == Knob) {
        // For a knob, steps is a pointer distance: move divides by it.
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
    // No parameter has index -1, so a caption is unbound and append asks describe for nothing.
    c.paramIndex = -1;
    c.steps = 0;
    c.ownValue = 0.0f;
    c.valueList = nullptr;
}

void fillParamCaption(Panel& panel, int p) {
    const PanelPlace& layout = kPanelRows[p].place;
    fillCaption(panel.paramCaptions[p], layout.caption, layout.captionX, layout.captionY,
                kCaptionWidth, kCaptionHeight, layout.captionFontSize,
                paramIdOf(p) == Percussion ? kPercussionCaptionText : kCaptionText);
}

void fillGroupCaption(Panel& panel, int g) {
    const GroupLayout& layout = kGroupLayout[g];
    fillCaption(panel.groupCaptions[g], layout.text, layout.x, layout.y, layout.width,
                layout.height, kGroupFontSize, kCaptionText);
}

}  // namespace

// Both array pointers are kept, not copied, so the arrays must outlive the panel's use. The empty
// list lets hitControl run before buildPanel and find nothing.
void setUpPanel(Panel& panel, float scale, float* currentValues, float* drawnValues) {
    panel.width = kPanelWidth;
    panel.height = kPanelHeight;
    panel.scale = scale;
    panel.currentValues = currentValues;
    panel.drawnValues = drawnValues;
    panel.controlList = nullptr;
}

bool isBoundToParameter(const PanelControl& control) {
    return isParamIndex(control.paramIndex);
}

float controlValue(const Panel& panel, const PanelControl& control) {
    if (isBoundToParameter(control) && panel.currentValues)
        return loadShared(panel.currentValues[control.paramIndex]);
    return control.ownValue;
}

void buildPanel(Panel& panel, DescribeFn describe, void* describeOwner) {
    panel.penColour = kOutlineColour;
    panel.fillColour = kBackgroundColour;
    for (PanelControl& c : panel.paramControls) c.fontStyle = 0;
    for (PanelControl& c : panel.paramCaptions) c.fontStyle = 0;
    for (PanelControl& c : panel.groupCaptions) c.fontStyle = 0;
    panel.controlList = nullptr;

    // Starting with a null tail makes a rebuild replace the old list instead of extending it.
    ListBuilder list{panel, describe, describeOwner, nullptr};
    // Drawbars come first, in index order, each with its caption ahead of it; the other controls
    // are followed by theirs.
    for (int p = 0; p < kParamCount; ++p) {
        if (!isDrawbar(paramIdOf(p))) continue;
        fillParamCaption(panel, p);
        append(list, panel.paramCaptions[p]);
        fillParamControl(panel, p);
        append(list, panel.paramControls[p]);
    }
    for (const ListStep& step : kListOrder) {
        if (step.group != kNoGroup) {
            fillGroupCaption(panel, step.group);
            append(list, panel.groupCaptions[step.group]);
        }
        for (int i = 0; i < step.paramCount; ++i) {
            const int p = paramIndex(step.params[i]);
            fillParamControl(panel, p);
            append(list, panel.paramControls[p]);
            fillParamCaption(panel, p);
            append(list, panel.paramCaptions[p]);
        }
    }
}
