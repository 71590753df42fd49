/*
 * Runs the shell's short modal dialogs, filters the font chooser's lists and empties a temporary
 * folder. A show function keeps its controller on the stack for the length of the modal call; the
 * controller fills the controls in OnInit, and the number it hands to End becomes the dialog's
 * result. For the font chooser, the hook passes the face and style lists through filters that work
 * on UTF-8 strings, then rebuilds the controls from what is left. The manual's button depends on
 * doc_file_available, which accepts only a file outside the archives.
 */
#include "shell/dialogs/small_dialogs.h"

#include <algorithm>
#include <regex>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/settings.h"
#include "foundation/system/version.h"
#include "platform/dialogs/choose_font.h"
#include "platform/dialogs/templates.h"
#include "platform/win32/debug.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "shell/game_settings.h"
#include "shell/small_services.h"

namespace shell {

using namespace win;

namespace {

// Index of the remembered entry: exact first, else the first starting with it.
int FindRemembered(const std::vector<std::string>& list, const std::string& remembered) {
    // An empty name is a prefix of every entry, so without this return the second loop would pick
    // the first line when nothing was selected.
    if (remembered.empty()) return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == remembered) return int(i);
    // Runs only after the exact search has failed, so a longer name cannot win by standing
    // earlier: with "Arial Black", "Arial" in the list, a remembered "Arial" gives 1, not 0.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].compare(0, remembered.size(), remembered) == 0) return int(i);
    return -1;
}

}  // namespace

// ---- help tooltips

void attach_tooltip(Dialog& page, int id, const std::string& help_cp932) {
    DialogControl* c = page.Item(id);
    if (!c || c->tooltip_attached) return;
    const GameSettings& g = game_settings();
    c->tooltip_attached = true;
    c->tooltip = help_cp932;
    // -1 stands for balloons switched off, so a negative BalloonTime is raised to 0 to keep it
    // apart from that mark. The settings are read once, here; a control that already has its
    // tooltip keeps its delay.
    c->tooltip_delay_ms = g.BalloonEnable ? std::max(0, int(g.BalloonTime)) : -1;
}

void attach_tooltip(HWND control, const std::string& help_cp932) {
    Dialog* page = nullptr;
    DialogControl* c = ControlFromHandle(control, &page);
    if (c && page) attach_tooltip(*page, c->id, help_cp932);
}

// ---- the font chooser's filter

int filter_font_faces(std::vector<std::string>* faces, const std::string& selected) {
    std::erase_if(*faces, [](const std::string& f) { return !f.empty() && f[0] == '@'; });
    // Searched after the erase, because the index must count in the shortened list.
    return FindRemembered(*faces, selected);
}

int filter_font_styles(std::vector<std::string>* styles, const std::string& selected) {
    static const std::wregex kItalic(L"斜体|イタリック|italic|Italic|ITALIC|oblique|Oblique|OBLIQUE");
    // Walks backwards because an erase moves only the entries behind it, which have been examined
    // already.
    for (size_t i = styles->size(); i-- > 0;) {
        std::u16string u16 = text::Utf8ToUtf16((*styles)[i]);
        std::wstring wide(u16.begin(), u16.end());
        if (std::regex_search(wide, kItalic)) styles->erase(styles->begin() + std::ptrdiff_t(i));
    }
    return FindRemembered(*styles, selected);
}

namespace {

// Runs a filter over a list control's lines (UTF-8 for the filter, CP932 in
// the control): the lines it keeps stay with their data, and the line it
// finds again for the one selected before is selected.
void FilterListControl(Dialog& d, int id, int (*filter)(std::vector<std::string>*, const std::string&)) {
    DialogControl* c = d.Item(id);
    if (!c) return;
    std::vector<std::string> lines;
    for (const DialogItem& item : c->items) lines.push_back(text::Cp932ToUtf8(item.text));
    const int selected = c->selection;
    // Taken before ResetItems empties the control; a selection of -1 or one past the end gives an
    // empty name, for which the filters answer -1.
    const std::string remembered = selected >= 0 && size_t(selected) < lines.size() ? lines[size_t(selected)] : "";
    const std::vector<DialogItem> before = c->items;
    std::vector<std::string> kept = lines;
    const int at = filter(&kept, remembered);
    d.ResetItems(id);
    // The filter may only remove lines, not reorder or change them: `next` moves forward through
    // the old list to find each kept line's data. With "@X", "X", "Y" and the first removed, it
    // stops at 1 and then 2. Stepping past each match pairs equal lines with their own data in
    // turn; a line not found gets data 0.
    size_t next = 0;
    for (const std::string& line : kept) {
        while (next < lines.size() && lines[next] != line) ++next;
        d.AddItem(id, text::Utf8ToCp932(line), next < before.size() ? before[next].data : 0);
        ++next;
    }
    d.SelectItem(id, at);
}

}  // namespace

UINT_PTR font_dialog_hook(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    Dialog* d = DialogFromHandle(dialog);
    if (!d) return 0;
    if (message == WM_INITDIALOG) {
        d->EnableItem(kFontSizeList, false);
        d->EnableItem(kFontScriptList, false);
        FilterListControl(*d, kFontFaceList, filter_font_faces);
        // Styles are filtered under a message of their own, requested both here and after a face
        // change, since the style list depends on the chosen face.
        SendFontChooserMessage(dialog, WM_USER + 1, 0, 0);
    } else if (message == WM_COMMAND && LOWORD(DWORD(wparam)) == kFontFaceList &&
               HIWORD(DWORD(wparam)) == CBN_SELCHANGE) {
        SendFontChooserMessage(dialog, WM_USER + 1, 0, 0);
    } else if (message == WM_USER + 1) {
        FilterListControl(*d, kFontStyleList, filter_font_styles);
    }
    // By the convention of common-dialog hooks, 0 leaves the message to the chooser's own handling
    // as well.
    return 0;
}

// ---- the manual

bool doc_file_available(const char* file) {
    const char* built = make_path(4, file);
    int in_archive = 0;
    return built && *built && locate_file(resource_path_t::program_built(built), nullptr, &in_archive) && !in_archive;
}

bool manual_available() { return doc_file_available("manual.pdf"); }

void open_manual(HWND owner) {
    const char* built = make_path(4, "manual.pdf");
    // Availability is not tested here; the safety notice greys its button 41034 by
    // manual_available instead.
    if (built) ShellExecuteA(owner, nullptr, std::string(built).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// ---- the safety notice

void SafetyNoticeController::OnInit(Dialog& d, LPARAM) {
    d.SetTitle(get_product_description());
    d.EnableItem(41034, manual_available());
    d.EnableItem(1063, support_mail_configured());
    resource_path_t path = resource_path_t::from_key(4, "emergency.txt");
    // The notice text is optional: without it control 1064 keeps the text it has, and the title
    // and buttons are already set.
    if (path.empty()) return;
    owned_file_buffer_t file = load_file_owned(path);
    if (file) d.SetItemText(1064, std::string(file.text(), file.size()));
}

void SafetyNoticeController::OnCommand(Dialog& d, int id, int) {
    switch (id) {
        case 1:
            // Cleared only when the player goes on; ending with 2 leaves the stored value as it
            // was.
            write_setting_dword(kMainSection, "SafetyQuit", 0);
            d.End(1);
            break;
        case 2: d.End(2); break;
        case 1063: send_support_mail(d.handle()); break;
        case 41034: open_manual(d.handle()); break;
        default: break;
    }
}

int show_safety_notice() {
    SafetyNoticeController c;
    return int(DialogBoxParamA(nullptr, kSafetyNoticeDialog, nullptr, c, 0));
}

// ---- the version dialog

void VersionDialogController::OnInit(Dialog& d, LPARAM) {
    // The literal is UTF-8, so it is converted before it is joined to the product description;
    // mixing the two encodings would garble the title.
    d.SetTitle(get_product_description() + text::Utf8ToCp932("について"));
    d.SetItemText(1000, text::Utf16ToCp932(build_about_text(true)));
}

void VersionDialogController::OnCommand(Dialog& d, int id, int) {
    if (id == 1 || id == 2) d.End(0);
}

void show_version_dialog(HWND owner) {
    VersionDialogController c;
    DialogBoxParamA(nullptr, kVersionDialog, owner, c, 0);
}

// ---- the mode-switch failure

void ModeSwitchFailedController::OnInit(Dialog& d, LPARAM windowed_failed) {
    // The template carries the controls of both cases, and those of the case that did not happen
    // are removed.
    if (windowed_failed == 1) {
        d.DestroyItem(1069);
        d.DestroyItem(1112);
    } else {
        d.DestroyItem(1111);
    }
    d.SetTitle(get_product_description());
}

void ModeSwitchFailedController::OnCommand(Dialog& d, int id, int) {
    if (id == 1 || id == 2 || id == 7) d.End(id);
}

int show_mode_switch_failed_dialog(HWND owner, int windowed_failed) {
    ModeSwitchFailedController c;
    return int(DialogBoxParamA(nullptr, kModeSwitchFailedDialog, owner, c, windowed_failed));
}

// ---- the temporary download folder

void clear_temporary_folder() {
    const char* built = make_path(8, "orven4", "*.*");
    if (!built) return;
    const std::string pattern = built;
    const size_t cut = pattern.find_last_of('\\');
    // For a pattern "T\orven4\*.*", `folder` becomes "T\orven4\", ready to be joined with a file
    // name, and `itself` further down "T\orven4", the form the attribute and ownership queries
    // need. A pattern without a backslash leaves both empty and ends the function.
    const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    // The folder's name is known to every user of the machine: its files are
    // deleted only when it is this user's own folder, not one planted there
    // (or a link to another folder) by someone else.
    const std::string itself = cut == std::string::npos ? std::string() : pattern.substr(0, cut);
    // A missing folder is an ordinary case and returns before the ownership test, so it leaves no
    // line in the log.
    if (itself.empty() || GetFileAttributesA(itself.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    if (!win::backend::files().IsPrivateFolder(itself)) {
        log_printf("The temporary folder %s is not this user's own; its files are left alone.", itself.c_str());
        return;
    }
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        // Also skips the "." and ".." entries, which carry the directory attribute.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // The search returns bare names, so the folder is put in front; a file that cannot be
        // deleted does not stop the loop.
        DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

}  // namespace shell
