#include "platform/win32/message_box.h"

#include <string>

#include "platform/win32/debug.h"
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

const char* MessageBoxAnswerName(int answer) {
    switch (answer) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDABORT: return "Abort";
        case IDRETRY: return "Retry";
        case IDIGNORE: return "Ignore";
        case IDYES: return "Yes";
        case IDNO: return "No";
        default: return "nothing";
    }
}

namespace {

int ShowBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type, bool& by_person) {
    backend::windows().NoteCall("MessageBoxA");
    static const std::string kError = text::Utf8ToCp932("エラー");
    return backend::windows().MessageBox(owner, text ? text : "", caption ? caption : kError.c_str(), type,
                                         by_person);
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    bool by_person = false;
    const int answer = ShowBox(owner, text, caption, type, by_person);
    if (!by_person)
        log_printf("MessageBox \"%s\": nobody can answer; answered %s", caption ? caption : "",
                   MessageBoxAnswerName(answer));
    return answer;
}

int AskConsentA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    bool by_person = false;
    int answer = ShowBox(owner, text, caption, type, by_person);
    if (by_person) return answer;
    UINT kind = type & MB_TYPEMASK;
    int refusal = kind == MB_YESNO || kind == MB_YESNOCANCEL ? IDNO : IDCANCEL;
    log_printf("Nobody can answer \"%s\": consent not given (answered No)", caption ? caption : "");
    return refusal;
}

}  // namespace win
