// Framed windows drawn with the "mainFrame" skin: the list-wide operations.
#pragma once
#include "platform/win32/gdi.h"

class CFrameWindow {
public:
    // Advances every framed window (animations, hover, input).
    static void UpdateAll(double seconds);
    static void DrawAll();
    // Loads the skin image.
    static void LoadSkin(const char* path);
    // The default text style; the caller sets its height.
    static void SetDefaultStyle(const win::LOGFONTA& style);
};
