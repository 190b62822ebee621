// The window backend behind zelGui: the platform's window, class and
// off-screen bitmap. All on the host's user-interface thread, except
// destroyEditorWindow, which runs where the plug-in is destroyed.
#pragma once

class zelGui;

// Registers the class (a failure because it exists is ignored), creates the
// child window and the bitmap. Replaces a window or bitmap left from before.
void openEditorWindow(zelGui& gui, void* parentWindow);

// Releases the bitmap and destroys the editor's own child window.
void closeEditorWindow(zelGui& gui);

// At destruction: any window still alive, the bitmap, the class.
void destroyEditorWindow(zelGui& gui);
