// The dialog host of the unit tests: each dialog it runs is handed to the
// test's hook (to look at what the controller set up and to act as the
// player), then takes the scripted answer lines (answers.h); message boxes
// are answered from a list, else with their default button. Everything is
// recorded in order.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs/answers.h"

namespace platform::fake {

class FakeDialogHost final : public win::DialogHost {
public:
    struct Box {
        std::string text, caption;  // CP932
        win::UINT type = 0;
        int owner_template = 0;  // 0: no owning dialog
        int answer = 0;
    };

    // Called with each dialog as the host starts to run it.
    std::function<void(win::Dialog&)> on_run;
    // Lines in the answers-file form.
    void Script(const std::string& lines) { queue_.Add(win::ParseDialogAnswers(lines)); }
    std::deque<int> box_answers;

    // "run 220", "line 221 click 1092", "box 確認 -> 6", "end 220 = 1".
    std::vector<std::string> record;
    std::vector<Box> boxes;
    std::vector<int> runs;  // template ids, in order

    void Reset();

    // An owner-drawn control painted as a host shows it: WM_DRAWITEM to its
    // dialog's controller on a white surface of the control's size ("paint
    // 258 1171"). Empty (0 x 0) for a control that is not owner-drawn.
    struct Picture {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row
        uint32_t At(int x, int y) const;  // 0 outside
    };
    Picture Paint(win::Dialog& d, int id);

    void Run(win::Dialog& d) override;
    int MessageBox(win::Dialog* owner, const std::string& text, const std::string& caption, win::UINT type) override;
    bool Interactive() const override { return false; }
    // Modeless dialogs are shown ("show 242", "hide 242") unless a test turns
    // them off; on_show gets each as it shows.
    bool modeless = true;
    std::function<void(win::Dialog&)> on_show;
    bool SupportsModeless() const override { return modeless; }
    void ShowModeless(win::Dialog& d) override;
    void HideModeless(win::Dialog& d) override;

private:
    win::DialogAnswerQueue queue_;
};

// Installs a fresh fake host as the dialog host; Uninstall restores the choice.
FakeDialogHost& InstallFakeDialogHost();
void UninstallFakeDialogHost();

}  // namespace platform::fake
