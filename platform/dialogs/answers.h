// Answers to dialogs given as text, one line each, taken in order:
//
//   # a comment
//   220 click 1          a button, check box or link of dialog (or page) 220
//   221 check 1069 0     a check box set, then clicked
//   221 choose 1071 2    a list line (or a tab) chosen by index
//   221 type 1000 TEXT   an edit field's text (UTF-8)
//   221 slide 1200 40    a slider moved
//   258 spin 1167 1      an up-down's up arrow (-1: its down arrow)
//   220 timer 2          a timer fires
//   220 close            the close box
//   220 key Tab          a key pressed in the dialog: Tab, Shift+Tab, Return,
//                        Space or Escape (a key that does nothing yet, such
//                        as Return before the default button is enabled, waits)
//   220 answer 6         the next message box of that dialog is answered 6
//
// The end-to-end tests give such a file through ORVEN4_DIALOG_ANSWERS (a test
// hook, not a user option); the fake host of the unit tests takes the same
// lines. A dialog takes the lines of its own template and of its open pages
// while they come next; when the next line belongs to no open dialog, it has
// no answer left and is cancelled as its close box does. Every line applied is
// logged ("Dialog answers: ..."), as is a line that cannot be applied.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/dialogs/dialog.h"

namespace win {

struct DialogAnswer {
    int template_id = 0;
    std::string verb;  // click, check, choose, type, slide, spin, timer, close, key, answer
    int id = 0;
    int value = 0;
    std::string text;  // type: UTF-8; key: the key's name
    std::string line;  // as written, for the log
};

// Parses the lines; a malformed line is logged with its number and skipped.
std::vector<DialogAnswer> ParseDialogAnswers(const std::string& text);

// The lines still to be taken, and how a dialog takes them.
class DialogAnswerQueue {
public:
    void Add(const std::vector<DialogAnswer>& answers) { pending_.insert(pending_.end(), answers.begin(), answers.end()); }
    bool empty() const { return pending_.empty(); }
    size_t size() const { return pending_.size(); }
    // Applies the lines that belong to `dialog` (or its open pages) while
    // they come next; ends the dialog as its close box does when they run
    // out before it ended. Timers of the dialog and its pages fire before
    // each line; a line for a disabled control waits (firing the timers) up
    // to `wait_ms` for it to be enabled. The line in `*applied` each.
    void Run(Dialog& dialog, int wait_ms, std::vector<std::string>* applied);
    // The answer to a message box of `owner` when the next line is one; false otherwise.
    bool TakeMessageBoxAnswer(Dialog* owner, int* answer);

private:
    std::deque<DialogAnswer> pending_;
};

// Fires every timer of the dialog and of its pages once.
void FireDialogTimers(Dialog& dialog);
// The dialog or open page of `dialog`'s tree with this template id, or null.
Dialog* FindOpenDialog(Dialog& dialog, int template_id);

namespace dialogs_detail {
// The host of ORVEN4_DIALOG_ANSWERS, read at the first call; null without it.
DialogHost* answers_file_host();
// Tests: forget the file read, so the variable is looked at again.
void ResetAnswersFileHost();
}  // namespace dialogs_detail

}  // namespace win
