// Which installed face the cairo canvas draws the panel's text in. The panel
// was laid out for the widths of the face Windows gives a request without a
// face name (Arial's), so a face with the same metrics comes first.
#pragma once

// True when fontconfig knows a face of exactly this family.
bool fontFamilyInstalled(const char* family);

// The first installed family of the list, or the last entry when none is.
const char* firstInstalledFamily(const char* const* families, int count);

// "Liberation Sans" when installed, else "DejaVu Sans"; looked up once.
const char* panelFontFamily();
