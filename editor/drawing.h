// Painting the panel's control list onto a Canvas. Runs on the editor's
// user-interface thread; reads currentValues, and a partial paint writes
// drawnValues.
#pragma once

#include <cstdint>

#include "editor/canvas.h"
#include "editor/editor_state.h"

// A control's geometry scaled by panelScale, each product truncated.
struct ScaledRect {
    int32_t left, top, width, height;
};
ScaledRect scaledRect(const PanelControl& control, float scale);
int32_t scaledLength(float length, float scale);  // trunc(length * scale)

// Each channel times factor, truncated and capped at 255.
uint32_t scaleColour(uint32_t colour, float factor);

// Full: background and every control. Partial: only the controls of the
// parameters whose drawnValues differ from currentValues. Either way the
// image then goes to the window in one copy.
void paintPanel(EditorState& editor, Canvas& canvas, bool full);

void drawControl(const EditorState& editor, Canvas& canvas, const PanelControl& control);

// The primitives; each selects what it creates and deletes what it displaces.
void drawRaisedBox(Canvas& canvas, uint32_t penColour, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, uint32_t colour);
void drawRoundBody(Canvas& canvas, uint32_t penColour, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, uint32_t colour);
// The width a centred text may take in a box: inside its one-pixel frame.
int32_t textRoom(int32_t width);

// Centred in the box; a text whose ink would leave the frame is drawn
// condensed into the textRoom columns inside it.
void drawCenteredText(Canvas& canvas, int32_t left, int32_t top, int32_t width, int32_t height,
                      const char* text, uint32_t colour);
CanvasObject makeFont(Canvas& canvas, int32_t height, uint32_t style);
