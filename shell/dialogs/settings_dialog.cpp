/*
 * Runs the settings dialog, where a tab control picks one of five child pages and the old page is
 * destroyed before the next is created, and implements the page for cursor, balloon, disguise,
 * filter and effect options. That page edits the shared game settings: its sliders and most lists
 * write there at once, while a few boxes are read only in OnDestroy, which also stores the values.
 * Filter choices are the exception, as they are stored and drawn immediately. Helpers for number
 * boxes, tooltips, resets and combo widths serve the pages.
 */
#include "shell/dialogs/settings_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "foundation/system/checksums.h"
#include "foundation/system/settings.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/image_cache.h"
#include "platform/dialogs/templates.h"
#include "platform/win32/message_box.h"
#include "platform/win32/text.h"
#include "platform/win32/windows.h"
#include "shell/cursor.h"
#include "shell/dialogs/message_page.h"
#include "shell/dialogs/small_dialogs.h"
#include "shell/dialogs/sound_page.h"
#include "shell/dialogs/system_info_page.h"
#include "shell/dialogs/voice_page.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "shell/window_mode.h"

namespace shell {

using namespace win;

namespace {

std::string SettingsJp(const char* utf8) { return text::Utf8ToCp932(utf8); }

struct SettingsTab {
    const char* label;
    int command;
};
// The order here is the tab order: the tab control's index, last_settings_tab() and
// settings_tab_command() all mean a position in this table.
const SettingsTab kSettingsTabs[] = {
    {"サウンド", kCmdSoundPage},  {"メッセージ", kCmdMessagePage}, {"ボイス", kCmdVoicePage},
    {"その他", kCmdOtherPage},    {"動作環境", kCmdSystemInfoPage},
};

// ---- page 145

const PageHelp kOtherPageHelp[] = {
    {1006, "特定のメニューで説明が吹き出しで表示されます。"},
    {1008, "説明ウィンドウを表示するまでの時間を調整します。"},
    {1003, "メニューが表示されたときに自動的にマウスカーソルが移動します。"},
    {1005, "自動的に移動するときのマウスカーソルの速度を調整します。"},
    {1011, "マウスカーソルの見た目を変更します。"},
    {1013, "シナリオパートのエフェクトを有効にします。\r\n無効にするとエフェクトが抑えられ、より高速に動作するようになります。"},
    {1014, "画像を再利用し、高速に早送りやパートの切り替えをできるようにします。\r\nメモリが少ない環境では効果が弱い場合があります。"},
    {1015, "画像を表示するときの補間の種類を選びます。\r\n基本的に下のものほど滑らかになります。"},
    {1016, "画像を表示するときの補間の種類を選びます。\r\n基本的に下のものほど滑らかになります。"},
    {1009, "ウィンドウモード時の偽装の種類です。\r\nゲーム中にF1を押すと偽装します。"},
    {1010, "フルスクリーン時の偽装の種類です。\r\nゲーム中にF1を押すと偽装します。"},
    {1017, ""},
    {1012, "デスクトップやほかのウィンドウをクリックするなどして\r\nゲームを非アクティブにしたときに、ゲームの進行を一時的に停止します。"},
};

// The position is the value kept as the disguise type, so the order must not change: the reset
// value 2 means the notepad entry.
const char* const kDisguiseNames[] = {"偽装しない", "全面真っ黒にする", "メモ帳を装う", "タスクトレイに格納"};
// The position is the filter value that is stored. From position 2 on, the anisotropy is 1 <<
// (position - 1): 2 gives x2 and 5 gives x16.
const char* const kFilterNames[] = {"なし", "線形", "異方性(x2)", "異方性(x4)", "異方性(x8)", "異方性(x16)"};

// The slider runs against the setting: CursorSpeed 4, the slowest, sits at position 1 and
// CursorSpeed 1 at position 4. The clamp affects only what is shown, not the setting.
void ShowCursorSpeed(Dialog& page) {
    const int speed = std::clamp(int(game_settings().CursorSpeed), 1, 4);
    if (DialogControl* c = page.Item(1005)) c->position = 5 - speed;
    page.SetItemText(1004, cursor_speed_label(speed));
}

// The slider has steps of 500 ms, while the label shows the setting itself: 700 puts the slider at
// 1 (700 / 500) and the label at 0.7.
void ShowBalloonTime(Dialog& page) {
    const int time = game_settings().BalloonTime;
    if (DialogControl* c = page.Item(1008)) c->position = std::clamp(time / 500, 0, 3);
    page.SetItemText(1007, balloon_time_label(time));
}

// Reads the settings and not the check boxes, so a handler has to store the new box state before
// calling this.
void ShowOtherEnabling(Dialog& page) {
    const GameSettings& g = game_settings();
    page.EnableItem(1004, g.CursorAutoMove != 0);
    page.EnableItem(1005, g.CursorAutoMove != 0);
    page.EnableItem(1007, g.BalloonEnable != 0);
    page.EnableItem(1008, g.BalloonEnable != 0);
}

void ShowOtherChecks(Dialog& page) {
    const GameSettings& g = game_settings();
    const bool windowed = shell_state().windowed != 0;
    page.CheckItem(1003, g.CursorAutoMove != 0);
    page.CheckItem(1006, g.BalloonEnable != 0);
    page.CheckItem(1013, g.AdvEffectEnable != 0);
    page.CheckItem(1014, g.EnableImageCache != 0);
    // Outside windowed mode the box is shown checked and disabled whatever PauseInactive holds.
    // OnDestroy therefore reads it back only in windowed mode; otherwise this forced check would
    // overwrite the user's choice.
    page.CheckItem(1012, g.PauseInactive == 1 || !windowed);
    page.EnableItem(1012, windowed);
    // -1 leaves the list without a selection; values above 3 show the last entry.
    page.SelectItem(1009, std::clamp(int(g.WindowDisguiseType), -1, 3));
    page.SelectItem(1010, std::clamp(int(g.FullScreenDisguiseType), -1, 3));
    const int cursors = page.ItemCount(1011);
    page.SelectItem(1011, g.CursorImage >= 0 && g.CursorImage < cursors ? int(g.CursorImage) : -1);
}

void FillFilterLists(Dialog& page) {
    // With no Direct3D application to ask, point and linear filtering are offered, and the
    // anisotropic entries stay out because their capability bits are not set.
    DWORD caps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                 D3DPTFILTERCAPS_MAGFLINEAR;
    DWORD anisotropy = 1;
    if (D3DApplication* app = D3DApplication::Get()) {
        caps = app->caps.TextureFilterCaps;
        anisotropy = app->caps.MaxAnisotropy;
    }
    read_texture_filter_settings();
    const GameSettings& g = game_settings();
    fill_texture_filter_list(page, 1015, caps, anisotropy, true, g.TextureFilterMin);
    fill_texture_filter_list(page, 1016, caps, anisotropy, false, g.TextureFilterMag);
}

// Searches by item data because unsupported filters are left out of the list, so a filter's value
// need not be its index. If the filter is not listed, the selection stays as it was.
void SelectFilterData(Dialog& page, int id, LPARAM data) {
    for (int i = 0, n = page.ItemCount(id); i < n; ++i)
        if (page.ItemData(id, i) == data) page.SelectItem(id, i);
}

// The settings are changed first and the controls redrawn from them. OnDestroy later reads boxes
// 1012, 1013 and 1014 back into the settings, so they must already show the reset values or the
// old ones would return.
void ResetOtherPage(Dialog& page) {
    if (!confirm_page_reset(page)) return;
    GameSettings& g = game_settings();
    g.CursorAutoMove = 1;
    g.CursorSpeed = 4;
    g.CursorImage = cursor_image_default();
    g.BalloonEnable = 1;
    g.BalloonTime = 500;
    g.WindowDisguiseType = 2;
    g.FullScreenDisguiseType = 2;
    g.TextureFilterMin = 1;
    g.TextureFilterMag = 1;
    // The Show functions below do not touch the two filter lists, so their selection is set here.
    SelectFilterData(page, 1015, 1);
    SelectFilterData(page, 1016, 1);
    store_main_value("TextureFilterMin", 1, 1);
    store_main_value("TextureFilterMag", 1, 1);
    g.PauseInactive = 0;
    g.AdvEffectEnable = 1;
    g.EnableImageCache = default_enable_image_cache(get_total_physical_memory());
    // LimitDifferenceCG and AdvNude have no control here: the page leaves them alone.
    g.HSceneSkip = 1;
    ShowCursorSpeed(page);
    ShowBalloonTime(page);
    ShowOtherEnabling(page);
    ShowOtherChecks(page);
    for (const char* name : {"BalloonEnable", "BalloonTime", "AdvEffectEnable", "EnableImageCache", "ShadowEnable",
                             "GlareEnable", "BumpEnable", "ReflectLevel", "CursorAutoMove", "CursorSpeed",
                             "CursorImage", "HSceneSkip", "WindowDisguiseType", "FullScreenDisguiseType",
                             "PauseInactive"})
        delete_setting(kMainSection, name);
}

}  // namespace

namespace {
// Each hook may be empty, so the page tests it before calling.
SettingsPageHooks g_page_hooks;
// A run starts at the first tab. The hooks stay: the wiring owns them.
const foundation::StateReset kSettingsTabReset("shell.settings_dialog", foundation::kShellLayer,
                                               [] { last_settings_tab() = 0; });
}  // namespace

void install_settings_page_hooks(const SettingsPageHooks& hooks) { g_page_hooks = hooks; }
const SettingsPageHooks& settings_page_hooks() { return g_page_hooks; }

// Handed out by reference so that the run reset, OnInit and OnNotify all change the same index. It
// outlives the dialog, which lets the next opening return to the tab last used.
int& last_settings_tab() {
    static int tab = 0;
    return tab;
}

int settings_tab_command(int index) {
    return index >= 0 && index < int(std::size(kSettingsTabs)) ? kSettingsTabs[index].command : 0;
}

// OnInit relies on the -1 for an unknown command to keep the last tab.
int settings_tab_of_command(int command) {
    for (size_t i = 0; i < std::size(kSettingsTabs); ++i)
        if (kSettingsTabs[i].command == command) return int(i);
    return -1;
}

// Skips leading blanks and ignores what follows the digits, so " 42ms" gives 42. Text with no
// digit at that place, such as "" or "-5", returns false and leaves `*out` untouched.
bool box_number(const std::string& text, int* out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long long v = 0;
    // The cap is applied after each digit, so input of any length cannot overflow: "99999999"
    // reaches 999999, then stays at 1000000.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = std::min(v * 10 + (text[i] - '0'), 1000000LL);
    *out = int(v);
    return true;
}

// A negative value is stored as its unsigned 32-bit pattern: -1 becomes 0xFFFFFFFF.
void store_main_value(const char* name, int32_t value, DWORD default_value) {
    store_setting_dword(kMainSection, name, DWORD(value), default_value);
}

// The second button, No, is the default, so pressing Enter without reading keeps the settings.
bool confirm_page_reset(Dialog& page) {
    return page.MessageBox(SettingsJp("このページの設定を全て初期設定に戻しますか？"), SettingsJp("確認"),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void attach_page_help(Dialog& page, const PageHelp* help, size_t count) {
    for (size_t i = 0; i < count; ++i) attach_tooltip(page, help[i].id, SettingsJp(help[i].utf8));
}

// Widens the drop-down to its longest entry and never narrows it. Lengths are counted in CP932
// bytes, where a full-width character takes two: the longest disguise name has 9 characters, so 18
// * 4 + 10 = 82. Call it after the items are added; a missing control gives 0.
int fit_combo_drop_width(Dialog& page, int id) {
    DialogControl* c = page.Item(id);
    if (!c) return 0;
    constexpr int kDialogUnitsPerByte = 4, kScrollBar = 10;
    size_t widest = 0;
    for (const DialogItem& it : c->items) widest = std::max(widest, it.text.size());
    const int wanted = int(widest) * kDialogUnitsPerByte + kScrollBar;
    const int now = std::max<int>(c->w, c->drop_width);
    c->drop_width = std::max(now, wanted);
    return c->drop_width;
}

// The controllers are static so that they still exist after this function returns, while the page
// is in use. Each one serves every opening of its page, so anything kept in a member would carry
// over to the next opening.
Dialog* create_settings_page(Dialog& dialog, int command) {
    static SoundPageController sound;
    static MessagePageController message;
    static VoicePageController voice;
    static OtherPageController other;
    static SystemInfoPageController system_info;
    switch (command) {
        case kCmdSystemInfoPage: return dialog.CreatePage(kSystemInfoPage, system_info, 0);
        case kCmdSoundPage: return dialog.CreatePage(kSoundPage, sound, 0);
        case kCmdMessagePage: return dialog.CreatePage(kMessagePage, message, 0);
        case kCmdOtherPage: return dialog.CreatePage(kOtherPage, other, 0);
        case kCmdVoicePage: return dialog.CreatePage(kVoicePage, voice, 0);
        default: return nullptr;
    }
}

// ---- the dialog

void SettingsDialogController::Show(Dialog& d, int index) {
    if (page_) d.DestroyPage(page_);
    // Cleared before the new page is built, so that nothing running meanwhile finds the destroyed
    // page in `page_`.
    page_ = nullptr;
    d.SelectItem(kSettingsTab, index);
    page_ = create_settings_page(d, settings_tab_command(index));
}

// A command that names a tab replaces the remembered one; any other command opens the tab used
// last.
void SettingsDialogController::OnInit(Dialog& d, LPARAM command) {
    page_ = nullptr;
    d.ResetItems(kSettingsTab);
    for (const SettingsTab& t : kSettingsTabs) d.AddItem(kSettingsTab, SettingsJp(t.label), t.command);
    const int wanted = settings_tab_of_command(int(command));
    if (wanted >= 0) last_settings_tab() = wanted;
    // The index can be written from outside through the reference, so it is checked before it
    // selects a tab.
    if (last_settings_tab() < 0 || last_settings_tab() >= int(std::size(kSettingsTabs))) last_settings_tab() = 0;
    Show(d, last_settings_tab());
}

// The tab control has already moved its selection here, so the page is swapped without the
// SelectItem call that Show makes.
void SettingsDialogController::OnNotify(Dialog& d, int id, int code) {
    if (id != kSettingsTab || code != TCN_SELCHANGE) return;
    const int index = d.ItemSelection(kSettingsTab);
    if (index < 0) return;
    if (page_) d.DestroyPage(page_);
    page_ = nullptr;
    last_settings_tab() = index;
    page_ = create_settings_page(d, settings_tab_command(index));
}

void SettingsDialogController::OnCommand(Dialog& d, int, int) {
    // The close button, Esc and any other command end the dialog.
    d.End(0);
}

void SettingsDialogController::OnClose(Dialog& d) { d.End(0); }

// The controller can live on the stack because DialogBoxParamA returns only when the dialog has
// ended. The two EnableDialogBox calls form a pair around it, so an early return added between
// them would leave the first one without its counterpart.
void open_settings_dialog(int command) {
    EnableDialogBox(1);
    SettingsDialogController controller;
    DialogBoxParamA(nullptr, kSettingsDialog, shell_state().main_window, controller, LPARAM(command));
    EnableDialogBox(0);
    // The window is read again because it may have changed while the dialog ran. The message is
    // posted, not sent, so the main window handles it from its message loop and this function does
    // not wait.
    if (HWND main = shell_state().main_window) PostMessageA(main, kMsgSettingsClosed, 0, 0);
}

// ---- page 145

std::string cursor_speed_label(int cursor_speed) {
    static const char* const kWords[] = {"瞬時", "高速", "中速", "低速"};
    // Speeds count from 1, the instant one, to 4, the slowest; a value outside that range leaves
    // the brackets empty.
    const char* word = cursor_speed >= 1 && cursor_speed <= 4 ? kWords[cursor_speed - 1] : "";
    return SettingsJp("速度(") + SettingsJp(word) + ")";
}

std::string balloon_time_label(int ms) {
    char number[32];
    // Whole seconds and one decimal, cut and not rounded: 1500 gives " 1.5" and 1999 gives " 1.9".
    std::snprintf(number, sizeof number, " %d.%d", ms / 1000, (ms / 100) % 10);
    return SettingsJp("表示まで") + number + SettingsJp("秒");
}

// Lists only the filters the capability bits allow for the given direction, with the filter value
// as item data. When `value` is not among them, nothing is selected.
void fill_texture_filter_list(Dialog& page, int id, DWORD caps, DWORD max_anisotropy, bool minification,
                              int value) {
    const DWORD point = minification ? D3DPTFILTERCAPS_MINFPOINT : D3DPTFILTERCAPS_MAGFPOINT;
    const DWORD linear = minification ? D3DPTFILTERCAPS_MINFLINEAR : D3DPTFILTERCAPS_MAGFLINEAR;
    const DWORD aniso = minification ? D3DPTFILTERCAPS_MINFANISOTROPIC : D3DPTFILTERCAPS_MAGFANISOTROPIC;
    page.ResetItems(id);
    for (int data = 0; data < int(std::size(kFilterNames)); ++data) {
        bool listed = false;
        if (data == 0) listed = (caps & point) != 0;
        else if (data == 1) listed = (caps & linear) != 0;
        else listed = (caps & aniso) != 0 && (DWORD(1) << (data - 1)) <= max_anisotropy;
        if (!listed) continue;
        const int index = page.AddItem(id, SettingsJp(kFilterNames[data]), data);
        if (data == value) page.SelectItem(id, index);
    }
    fit_combo_drop_width(page, id);
}

void OtherPageController::OnInit(Dialog& page, LPARAM) {
    for (int id : {1009, 1010}) {
        page.ResetItems(id);
        for (int i = 0; i < 4; ++i) page.AddItem(id, SettingsJp(kDisguiseNames[i]), i);
        fit_combo_drop_width(page, id);
    }
    page.ResetItems(1011);
    // The cursors carry no item data of their own; CursorImage is the position in this list, so
    // the lines must follow the table's order. ShowOtherChecks compares the setting with the item
    // count, so the list has to be filled before it runs.
    for (const CursorRecord& r : cursor_table()) page.AddItem(1011, r.name, 0);
    fit_combo_drop_width(page, 1011);
    // The ranges match the clamps in OnScroll and in the Show functions, and they are set before a
    // position is shown.
    if (DialogControl* c = page.Item(1005)) c->range_min = 1, c->range_max = 4;
    if (DialogControl* c = page.Item(1008)) c->range_min = 0, c->range_max = 3;
    ShowCursorSpeed(page);
    ShowBalloonTime(page);
    ShowOtherEnabling(page);
    ShowOtherChecks(page);
    FillFilterLists(page);
    attach_page_help(page, kOtherPageHelp, std::size(kOtherPageHelp));
}

// Boxes 1012, 1013 and 1014 have no branch here because OnDestroy reads them. Apart from the
// filters and the reset, changes made here stay in memory until then.
void OtherPageController::OnCommand(Dialog& page, int id, int notify) {
    GameSettings& g = game_settings();
    if (notify == BN_CLICKED && id == 1003) {
        g.CursorAutoMove = page.IsItemChecked(1003) ? 1 : 0;
        ShowOtherEnabling(page);
    } else if (notify == BN_CLICKED && id == 1006) {
        g.BalloonEnable = page.IsItemChecked(1006) ? 1 : 0;
        ShowOtherEnabling(page);
    } else if (notify == BN_CLICKED && id == 1017) {
        ResetOtherPage(page);
    } else if (notify == CBN_SELCHANGE && (id == 1009 || id == 1010 || id == 1011)) {
        const int sel = page.ItemSelection(id);
        if (sel < 0) return;
        (id == 1009 ? g.WindowDisguiseType : id == 1010 ? g.FullScreenDisguiseType : g.CursorImage) = sel;
    } else if (notify == CBN_SELCHANGE && (id == 1015 || id == 1016)) {
        const int sel = page.ItemSelection(id);
        if (sel < 0) return;
        // Uses the item's data and not its index, since the two differ once an unsupported filter
        // has been left out.
        const int data = int(page.ItemData(id, sel));
        int32_t& value = id == 1015 ? g.TextureFilterMin : g.TextureFilterMag;
        value = data;
        store_main_value(id == 1015 ? "TextureFilterMin" : "TextureFilterMag", data, 1);
        if (auto redraw = settings_page_hooks().redraw_game_screen) redraw();
    }
}

// The inverse of ShowCursorSpeed and ShowBalloonTime: position 1 gives CursorSpeed 4, and balloon
// position 3 gives 1500 ms.
void OtherPageController::OnScroll(Dialog& page, int id, int, int pos) {
    GameSettings& g = game_settings();
    if (id == 1005) {
        g.CursorSpeed = 5 - std::clamp(pos, 1, 4);
        page.SetItemText(1004, cursor_speed_label(g.CursorSpeed));
    } else if (id == 1008) {
        g.BalloonTime = std::clamp(pos, 0, 3) * 500;
        page.SetItemText(1007, balloon_time_label(g.BalloonTime));
    }
}

// Takes over the boxes that were not followed while the page was open, then stores the page's
// values. The controls must therefore still be readable when this runs.
void OtherPageController::OnDestroy(Dialog& page) {
    GameSettings& g = game_settings();
    const bool windowed = shell_state().windowed != 0;
    // Kept so that the hook is told only of a real change, not each time the page closes.
    const int32_t effects_before = g.AdvEffectEnable;
    g.AdvEffectEnable = page.IsItemChecked(1013) ? 1 : 0;
    if (g.AdvEffectEnable != effects_before)
        if (auto changed = settings_page_hooks().effects_setting_changed) changed(g.AdvEffectEnable != 0);
    g.EnableImageCache = page.IsItemChecked(1014) ? 1 : 0;
    if (windowed) g.PauseInactive = page.IsItemChecked(1012) ? 1 : 0;
    store_main_value("BalloonEnable", g.BalloonEnable, 1);
    store_main_value("BalloonTime", g.BalloonTime, 500);
    store_main_value("AdvEffectEnable", g.AdvEffectEnable, 1);
    store_main_value("EnableImageCache", g.EnableImageCache,
                   DWORD(default_enable_image_cache(get_total_physical_memory())));
    store_main_value("ShadowEnable", g.ShadowEnable, 1);
    store_main_value("GlareEnable", g.GlareEnable, 1);
    store_main_value("BumpEnable", g.BumpEnable, 1);
    store_main_value("ReflectLevel", g.ReflectLevel, 1);
    store_main_value("CursorAutoMove", g.CursorAutoMove, 1);
    store_main_value("CursorSpeed", g.CursorSpeed, 4);
    store_main_value("CursorImage", g.CursorImage, DWORD(cursor_image_default()));
    store_main_value("HSceneSkip", g.HSceneSkip, 1);
    store_main_value("WindowDisguiseType", g.WindowDisguiseType, 2);
    store_main_value("FullScreenDisguiseType", g.FullScreenDisguiseType, 2);
    // Skipped outside windowed mode, where the box does not show the user's choice.
    if (windowed) store_main_value("PauseInactive", g.PauseInactive, 0);
    // Entries cached earlier would otherwise keep their memory after the option is turned off.
    // This runs whenever the page closes with the cache off, even if nothing changed.
    if (g.EnableImageCache == 0) ClearImageCache();
}

}  // namespace shell
