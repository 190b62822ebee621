/*
 * Turns pointer events into value changes. A press looks up the control under the pointer and
 * holds it in EditorState::dragControl. Later moves act on that held control, even outside its
 * box, until the release clears it. New values leave through applyControlValue, which clamps them
 * and either passes them to the plug-in or stores them in the control.
 */
#include "editor/mouse.h"

#include <cstdlib>

#include "editor/drawing.h"
#include "editor/panel.h"

namespace {

// Captions count as live, so a press can hold one, but press and move change no value for it.
bool isLive(const PanelControl& c) {
    return c.kind == Drawbar || c.kind == Selector || c.kind == Knob || c.kind == Caption;
}

// The match is exact: with 0, 0.5, 1 a value of 0.5 gives 1, 1 wraps to 0, and 0.3 gives 0.
float nextSelectorValue(const PanelControl& c, float v) {
    if (!c.valueList || c.steps <= 0) return v;
    for (int32_t i = 0; i < c.steps; ++i)
        if (c.valueList[i] == v) return i + 1 < c.steps ? c.valueList[i + 1] : c.valueList[0];
    return c.valueList[0];  // a value not in the list starts the cycle again
}

void press(EditorState& editor, const ParameterPort& port, int32_t x, int32_t y) {
    const Panel& panel = *editor.panel;
    PanelControl* c = hitControl(panel, x, y);
    if (!c) return;
    editor.lastMouseX = x;
    editor.lastMouseY = y;
    // Drawbars and knobs are only held here; their value stays until the first move.
    editor.dragControl = c;
    const float v = controlValue(panel, *c);
    if (c->kind == Selector) applyControlValue(port, *c, nextSelectorValue(*c, v));
}

void move(EditorState& editor, const ParameterPort& port, int32_t x, int32_t y) {
    PanelControl* c = editor.dragControl;
    if (!c) return;
    const Panel& panel = *editor.panel;
    const ScaledRect r = scaledRect(*c, panel.scale);
    // A drawbar at scale 1 with top 30, width 40 and height 180 gives 0 at y 50, 0.5 at y 120 and
    // 1 at y 190.
    const int32_t T = r.top, W = r.width, H = r.height;
    float u;
    switch (c->kind) {
    case Drawbar:
        // The middle of the handle follows the pointer.
        u = static_cast<float>(y - W / 2 - T) / static_cast<float>(H - W);
        break;
    case Knob: {
        // Relative: whichever of the two moves is larger, up counting positive.
        const int32_t dx = x - editor.lastMouseX;
        const int32_t dy = editor.lastMouseY - y;
        // Equal distances take the horizontal move.
        const int32_t d = std::abs(dx) < std::abs(dy) ? dy : dx;
        const int32_t n = c->steps != 0 ? c->steps : 3 * W;
        // Starts from the clamped current value, so after overshooting an end, turning back acts
        // at once. With 200 steps, 50 pixels add 0.25.
        u = controlValue(panel, *c) + static_cast<float>(d) / static_cast<float>(n);
        editor.lastMouseX = x;
        editor.lastMouseY = y;
        break;
    }
    default: return;
    }
    applyControlValue(port, *c, u);
}

void release(EditorState& editor, const ParameterPort& port) {
    PanelControl* c = editor.dragControl;
    if (!c) return;
    editor.dragControl = nullptr;
    // A click hands its value once more; a drag ends as it stands.
    if (c->kind == Selector)
        applyControlValue(port, *c, controlValue(*editor.panel, *c));
}

}  // namespace

PanelControl* hitControl(const Panel& panel, int32_t x, int32_t y) {
    for (PanelControl* c = panel.controlList; c; c = c->next) {
        if (!isLive(*c)) continue;
        const ScaledRect r = scaledRect(*c, panel.scale);
        if (r.left <= x && x <= r.left + r.width && r.top <= y && y <= r.top + r.height)
            return c;
    }
    return nullptr;
}

void applyControlValue(const ParameterPort& port, PanelControl& control, float u) {
    if (!(u >= 0.0f)) u = 0.0f;  // below 0 or not a number
    if (u > 1.0f) u = 1.0f;
    if (!isBoundToParameter(control)) {
        control.ownValue = u;
        return;
    }
    // Until the host has resumed the plug-in, a bound control's change is dropped, not kept for
    // later.
    if (port.resumed && port.resumed(port.plugin) && port.setParameter)
        port.setParameter(port.plugin, control.paramIndex, u);
}

void onPointer(EditorState& editor, const ParameterPort& port, const PointerEvent& event) {
    if (!editor.panel) return;
    switch (event.action) {
    case PointerAction::Press: press(editor, port, event.x, event.y); break;
    case PointerAction::Move: move(editor, port, event.x, event.y); break;
    case PointerAction::Release: release(editor, port); break;
    // The release that follows finds no held control and does nothing.
    case PointerAction::DoubleClick: break;
    }
}
