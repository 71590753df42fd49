/*
 * Runs the font chooser as an ordinary modal dialog with its own controller. The controller fills
 * the face, style, size and script lists, lets the hook change them, and on OK writes the selected
 * lines back into the caller's LOGFONTA. The choices are read from the data stored with the lines
 * rather than from their positions, because a hook may remove lines. A static list of open
 * choosers lets messages sent by window handle reach the right hook.
 */
#include "platform/dialogs/choose_font.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/dialogs/dialog.h"
#include "platform/dialogs/templates.h"
#include "platform/gdiplus/wingdi.h"
#include "platform/win32/message_box.h"
#include "platform/win32/text.h"

namespace win {

namespace {

// Point sizes offered in the size list.
constexpr int kChooserSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Enumeration callback; `param` is the set to fill. The set sorts the names and merges a face
// reported once per character set. Returning 1 continues the enumeration.
int CollectFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM param) {
    auto* faces = reinterpret_cast<std::set<std::string>*>(param);
    // One byte longer than the field, so a name that fills all of it still ends in a zero.
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, lf->lfFaceName, LF_FACESIZE);
    if (name[0]) faces->insert(name);
    return 1;
}

std::string FaceOfLogfont(const LOGFONTA& lf) {
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, lf.lfFaceName, LF_FACESIZE);
    return name;
}

class FontChooserController final : public DialogController {
public:
    explicit FontChooserController(CHOOSEFONTA& choose) : choose_(choose) {}

    void OnInit(Dialog& d, LPARAM) override {
        // Set before the hook runs, so that a message the hook sends from WM_INITDIALOG already
        // finds this chooser.
        dialog_ = &d;
        const bool start_from_logfont = (choose_.Flags & CF_INITTOLOGFONTSTRUCT) && choose_.lpLogFont;
        LOGFONTA start{};
        if (start_from_logfont) start = *choose_.lpLogFont;

        LOGFONTA all{};
        // With this character set and an empty face name, the enumeration covers the faces of all
        // character sets.
        all.lfCharSet = DEFAULT_CHARSET;
        std::set<std::string> faces;
        EnumFontFamiliesExA(nullptr, &all, CollectFace, reinterpret_cast<LPARAM>(&faces), 0);
        for (const std::string& f : faces) d.AddItem(kFontFaceList, f, 0);
        const std::string face = FaceOfLogfont(start);
        int at = -1;
        for (int i = 0; i < d.ItemCount(kFontFaceList); ++i)
            if (d.Item(kFontFaceList)->items[size_t(i)].text == face) at = i;
        // An unknown starting face falls back to the first line, and an empty list to no
        // selection, which Accept refuses.
        d.SelectItem(kFontFaceList, at >= 0 ? at : (d.ItemCount(kFontFaceList) > 0 ? 0 : -1));

        FillStyles(d, start.lfWeight >= FW_BOLD, start.lfItalic != 0);
        // The sign is dropped, so heights of -12 and 12 both select the line for 12.
        const int height = start.lfHeight < 0 ? -start.lfHeight : start.lfHeight;
        int size_at = -1;
        for (int size : kChooserSizes) {
            const int i = d.AddItem(kFontSizeList, std::to_string(size), size);
            if (size == height) size_at = i;
        }
        // Index 4 is the fifth size, 12.
        d.SelectItem(kFontSizeList, size_at >= 0 ? size_at : 4);
        d.AddItem(kFontScriptList, text::Utf8ToCp932("日本語"), SHIFTJIS_CHARSET);
        d.AddItem(kFontScriptList, text::Utf8ToCp932("欧文"), 0);
        // Without a starting LOGFONTA the zeroed structure also has character set 0, so the flag
        // is tested too and the first line stays the default.
        d.SelectItem(kFontScriptList, start_from_logfont && start.lfCharSet == 0 ? 1 : 0);

        // Comes last, when the lists are filled and selected, so the hook can edit them. It
        // receives the caller's CHOOSEFONTA in lparam.
        CallHook(d, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&choose_));
    }

    void OnCommand(Dialog& d, int id, int notify) override {
        if (id == kFontFaceList && notify == CBN_SELCHANGE) {
            // Every face offers the same styles; the list is made again so
            // that a hook that removed some sees them all once more.
            const int style = d.ItemSelection(kFontStyleList);
            // The style is remembered by its data, not its index, since lines removed by a hook
            // shift the indexes. No selection counts as regular.
            const LPARAM kept = style >= 0 ? d.ItemData(kFontStyleList, style) : 0;
            FillStyles(d, (kept & 2) != 0, (kept & 1) != 0);
            // Called after the list is rebuilt, so that the hook can take its unwanted styles out
            // again.
            CallHook(d, WM_COMMAND, MAKEWPARAM(WORD(id), WORD(notify)), 0);
            return;
        }
        if (notify != BN_CLICKED) return;
        if (id == IDOK) {
            if (!Accept(d)) return;
            d.End(TRUE);
        } else if (id == IDCANCEL) {
            d.End(FALSE);
        }
    }

    // Returns 0 when the flag or the procedure is missing, the same as a hook that did not handle
    // the message.
    UINT_PTR CallHook(Dialog& d, UINT message, WPARAM wparam, LPARAM lparam) {
        if (!(choose_.Flags & CF_ENABLEHOOK) || !choose_.lpfnHook) return 0;
        return choose_.lpfnHook(d.handle(), message, wparam, lparam);
    }

    Dialog* dialog() { return dialog_; }

private:
    // Data of a style line: bit 0 slanted, bit 1 bold.
    static void FillStyles(Dialog& d, bool bold, bool italic) {
        d.ResetItems(kFontStyleList);
        const std::vector<std::string>& styles = font_chooser_styles_utf8();
        // The index doubles as the style bits: 0 regular, 1 slanted, 2 bold, 3 both. The order of
        // font_chooser_styles_utf8 must therefore stay as it is.
        for (size_t i = 0; i < styles.size(); ++i) d.AddItem(kFontStyleList, text::Utf8ToCp932(styles[i]), LPARAM(i));
        d.SelectItem(kFontStyleList, (bold ? 2 : 0) | (italic ? 1 : 0));
    }

    // Writes the chosen face, style, size and script into the LOGFONTA.
    bool Accept(Dialog& d) {
        const int face = d.ItemSelection(kFontFaceList);
        if (face < 0) return false;  // no face to choose: the chooser stays open
        LOGFONTA& lf = *choose_.lpLogFont;
        const std::string name = d.Item(kFontFaceList)->items[size_t(face)].text;
        std::memset(lf.lfFaceName, 0, LF_FACESIZE);
        // At most LF_FACESIZE - 1 bytes are copied, so the last zero of the cleared field remains
        // as terminator.
        std::memcpy(lf.lfFaceName, name.data(), std::min(name.size(), size_t(LF_FACESIZE - 1)));
        const int style = d.ItemSelection(kFontStyleList);
        const LPARAM s = style >= 0 ? d.ItemData(kFontStyleList, style) : 0;
        lf.lfWeight = (s & 2) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = BYTE((s & 1) ? 1 : 0);
        const int size = d.ItemSelection(kFontSizeList);
        if (size >= 0) {
            const int points = int(d.ItemData(kFontSizeList, size));
            // A choice of 12 gives lfHeight -12 and iPointSize 120. With no size selected both
            // keep the caller's values.
            lf.lfHeight = -points;
            choose_.iPointSize = points * 10;
        }
        const int script = d.ItemSelection(kFontScriptList);
        if (script >= 0) lf.lfCharSet = BYTE(d.ItemData(kFontScriptList, script));
        return true;
    }

    CHOOSEFONTA& choose_;
    Dialog* dialog_ = nullptr;
};

// The choosers open now (a hook may open another from its own dialog).
std::vector<FontChooserController*>& open_choosers() {
    static std::vector<FontChooserController*> open;
    return open;
}

}  // namespace

const std::vector<std::string>& font_chooser_styles_utf8() {
    static const std::vector<std::string> styles = {"標準", "斜体", "太字", "太字 斜体"};
    return styles;
}

BOOL ChooseFontA(CHOOSEFONTA* choose) {
    if (!choose || choose->lStructSize != sizeof(CHOOSEFONTA) || !choose->lpLogFont) return FALSE;
    FontChooserController controller(*choose);
    // The list holds a pointer to a local object, so it is taken out again once the dialog
    // returns.
    open_choosers().push_back(&controller);
    const INT_PTR result = DialogBoxParamA(nullptr, kFontChooserDialog, choose->hwndOwner, controller, 0);
    std::erase(open_choosers(), &controller);
    // The dialog also returns -1 without a template and IDCANCEL when it is cancelled; both become
    // FALSE.
    return result == TRUE ? TRUE : FALSE;
}

BOOL SendFontChooserMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    for (FontChooserController* c : open_choosers())
        if (c->dialog() && c->dialog()->handle() == dialog) {
            // Returns right after the call: the hook may open another chooser, which changes the
            // list being walked. TRUE means the chooser was found, even if it has no hook.
            c->CallHook(*c->dialog(), message, wparam, lparam);
            return TRUE;
        }
    return FALSE;
}

}  // namespace win
