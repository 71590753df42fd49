// The shell's small dialogs and helpers: the help tooltips of the settings
// pages, the font chooser's filter, the safety notice after an abnormal end,
// the version dialog, the dialog after a failed screen-mode switch, and the
// clean-up of the temporary download folder.
#pragma once
#include <string>
#include <vector>

#include "platform/dialogs/dialog.h"

namespace shell {

// Attaches the help text (CP932) to the page's control: shown after
// "BalloonTime" ms of hovering while "BalloonEnable" is on (an empty text
// still makes a tooltip, showing nothing). Nothing for a missing control or
// one that has its tooltip already.
void attach_tooltip(win::Dialog& page, int id, const std::string& help_cp932);
// The same through a control handle (nothing for a handle of no control).
void attach_tooltip(win::HWND control, const std::string& help_cp932);

// The font chooser's filter. Faces: every face beginning with '@' (vertical
// faces) is taken out; returns the index of the face selected before (exact
// name first, else the first face starting with it), -1 for none.
int filter_font_faces(std::vector<std::string>* faces_utf8, const std::string& selected_utf8);
// Styles: every style naming an italic or oblique form is taken out, from
// the last to the first; returns the index of the style selected before as
// filter_font_faces does.
int filter_font_styles(std::vector<std::string>* styles_utf8, const std::string& selected_utf8);
// The hook of the font chooser that the message page opens: as the chooser
// opens it greys the size and script lists and filters the faces; after
// each face change (and once at the start) it filters the styles.
win::UINT_PTR font_dialog_hook(win::HWND dialog, win::UINT message, win::WPARAM wparam, win::LPARAM lparam);

// Dialog 144, shown at start-up when the previous run did not end normally:
// 1 = start the game (SafetyQuit is stored 0), 2 = end.
int show_safety_notice();
// Dialog 105 over the main window.
void show_version_dialog(win::HWND owner);
// Dialog 256: `windowed_failed` 1 when switching to window mode failed, 0
// when switching to full screen failed. Returns 1 or 2 (go on) or 7 (end the game).
int show_mode_switch_failed_dialog(win::HWND owner, int windowed_failed);

// Opens "manual.pdf" of the "doc" folder with the desktop's handler.
void open_manual(win::HWND owner);
// The game ships "manual.pdf" as a loose file (the desktop's handler cannot
// open an archive entry): the menu item and the buttons that open it are
// greyed otherwise.
bool manual_available();
// `file` of the "doc" folder is there as a loose file.
bool doc_file_available(const char* file);

// Deletes every file (not the folders) of the program's temporary folder
// (path key 8, "orven4"); nothing when the folder is missing or is not this
// user's own (another user's, open to other writers, or a link), which the
// log then says.
void clear_temporary_folder();

// The controllers, for the tests.
class SafetyNoticeController final : public win::DialogController {
public:
    void OnInit(win::Dialog& d, win::LPARAM) override;
    void OnCommand(win::Dialog& d, int id, int notify) override;
};
class VersionDialogController final : public win::DialogController {
public:
    void OnInit(win::Dialog& d, win::LPARAM) override;
    void OnCommand(win::Dialog& d, int id, int notify) override;
};
class ModeSwitchFailedController final : public win::DialogController {
public:
    void OnInit(win::Dialog& d, win::LPARAM windowed_failed) override;
    void OnCommand(win::Dialog& d, int id, int notify) override;
};

}  // namespace shell
