#include "platform/win32/message_box.h"

#include <string>

#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace win {

int MessageBoxDefaultButton(UINT type) {
    static const int kButtons[6][3] = {
        {IDOK, IDOK, IDOK},         {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},    {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind > 5) kind = 0;
    UINT def = (type & MB_DEFMASK) >> 8;
    if (def > 2) def = 0;
    return kButtons[kind][def];
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    backend::windows().NoteCall("MessageBoxA");
    static const std::string kError = text::Utf8ToCp932("エラー");
    return backend::windows().MessageBox(owner, text ? text : "", caption ? caption : kError.c_str(), type);
}

}  // namespace win
