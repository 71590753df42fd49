// The menu bar of a window, drawn with Dear ImGui into the strip at the top of
// the window, and the modal loop that runs while one of its menus is open.
// The caller owns the OpenGL context: it must be current on the window.
#pragma once
#include <functional>

#include "platform/win32/types.h"
#include "platform/win32/menu.h"

struct SDL_Window;

namespace win::dialogs_real {

// Draws the window's menu bar into the top kMenuStripHeight rows of the
// default framebuffer (width x height pixels); nothing without a menu bar.
void DrawMenuStrip(HWND hwnd, int width, int height);

// Builds the font of the window's menu bar on a thread of its own, ahead of
// the first DrawMenuStrip, which waits for it; nothing without a menu bar or
// once the strip has been drawn. Called on the thread that draws the strip.
void PrepareMenuStrip(HWND hwnd);

// The menu loop for a click on the strip at client_point (client
// coordinates, so y < 0): feeds the window's native events to the menu until
// an item is chosen or the menu is dismissed. `repaint` presents the last
// picture again (it calls DrawMenuStrip). Returns the chosen command, 0 for none.
UINT TrackMenuStrip(SDL_Window* window, HWND hwnd, POINT client_point,
                    const std::function<void(int popup_index)>& opening, const std::function<void()>& repaint);

// The loop of a popup menu (TrackPopupMenuEx) at client_point with the TPM_
// alignment `flags`, drawn over the last picture like the strip's menus.
// Returns the chosen command, 0 for none.
UINT TrackPopupMenu(SDL_Window* window, HWND hwnd, HMENU popup, POINT client_point, UINT flags,
                    const std::function<void()>& repaint);

// True when DrawMenuStrip(hwnd, width, height) would put back the strip the
// window shows from its last drawing: no menu is open or closing, and the
// bar's titles and the strip's size are the ones last drawn.
bool MenuStripUnchanged(HWND hwnd, int width, int height);

// True while a popup menu is tracked: it is drawn even on a window without
// a menu bar.
bool TrackingPopupMenu();

// False while another ImGui context than the strip's is current (a dialog
// is drawing its frame): the strip is not drawn from there.
bool MenuStripMayDraw();

// The text of a menu item as the strip shows it (UTF-8): '&' marks removed
// ("&&" stays one '&'), the part after a tab is the shortcut.
void SplitMenuText(const std::string& cp932, std::string* label, std::string* shortcut);

// How many times the strip has been laid out and rendered anew (a strip drawn
// from its kept picture does not count); for diagnostics and tests.
unsigned MenuStripFramesBuilt();

// Releases the ImGui context and its GL objects (the context must be current).
void ShutdownMenuStrip();

}  // namespace win::dialogs_real
