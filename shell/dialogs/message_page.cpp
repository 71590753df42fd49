/*
 * Runs the settings page for the message window and the text position dialog opened from it.
 * Controls write into game_settings() as they change, so the effect shows while the page is open,
 * and MessagePageController::OnDestroy hands the values to the settings store. The transparency
 * takes a detour through g_working_colour, which PublishColour copies into the settings. Fonts and
 * their vertical offsets are stored at once instead, after which load_message_font and the
 * message_font_changed hook must run in that order. The working colour and the sample's state are
 * shared at file scope, so the code suits one open page at a time.
 */
#include "shell/dialogs/message_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "foundation/system/font_offsets.h"
#include "foundation/system/settings.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "platform/dialogs/choose_font.h"
#include "platform/dialogs/templates.h"
#include "platform/win32/message_box.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "platform/win32/windows.h"
#include "shell/dialogs/settings_dialog.h"
#include "shell/dialogs/small_dialogs.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "shell/small_services.h"

namespace shell {

using namespace win;

namespace {

// The literals here are UTF-8 while the page's controls are given CP932, so page text passes
// through this on its way to a control.
std::string MessageJp(const char* utf8) { return text::Utf8ToCp932(utf8); }

constexpr int kAlphaSlider = 1125, kAlphaBox = 1051, kTextSpeedSlider = 1052, kSampleBox = 1053;
constexpr int kAutoSlider = 1057, kAutoLabel = 1056, kFaceBox = 1165, kOffsetLabel = 1174;
constexpr const char* kSampleUtf8 = "メッセージ表示のサンプルです。";

// The slider position is the index into this table. The first column must keep falling from row to
// row, because auto_speed_position takes the first row that is not above the stored unit.
const AutoSpeedRow kAutoSpeeds[] = {
    {100, 2000, "速度（鈍速）"}, {80, 1500, "速度（低速）"}, {60, 1000, "速度（普通）"},
    {35, 700, "速度（高速）"},   {10, 300, "速度（超速）"},
};

const PageHelp kMessagePageHelp[] = {
    {1054, "早送りモードの時、まだ読んでいないメッセージも早送りします。\r\nCtrlキーを押している時は、この設定にかかわらず早送りします。"},
    {1055, "早送りモードをできるだけ解除しないようにします。"},
    {1059, "難しい漢字にルビを振ります。\r\n次のメッセージから有効になります。"},
    {1052, "メッセージの表示速度を調整します。"},
    {1057, "自動送りモードの時、次のメッセージへ進める速さを調整します。"},
    {1058, "自動送りモードの時、音声のないメッセージを読み飛ばします。"},
    {1125, "メッセージウィンドウの透明度を調整します。"},
    {1051, "メッセージウィンドウの透明度を調整します。"},
    {1062, ""},
    {1060, "既に読んだことのあるメッセージを、いつもと違う色で表示します。\r\n次のメッセージから有効になります。"},
    {1061, "メッセージウィンドウのボタンを、使っていないときに隠します。"},
    {1164, "メッセージウィンドウに表示する文字のフォントを変更します。\r\n表示する高さがおかしい場合、『縦方向の位置』を調整してください。\r\n次のメッセージから有効になります。"},
    {1173, "メッセージウィンドウに表示する文字の縦方向の位置を調整します。\r\n次のメッセージから有効になります。"},
};

const PageHelp kTextPositionHelp[] = {
    {1170, "メッセージウィンドウに表示する文字の縦方向の位置を標準設定に戻します。"},
    {1166, "メッセージウィンドウに表示する文字の縦方向の位置を調整します。\r\n次のメッセージから有効になります。"},
    {1167, "メッセージウィンドウに表示する文字の縦方向の位置を調整します。\r\n次のメッセージから有効になります。"},
};

// The page's working copy of the colour record and its sample.
WndColorHsv g_working_colour;
// Replaced by a fresh record in OnInit, so that reopening the page starts the sample and its clock
// anew.
TextSpeedSample g_sample;

// Ties a checkbox to the setting it shows. Opening, clicking, resetting and closing the page all
// loop over the same table, so a new checkbox needs one row there, plus its own lines in the reset
// and in OnDestroy.
struct CheckboxValue {
    int id;
    int32_t GameSettings::*value;
};
const CheckboxValue kMessageChecks[] = {
    {1054, &GameSettings::MsgSkipUnseen},  {1055, &GameSettings::MsgSkipLowCancel},
    {1058, &GameSettings::MsgAutoNoVoiceToSkip}, {1059, &GameSettings::MsgUseRuby},
    {1060, &GameSettings::MsgAlreadyColor}, {1061, &GameSettings::MsgBtnAutoHide},
};

// lfFaceName may fill all of its LF_FACESIZE bytes without a terminator; the extra zero byte in
// the buffer ends the string in that case.
std::string FaceOf(const D3DFontDesc& d) {
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, d.logfont.lfFaceName, LF_FACESIZE);
    return face;
}

// The offset is a fraction of the text height, and the dialog edits it as a whole number of
// hundredths: 0.25 becomes 25. Passing false for use_stored gives the standard value that the
// dialog's reset and OK steps work with.
int OffsetHundredths(const std::string& face, bool use_stored) {
    return int(std::trunc(double(get_font_vertical_offset(face.c_str(), use_stored)) * 100.0));
}

void ShowFont(Dialog& page) {
    const std::string face = FaceOf(message_font);
    page.SetItemText(kFaceBox, face);
    page.SetItemText(kOffsetLabel, std::to_string(OffsetHundredths(face, true)));
}

void ShowAutoSpeed(Dialog& page, int position) {
    if (DialogControl* c = page.Item(kAutoSlider)) c->position = position;
    page.SetItemText(kAutoLabel, MessageJp(auto_speed_row(position).label_utf8));
}

// The working copy becomes the game's colour; the message windows and the
// game screen follow.
void PublishColour() {
    // The colour is kept in two forms, and both are written before the hook runs, so that whatever
    // it reads from the settings is already new. The hook and the main window may both be absent.
    GameSettings& g = game_settings();
    g.WndColorHSV = g_working_colour;
    g.WndColor = hsv_to_argb(g_working_colour);
    if (auto refresh = settings_page_hooks().refresh_message_window_colour) refresh();
    if (HWND main = shell_state().main_window) InvalidateRect(main, nullptr, FALSE);
}

void ResetMessagePage(Dialog& page) {
    if (!confirm_page_reset(page)) return;
    // The whole record goes back to its defaults, not just the alpha. PublishColour is therefore
    // called directly below: set_window_alpha would skip it when the alpha happened to be at its
    // default already.
    g_working_colour = WndColorHsv{};
    if (DialogControl* c = page.Item(kAlphaSlider)) c->position = g_working_colour.alpha;
    page.SetItemText(kAlphaBox, std::to_string(g_working_colour.alpha));
    PublishColour();
    GameSettings& g = game_settings();
    g.MsgUseRuby = 1;
    g.MsgSkipUnseen = 0;
    g.MsgSkipLowCancel = 0;
    g.TextSpeed = 8;
    if (DialogControl* c = page.Item(kTextSpeedSlider)) c->position = 8;
    // These two numbers are row 2 of kAutoSpeeds, the position shown next. The values set in this
    // function also match the defaults passed to store_main_value in OnDestroy; change them
    // together.
    g.MsgAutoUnit = 60;
    g.MsgAutoInterval = 1000;
    ShowAutoSpeed(page, 2);
    g.MsgAutoNoVoiceToSkip = 0;
    g.MsgAlreadyColor = 0;
    g.MsgBtnAutoHide = 0;
    for (const CheckboxValue& c : kMessageChecks) page.CheckItem(c.id, g.*c.value != 0);
    // The stored font has to go before load_message_font is called, or the reload would meet the
    // old entry again. ShowFont comes last because it reads the reloaded message_font.
    delete_setting(kMainSection, "MessageFont");
    load_message_font();
    if (auto changed = settings_page_hooks().message_font_changed) changed();
    ShowFont(page);
    for (const char* name : {"MsgSkipUnseen", "MsgSkipLowCancel", "MsgUseRuby", "TextSpeed", "MsgAutoInterval",
                             "MsgAutoUnit", "MsgAutoNoVoiceToSkip", "MsgAlreadyColor", "MsgBtnAutoHide", "WndColor",
                             "WndColorHSV"})
        delete_setting(kMainSection, name);
}

}  // namespace

// Positions outside the table are pulled in: -1 gives the slowest row and 9 the fastest.
const AutoSpeedRow& auto_speed_row(int position) { return kAutoSpeeds[std::clamp(position, 0, 4)]; }

// Finds the first row whose unit is not above the stored one. 60 gives position 2, an in-between
// 50 falls to the 35 row at position 3, and a value below 10 matches no row and gives the middle
// position 2.
int auto_speed_position(int32_t unit) {
    for (int i = 0; i < int(std::size(kAutoSpeeds)); ++i)
        if (kAutoSpeeds[i].unit <= unit) return i;
    return 2;
}

// Brings a slider, its number box and the value behind them to one number, limited to 0..maximum,
// and returns whether the value changed. Either control may be the source, so each is rewritten
// just where it disagrees; for a maximum of 255, a box reading 300 is set to 255.
bool set_colour_component(Dialog& page, int slider, int box, int32_t* component, int value, int maximum) {
    const int v = value < 1 ? 0 : std::min(value, maximum);
    if (DialogControl* s = page.Item(slider); s && s->position != v) s->position = v;
    int shown = 0;
    const bool numeric = box_number(page.ItemText(box), &shown);
    // An empty box stays empty for 0 (the player is typing); a box reading
    // another number is rewritten.
    const bool rewrite = v == 0 ? numeric && shown != 0 : !numeric || shown != v;
    if (rewrite) page.SetItemText(box, std::to_string(v));
    // Compared after the box is written. Should SetItemText report EN_CHANGE at once, the nested
    // call for the alpha box has already stored and published the value, and this call returns
    // false instead of publishing twice.
    if (*component == v) return false;
    *component = v;
    return true;
}

// Publishing refreshes the message windows and repaints the main window, so it is done only when
// the alpha really changed.
void set_window_alpha(Dialog& page, int value) {
    if (set_colour_component(page, kAlphaSlider, kAlphaBox, &g_working_colour.alpha, value, 255)) PublishColour();
}

// Steps the typing sample by `elapsed` seconds at `t` seconds a character and returns how many
// characters to show. With no delay (t of 0 or less) the whole text shows at once. A negative
// count marks a sample not yet begun: that call sets it to 0 and leaves its elapsed time out.
int advance_text_speed_sample(TextSpeedSample& s, int characters, double t, double elapsed) {
    if (t <= 0) {
        s.shown = characters;
    } else if (s.shown < 0) {
        s.shown = 0;
    } else {
        // Time left over is carried to the next call, so the speed does not depend on how punctual
        // the timer is. With t = 0.25 and 0.625 seconds elapsed, two characters appear and 0.125
        // stays for later.
        s.carried += elapsed;
        while (s.shown < characters && s.carried >= t) {
            ++s.shown;
            s.carried -= t;
        }
        // The loop stops consuming time once the text is complete, so the carried time grows until
        // the full text has stood for half a second; then the sample starts over.
        if (s.shown >= characters && s.carried >= 0.5) {
            s.carried -= 0.5;
            s.shown = 0;
        }
    }
    return s.shown;
}

void text_speed_sample(Dialog& page) {
    const DWORD now = GetTickCount();
    // The unsigned 32-bit difference stays right when the tick count wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms. The first call has no earlier tick and counts as 0.
    const double elapsed = g_sample.clock_started ? double(DWORD(now - g_sample.last_tick)) / 1000.0 : 0.0;
    g_sample.clock_started = true;
    g_sample.last_tick = now;
    const std::string sample = MessageJp(kSampleUtf8);
    // Each character of the sample takes two bytes in CP932, so its 30 bytes are 15 characters.
    // Cutting at twice the count below keeps a character from being split; a sample with
    // single-byte characters would break both.
    const int characters = int(sample.size() / 2);
    auto hook = settings_page_hooks().text_seconds_per_character;
    const int shown = advance_text_speed_sample(g_sample, characters, hook ? hook() : 0.0, elapsed);
    page.SetItemText(kSampleBox, sample.substr(0, size_t(std::clamp(shown, 0, characters)) * 2));
}

void MessagePageController::OnInit(Dialog& page, LPARAM) {
    const GameSettings& g = game_settings();
    // Copied before the controls are filled, so that a change report from the alpha box would find
    // the value already equal and publish nothing.
    g_working_colour = g.WndColorHSV;
    if (DialogControl* c = page.Item(kAlphaSlider)) c->range_min = 0, c->range_max = 255, c->position = g_working_colour.alpha;
    page.SetItemText(kAlphaBox, std::to_string(g_working_colour.alpha));
    for (const CheckboxValue& c : kMessageChecks) page.CheckItem(c.id, g.*c.value != 0);
    if (DialogControl* c = page.Item(kTextSpeedSlider)) c->range_min = 0, c->range_max = 12, c->position = std::clamp(int(g.TextSpeed), 0, 12);
    g_sample = TextSpeedSample{};
    text_speed_sample(page);
    page.SetTimer(kMessagePageSampleTimer, 10);
    if (DialogControl* c = page.Item(kAutoSlider)) c->range_min = 0, c->range_max = 4;
    // The row is chosen from MsgAutoUnit alone. A stored unit between two rows is shown at the
    // nearest lower one, but the settings keep their own values until the slider is moved.
    ShowAutoSpeed(page, auto_speed_position(g.MsgAutoUnit));
    ShowFont(page);
    attach_page_help(page, kMessagePageHelp, std::size(kMessagePageHelp));
}

void MessagePageController::OnTimer(Dialog& page, UINT_PTR timer) {
    if (timer == kMessagePageSampleTimer) text_speed_sample(page);
}

void MessagePageController::OnScroll(Dialog& page, int id, int, int pos) {
    GameSettings& g = game_settings();
    if (id == kTextSpeedSlider) {
        g.TextSpeed = std::clamp(pos, 0, 12);
    } else if (id == kAutoSlider) {
        const AutoSpeedRow& row = auto_speed_row(pos);
        // Unit and interval are written as a pair from one row, since the slider stands for both.
        g.MsgAutoUnit = row.unit;
        g.MsgAutoInterval = row.interval_ms;
        page.SetItemText(kAutoLabel, MessageJp(row.label_utf8));
    } else if (DialogControl* c = page.Item(kAlphaSlider)) {
        // The colour sliders; this page carries only the transparency.
        set_window_alpha(page, c->position);
    }
}

namespace {

// The font chooser over the message font: its face and weight at height 22;
// on OK the slanted, underlined and struck-out forms are dropped, and the
// font is stored as "MessageFont" unless it is the default one again.
void ChooseMessageFont(Dialog& page) {
    // The chooser starts from the default preset with the current face and weight put in, and
    // writes the player's choice back into lf through lpLogFont. Cancelling returns before
    // anything is stored or reloaded.
    const D3DFontDesc& preset = default_font_preset();
    LOGFONTA lf = preset.logfont;
    std::memcpy(lf.lfFaceName, message_font.logfont.lfFaceName, LF_FACESIZE);
    lf.lfWeight = message_font.logfont.lfWeight;
    lf.lfHeight = 22;
    CHOOSEFONTA choose;
    choose.hwndOwner = page.handle();
    choose.lpLogFont = &lf;
    choose.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_ENABLEHOOK | CF_INITTOLOGFONTSTRUCT | CF_SCRIPTSONLY |
                   CF_FORCEFONTEXIST | CF_SCALABLEONLY | CF_TTONLY | CF_SELECTSCRIPT;
    choose.lpfnHook = font_dialog_hook;
    if (!ChooseFontA(&choose)) return;
    lf.lfItalic = lf.lfUnderline = lf.lfStrikeOut = 0;
    // Face and weight alone decide whether this is the default font again: the default face in
    // another weight is still stored, while a different size by itself is not.
    if (lf.lfWeight == preset.logfont.lfWeight &&
        std::strncmp(lf.lfFaceName, preset.logfont.lfFaceName, LF_FACESIZE) == 0) {
        delete_setting(kMainSection, "MessageFont");
    } else {
        // The stored form is the structure's own 60 bytes.
        write_setting(kMainSection, "MessageFont", REG_BINARY, &lf, DWORD(sizeof lf));
    }
    load_message_font();
    if (auto changed = settings_page_hooks().message_font_changed) changed();
    ShowFont(page);
}

}  // namespace

void MessagePageController::OnCommand(Dialog& page, int id, int notify) {
    GameSettings& g = game_settings();
    // Handled ahead of the BN_CLICKED test, which would otherwise drop the box's EN_CHANGE.
    if (id == kAlphaBox && notify == EN_CHANGE) {
        int v = 0;
        box_number(page.ItemText(kAlphaBox), &v);
        set_window_alpha(page, v);
        return;
    }
    if (notify != BN_CLICKED) return;
    for (const CheckboxValue& c : kMessageChecks)
        if (c.id == id) g.*c.value = page.IsItemChecked(id) ? 1 : 0;
    if (id == 1164) {
        ChooseMessageFont(page);
    } else if (id == 1173) {
        TextPositionController controller;
        // The dialog ends with 1 for OK and 2 for cancel, both above 0, so the font line is
        // refreshed either way; after a cancel it shows the same values. The controller may live
        // on the stack because the call returns when the dialog has ended.
        if (DialogBoxParamA(nullptr, kTextPositionDialog, page.handle(), controller, 0) > 0) ShowFont(page);
    } else if (id == 1062) {
        ResetMessagePage(page);
    }
}

void MessagePageController::OnDestroy(Dialog& page) {
    page.KillTimer(kMessagePageSampleTimer);
    GameSettings& g = game_settings();
    // The checkboxes are read once more so that what the page shows is what gets stored. The
    // slider values need no such step, as OnScroll has kept them current.
    for (const CheckboxValue& c : kMessageChecks) g.*c.value = page.IsItemChecked(c.id) ? 1 : 0;
    store_main_value("MsgSkipUnseen", g.MsgSkipUnseen, 0);
    store_main_value("MsgSkipLowCancel", g.MsgSkipLowCancel, 0);
    store_main_value("MsgUseRuby", g.MsgUseRuby, 1);
    store_main_value("TextSpeed", g.TextSpeed, 8);
    store_main_value("MsgAutoInterval", g.MsgAutoInterval, 1000);
    store_main_value("MsgAutoUnit", g.MsgAutoUnit, 60);
    store_main_value("MsgAutoNoVoiceToSkip", g.MsgAutoNoVoiceToSkip, 0);
    store_main_value("MsgAlreadyColor", g.MsgAlreadyColor, 0);
    store_main_value("MsgBtnAutoHide", g.MsgBtnAutoHide, 0);
    store_window_colour_settings();
}

// ---- the text position dialog

bool text_position_text_valid(const std::string& text) {
    // Judges text still being typed, so an empty box and a lone "-" pass here; parse_text_position
    // refuses both when a number is needed.
    size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    for (; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

bool parse_text_position(const std::string& text, int* out) {
    if (!text_position_text_valid(text)) return false;
    const bool negative = !text.empty() && text[0] == '-';
    const size_t digits = text.size() - (negative ? 1 : 0);
    if (digits == 0) return false;
    long long v = 0;
    // The cap is applied at each digit, so a long row of digits cannot overflow: "12345678" ends
    // at 1000000. Callers then clamp the result to -999..999.
    for (size_t i = negative ? 1 : 0; i < text.size(); ++i) v = std::min(v * 10 + (text[i] - '0'), 1000000LL);
    *out = int(negative ? -v : v);
    return true;
}

namespace {

constexpr int kPositionBox = 1166, kPositionPreview = 1171;
constexpr const char* kPositionSampleUtf8 = "Aaあぁアァ亜宇＿";

// The message text size in pixels: 20 at the 1024 x 576 screen, scaled.
int MessageTextPixels() {
    const GameSettings& g = game_settings();
    return compute_base_font_size(g.ScreenWidth, g.ScreenHeight);
}

// The preview is at least 427 pixels wide at the 1024 x 576 screen, scaled;
// a narrower one widens the dialog, and the controls right of it move along.
void WidenTextPositionPreview(Dialog& d) {
    const GameSettings& g = game_settings();
    const double want = 427.0 * compute_view_scale(g.ScreenWidth, g.ScreenHeight);
    DialogControl* preview = d.Item(kPositionPreview);
    if (!preview || double(preview->w * kDialogUnitPixels) >= want) return;
    const int pixels = int(want) - preview->w * kDialogUnitPixels;
    // Control widths are in dialog units, so the missing pixels are rounded up to whole units; at
    // 2 pixels a unit, 25 missing pixels would give 13. The dialog grows by the same amount, which
    // keeps the space for the controls moved below.
    const int grow = (pixels + kDialogUnitPixels - 1) / kDialogUnitPixels;
    if (grow <= 0) return;
    preview->w = short(std::min(preview->w + grow, 0x7FFF));
    d.Grow(grow, 0);
    // Control 1172 names the default font; 1 and 2 are OK and cancel. Positions and widths are
    // shorts, hence the cap.
    for (int id : {1172, 1, 2})
        if (DialogControl* c = d.Item(id)) c->x = short(std::min(c->x + grow, 0x7FFF));
}

}  // namespace

void draw_sample_text(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, int centre_x, int top_y,
                      const LOGFONTA& logfont, float offset) {
    // Draws the sample centred on centre_x, with `offset` moving it down by that fraction of the
    // height. For a text size of 20 the height is 22, and an offset of 0.25 moves it 5 pixels (5.5
    // cut off).
    LOGFONTA lf = logfont;
    const int height = int(std::trunc(1.1 * MessageTextPixels()));
    lf.lfHeight = height;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // The baseline is measured with a positive lfHeight, which Windows takes as the cell height;
    // the font is then made with the negative one, the character height. The sign must change
    // after the measurement.
    const int baseline = D3DFont_GetBaselineOffset(&lf);
    lf.lfHeight = -height;
    Gdiplus::Font font(nullptr, &lf);
    if (!font.IsAvailable()) return;
    const std::u16string sample = text::Utf8ToUtf16(kPositionSampleUtf8);
    const INT length = INT(sample.size());
    Gdiplus::RectF box;
    if (graphics.MeasureString(sample.data(), length, &font, Gdiplus::PointF(0, 0), nullptr, &box) != Gdiplus::Ok)
        return;
    const int x = centre_x - int(std::trunc(double(box.Width) * 0.5));
    const int y = top_y + baseline + (offset == 0.0f ? 0 : int(std::trunc(double(height) * double(offset))));
    graphics.DrawString(sample.data(), length, &font, Gdiplus::PointF(Gdiplus::REAL(x), Gdiplus::REAL(y)), &brush);
}

void TextPositionController::OnDrawItem(Dialog& d, int id, Gdiplus::Graphics& graphics, const RECT& item) {
    if (id != kPositionPreview) return;
    const int h = MessageTextPixels();
    const int mid = (item.top + item.bottom) / 2;
    // The two red lines mark the band the text should sit in, centred on the control. With a text
    // size of 20 and the middle at 50, the lower line is at 61 and the upper at 39.
    const int y1 = mid + std::abs(int(std::trunc(-1.1 * h))) / 2;
    const int y0 = y1 - int(std::trunc(1.1 * h));
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    graphics.SetPageUnit(Gdiplus::UnitPixel);
    graphics.SetPageScale(1.0f);
    const int width = item.right - item.left;
    Gdiplus::SolidBrush white(Gdiplus::Color(0xFFFFFFFFu));
    graphics.FillRectangle(&white, item.left, item.top, width, item.bottom - item.top);
    int n = 0;
    // The preview follows the box while it is typed in: "25" gives 0.25, and text that is not yet
    // a number counts as no offset.
    const float offset =
        parse_text_position(d.ItemText(kPositionBox), &n) ? float(std::clamp(n, -999, 999)) / 100.0f : 0.0f;
    Gdiplus::SolidBrush black(Gdiplus::Color(0xFF000000u));
    const D3DFontDesc& preset = default_font_preset();
    // The default font with its stored offset is drawn on the right as a reference; the message
    // font with the offset being typed is on the left.
    draw_sample_text(graphics, black, item.left + width * 3 / 4, y0, preset.logfont,
                     get_font_vertical_offset(FaceOf(preset).c_str(), true));
    draw_sample_text(graphics, black, item.left + width / 4, y0, message_font.logfont, offset);
    Gdiplus::Pen red(Gdiplus::Color(0xFFFF0000u), 1.0f);
    graphics.DrawLine(&red, item.left, y1, item.right, y1);
    graphics.DrawLine(&red, item.left, y0, item.right, y0);
}

void TextPositionController::OnInit(Dialog& d, LPARAM) {
    WidenTextPositionPreview(d);
    const std::string face = FaceOf(message_font);
    d.SetItemText(1065, face);
    d.SetItemText(1172, FaceOf(default_font_preset()));
    // The range runs from 999 down to -999: the up arrow lowers the number.
    if (DialogControl* c = d.Item(1167)) c->range_min = 999, c->range_max = -999;
    // Set before the box is filled, since a refused key falls back to this text. handling_ is off
    // while the code itself writes the box, so that its own EN_CHANGE is not treated as typing.
    last_valid_ = std::to_string(OffsetHundredths(face, true));
    handling_ = false;
    d.SetItemText(1166, last_valid_);
    handling_ = true;
    d.InvalidateItem(kPositionPreview);
    attach_page_help(d, kTextPositionHelp, std::size(kTextPositionHelp));
}

void TextPositionController::OnCommand(Dialog& d, int id, int notify) {
    const std::string face = FaceOf(message_font);
    if (id == 1166 && notify == EN_CHANGE) {
        if (!handling_) return;
        const std::string now = d.ItemText(1166);
        if (text_position_text_valid(now)) {
            last_valid_ = now;
        } else {
            // The refused key is taken back: the last valid text returns and
            // the caret steps back over the character (a selection keeps its
            // end).
            const DialogControl* box = d.Item(kPositionBox);
            // With "12" in the box and "x" typed at its end, the caret stands at 3; the text
            // returns to "12" and the caret goes to 2. At the start of the box it stays at 0.
            const int start = box ? box->selection_start : 0, end = box ? box->selection_end : 0;
            const int back = std::max(start - 1, 0);
            handling_ = false;
            d.SetItemText(kPositionBox, last_valid_);
            d.SetEditSelection(kPositionBox, back, start == end ? back : end);
            handling_ = true;
            MessageBeep(MB_ICONHAND);
        }
        d.InvalidateItem(kPositionPreview);
    } else if (id == 1170) {
        if (d.MessageBox(MessageJp("標準設定に戻しますか？"), MessageJp("確認"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
            // Puts the standard offset into the box and the preview alone; the stored offset
            // changes when OK is pressed.
            last_valid_ = std::to_string(OffsetHundredths(face, false));
            handling_ = false;
            d.SetItemText(1166, last_valid_);
            handling_ = true;
            d.InvalidateItem(kPositionPreview);
        }
        d.FocusItem(kPositionBox);
    } else if (id == 1) {
        int n = 0;
        if (!parse_text_position(d.ItemText(1166), &n)) {
            MessageBeep(MB_ICONHAND);
            return;
        }
        n = std::clamp(n, -999, 999);
        // An offset equal to the font's standard one is not stored; any stored entry is deleted,
        // so the font goes back to using the standard. Either change comes before
        // load_message_font, which is followed by the hook.
        if (n == OffsetHundredths(face, false)) delete_font_vertical_offset(face.c_str());
        else set_font_vertical_offset(face.c_str(), float(n) / 100.0f);
        load_message_font();
        if (auto changed = settings_page_hooks().message_font_changed) changed();
        d.End(1);
    } else if (id == 2) {
        d.End(2);
    }
}

// Closing the window ends the dialog as cancel does, with nothing stored.
void TextPositionController::OnClose(Dialog& d) { d.End(2); }
// Leaves the box's change reports ignored once the dialog is being torn down.
void TextPositionController::OnDestroy(Dialog&) { handling_ = false; }

}  // namespace shell
