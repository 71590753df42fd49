/*
 * Runs the dialog that posts one screenshot. When it opens, it fetches the posting rules and ends
 * at once if the server gives none; on OK it checks the title, asks for consent, uploads the
 * picture as a multipart form and shows the server's verdict. Both exchanges run inside the
 * dialog's handlers, so a handler returns only after the reply or a failure.
 */
#include "shell/net/screenshot_post.h"

#include "platform/win32/text.h"
#include "shell/message_table.h"
#include "shell/net/info_service.h"

namespace shell {

namespace {

constexpr int kRulesText = 1100, kTitleLabel = 1101, kTitleEdit = 1102, kSpoilerBox = 1103;
// The most characters of a title (a double-byte character counts as one).
constexpr int kMaxTitle = 140;

// Never null, because the result is also joined to std::string values, where a null pointer would
// be undefined behaviour.
const char* post_text(int index) {
    const char* t = message_text(index);
    return t ? t : "";
}

// A server's text as the message boxes show it: plain text, control bytes
// other than line ends dropped.
std::string plain_text(const std::string& text) {
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\r' || c == '\t') out += c;
    return out;
}

}  // namespace

void ScreenshotPostController::OnInit(Dialog& d, LPARAM) {
    std::string reply;
    // The page name is put after the product's folder, so "../" steps back out of it:
    // "orven4/../ss_regulation.php".
    if (!fetch_service_page("../ss_regulation.php", nullptr, &reply)) {
        d.End(-1);
        MessageBoxA(d.handle(), post_text(171), post_text(0), MB_OK | MB_ICONERROR);
        return;
    }
    // A leading '*' marks a reply that holds the rules; any other text means that posting is
    // closed. The '*' stays in the text shown.
    if (reply.empty() || reply[0] != '*') {
        // The server's reason why posting is closed.
        d.End(-1);
        MessageBoxA(d.handle(), plain_text(reply).c_str(), post_text(0), MB_OK | MB_ICONERROR);
        return;
    }
    d.SetItemText(kRulesText, plain_text(reply));
    d.LimitText(kTitleEdit, kMaxTitle);
    d.FocusItem(kTitleEdit);
}

void ScreenshotPostController::OnCommand(Dialog& d, int id, int) {
    if (id == 2) {
        d.End(-1);
        return;
    }
    if (id != 1) return;
    const std::string title = d.ItemText(kTitleEdit);
    if (title.empty()) {
        MessageBoxA(d.handle(), post_text(180), post_text(3), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const bool spoiler = d.IsItemChecked(kSpoilerBox);
    const std::string question = title + "\r\n" + post_text(spoiler ? 183 : 182) + "\r\n" + post_text(181);
    // The second button, No, is the default, so pressing Enter by habit does not post.
    if (AskConsentA(d.handle(), question.c_str(), post_text(2), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    d.EnableItem(kTitleLabel, false);
    d.EnableItem(kTitleEdit, false);
    const char* uploading = message_text(179);
    d.SetItemText(kRulesText, std::string("\n") + (uploading ? uploading : text::Utf8ToCp932("データをアップロード中です...")));
    http_form_t form;
    form.fields = {{"comment", title}, {"secret", spoiler ? "1" : "0"}};
    http_form_t::file_t file;
    file.name = "ss";
    file.path = path_;
    form.files.push_back(file);
    std::string reply;
    const bool posted = post_service_form("../ss_upload.php", form, &reply);
    // The dialog's result is 0 whether or not the upload worked; it says only that one was tried.
    // The outcome is told in the boxes below.
    d.End(0);
    std::string message;
    // A failed post becomes -1 and so ends in the general error text, as does every status below
    // 100. Only 100 is success, and a higher status shows the server's own message as an error.
    const int status = posted ? parse_service_reply(reply, &message, nullptr) : -1;
    message = plain_text(message);
    if (status == 100)
        MessageBoxA(d.handle(), message.c_str(), post_text(3), MB_OK | MB_ICONINFORMATION);
    else if (status > 100)
        MessageBoxA(d.handle(), message.c_str(), post_text(0), MB_OK | MB_ICONERROR);
    else
        MessageBoxA(d.handle(), post_text(171), post_text(0), MB_OK | MB_ICONERROR);
}

int post_screenshot(HWND owner, const std::string& path) {
    ScreenshotPostController controller(path);
    return int(DialogBoxParamA(nullptr, kScreenshotPostDialog, owner, controller, 0));
}

}  // namespace shell
