// Posting a screenshot to the information server: the dialog (template 251)
// fetches the posting rules, takes a title and a spoiler mark and uploads the
// picture with them. Replies are shown as plain text.
#pragma once
#include <string>

#include "platform/win32/windows.h"

namespace shell {

class ScreenshotPostController final : public win::DialogController {
public:
    explicit ScreenshotPostController(std::string path) : path_(std::move(path)) {}
    void OnInit(win::Dialog& d, win::LPARAM) override;
    void OnCommand(win::Dialog& d, int id, int notify) override;

private:
    std::string path_;
};

// Runs the dialog for the screenshot just saved at `path`: 0 after an upload
// attempt, -1 when it ended without one.
int post_screenshot(HWND owner, const std::string& path);

}  // namespace shell
