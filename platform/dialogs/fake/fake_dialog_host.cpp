/*
 * Answers dialogs and message boxes in place of a person, and writes what happens into one ordered
 * record. A modal dialog goes through Run: the test's hook acts first, then the queued answer
 * lines if the dialog is still open. A message box asks the same queue before it turns to the
 * box_answers list and the default button. One static host serves every installation and is
 * emptied each time.
 */
#include "platform/dialogs/fake/fake_dialog_host.h"

#include "platform/win32/message_box.h"
#include "platform/win32/text.h"

namespace platform::fake {

void FakeDialogHost::Reset() {
    on_run = nullptr;
    queue_ = win::DialogAnswerQueue{};
    box_answers.clear();
    record.clear();
    boxes.clear();
    runs.clear();
    modeless = true;
    on_show = nullptr;
}

uint32_t FakeDialogHost::Picture::At(int x, int y) const {
    // Checked before the casts below, which would turn a negative coordinate into a huge index.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

FakeDialogHost::Picture FakeDialogHost::Paint(win::Dialog& d, int id) {
    Picture p;
    win::SIZE size;
    // On failure nothing is recorded and `size`, which has no initial value here, is not read.
    if (!win::PaintItemPixels(d, id, &p.pixels, &size)) return p;
    record.push_back("paint " + std::to_string(d.template_id()) + " " + std::to_string(id));
    p.width = int(size.cx);
    p.height = int(size.cy);
    return p;
}

void FakeDialogHost::ShowModeless(win::Dialog& d) {
    record.push_back("show " + std::to_string(d.template_id()));
    if (on_show) on_show(d);
}

void FakeDialogHost::HideModeless(win::Dialog& d) { record.push_back("hide " + std::to_string(d.template_id())); }

void FakeDialogHost::Run(win::Dialog& d) {
    runs.push_back(d.template_id());
    record.push_back("run " + std::to_string(d.template_id()));
    if (on_run) on_run(d);
    // The hook may already have ended the dialog; the queued lines then stay unused for a later
    // one.
    if (!d.ended()) {
        std::vector<std::string> applied;
        queue_.Run(d, 0, &applied);
        for (const std::string& line : applied) record.push_back("line " + line);
    }
    record.push_back("end " + std::to_string(d.template_id()) + " = " + std::to_string(long(d.result())));
}

int FakeDialogHost::MessageBox(win::Dialog* owner, const std::string& text, const std::string& caption,
                               win::UINT type) {
    // The outermost dialog's template is noted, so a box raised from a tab's page counts for the
    // dialog that holds the page.
    Box b{text, caption, type, owner ? owner->root().template_id() : 0, 0};
    if (!queue_.TakeMessageBoxAnswer(owner, &b.answer)) {
        if (!box_answers.empty()) {
            b.answer = box_answers.front();
            box_answers.pop_front();
        } else {
            b.answer = win::MessageBoxDefaultButton(type);
        }
    }
    boxes.push_back(b);
    // The record is kept in UTF-8, while the Box entry above keeps its CP932 text.
    record.push_back("box " + win::text::Cp932ToUtf8(caption) + " -> " + std::to_string(b.answer));
    return b.answer;
}

FakeDialogHost& InstallFakeDialogHost() {
    static FakeDialogHost host;
    host.Reset();
    win::set_dialog_host(&host);
    return host;
}

void UninstallFakeDialogHost() { win::set_dialog_host(nullptr); }

}  // namespace platform::fake
