/*
 * Fills one settings page with facts about the machine, its video and sound drivers and the
 * program's log, and puts the log on the clipboard on request. OnInit loads the log for display;
 * the copy button loads it again, so the clipboard gets the log as it stands at the click.
 * ShowDetail swaps the fact boxes and the log box according to one check box. The log box has a
 * paint hook and a font of its own, and the font is given back when the page goes.
 */
#include "shell/dialogs/system_info_page.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/files/file_io.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "foundation/system/report.h"
#include "media/d3d/d3d_application.h"
#include "media/sound/direct_sound.h"
#include "media/text/font_presets.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/memory.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "shell/control_font.h"
#include "shell/dialogs/settings_dialog.h"

namespace shell {

using namespace win;

namespace {

constexpr int kInfoBoxes[] = {1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028};
constexpr int kDetailBox = 1029, kCopyButton = 1030, kLogBox = 1031;

const PageHelp kSystemInfoHelp[] = {
    {1029, "動作環境の表示方法を変更します。"},
    {1030, "現在の動作環境などをクリップボードにコピーします。\r\nサポートメールを送る際にCtrl+Vで貼り付けます。"},
};

// The log as CP932 text; empty when there is none.
bool LoadLogText(std::string* out) {
    // A null or empty path, like a file that cannot be loaded, leaves *out as it was.
    const char* path = get_log_path();
    if (!path || !path[0]) return false;
    owned_file_buffer_t log = load_file_owned(resource_path_t::program_built(std::string(path)));
    if (!log) return false;
    *out = text::Utf8ToCp932(std::string_view(log.text(), log.size()));
    return true;
}

// The log box's own font, held while the page lives.
ControlFont& LogBoxFont() {
    static ControlFont font;
    return font;
}

// Each box is enabled or disabled together with its visibility. The hook is asked for on every
// switch to the log, which adds nothing the second time.
void ShowDetail(Dialog& page, bool detail) {
    for (int id : kInfoBoxes) {
        if (DialogControl* c = page.Item(id)) c->visible = !detail;
        page.EnableItem(id, !detail);
    }
    if (DialogControl* c = page.Item(kLogBox)) c->visible = detail;
    page.EnableItem(kLogBox, detail);
    if (detail) subclass_for_repaint(page, kLogBox);
}

}  // namespace

bool repaint_subclass_proc(HWND control, UINT message, WPARAM, LPARAM, LRESULT*) {
    Dialog* page = nullptr;
    DialogControl* c = ControlFromHandle(control, &page);
    // The whole box is drawn again with its background, so that no part of
    // the old text stays behind; the control then paints as it always does.
    if (message == WM_PAINT && c && page) page->InvalidateItem(c->id);
    return false;
}

void subclass_for_repaint(Dialog& page, int id) {
    DialogControl* c = page.Item(id);
    // The test is for any hook, not only this one, so a different hook on the control is not
    // replaced.
    if (!c || c->hook) return;
    c->hook = repaint_subclass_proc;
}

std::string processor_clock_text(uint32_t c) {
    char buf[48];
    // Digits are cut, not rounded: 299999 gives 299 % 100 = 99 and so "2.99GHz", while 80000 gives
    // "800.00MHz".
    if (c > 99999) std::snprintf(buf, sizeof buf, "%u.%02uGHz", c / 100000, (c / 1000) % 100);
    else std::snprintf(buf, sizeof buf, "%u.%02uMHz", c / 100, c % 100);
    return buf;
}

std::string driver_version_text(uint32_t high, uint32_t low) {
    char buf[64];
    // With high 0x0006000E and low 0x000A0064 the words are 6, 14, 10 and 100, shown as
    // "6.14.10.0100".
    std::snprintf(buf, sizeof buf, "%u.%02u.%02u.%04u", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
    return buf;
}

void SystemInfoPageController::OnInit(Dialog& page, LPARAM) {
    page.CheckItem(kDetailBox, false);
    ShowDetail(page, false);
    std::string log;
    if (LoadLogText(&log)) {
        page.SetItemText(kLogBox, log);
        if (DialogControl* c = page.Item(kLogBox))
            LogBoxFont().Attach(c->handle, default_font_preset().logfont, 12, true);
    }
    if (const system_info_t* info = get_system_info()) {
        page.SetItemText(1018, info->cpu_name);
        page.SetItemText(1021, info->os_name);
        page.SetItemText(1019, processor_clock_text(info->cpu_clock));
        page.SetItemText(1020, format_byte_size(int64_t(info->memory.total_physical)));
        const folder_entry_t& temp = info->folders[kReportTemporaryFolder];
        // Zero-filled, so two characters written below are already terminated, and a temporary
        // path without a drive letter (a network path, say) leaves the box empty.
        char drive[4] = {};
        char temp_path[520] = {};
        if (GetTempPathA(sizeof temp_path, temp_path) && std::isalpha(static_cast<unsigned char>(temp_path[0])) &&
            temp_path[1] == ':') {
            drive[0] = char(std::toupper(static_cast<unsigned char>(temp_path[0])));
            drive[1] = ':';
        }
        page.SetItemText(1022, drive);
        page.SetItemText(1023, format_byte_size(int64_t(temp.free_bytes)));
        page.SetItemText(1024, format_byte_size(int64_t(temp.total_bytes)));
    }
    if (D3DApplication* app = D3DApplication::Get()) {
        page.SetItemText(1025, app->identifier.Description);
        const LARGE_INTEGER v = app->identifier.DriverVersion;
        page.SetItemText(1026, driver_version_text(DWORD(v.u.HighPart), v.u.LowPart));
    }
    // Only the first device is described, and it is asked for only when the count says there is
    // one.
    const SoundDeviceInfo* sound = DS_GetDeviceCount() > 0 ? DS_GetDevice(0) : nullptr;
    page.SetItemText(1027, sound ? sound->name : "");
    page.SetItemText(1028, sound ? driver_version_text(sound->versionHigh, sound->versionLow) : "0.00.00.0000");
    attach_page_help(page, kSystemInfoHelp, std::size(kSystemInfoHelp));
}

void SystemInfoPageController::OnCommand(Dialog& page, int id, int notify) {
    if (notify != BN_CLICKED) return;
    if (id == kDetailBox) {
        ShowDetail(page, page.IsItemChecked(kDetailBox));
    } else if (id == kCopyButton) {
        std::string log;
        // The log is loaded before the clipboard is opened, so a missing log leaves the
        // clipboard's contents alone.
        if (!LoadLogText(&log) || !OpenClipboard(page.handle())) return;
        EmptyClipboard();
        // CF_TEXT ends at its null, hence the extra byte. A GMEM_FIXED handle is the block's
        // address, so it is filled without GlobalLock.
        if (HGLOBAL block = GlobalAlloc(GMEM_FIXED, log.size() + 1)) {
            std::memcpy(block, log.c_str(), log.size() + 1);
            // Once SetClipboardData succeeds the system owns the block; it is freed here only on
            // failure.
            if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
        }
        // Reached after a failed allocation too, because other programs cannot open the clipboard
        // until it is closed.
        CloseClipboard();
    }
}

void SystemInfoPageController::OnDestroy(Dialog&) { LogBoxFont().Release(); }

}  // namespace shell
