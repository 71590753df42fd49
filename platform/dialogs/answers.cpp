/*
 * Turns answer lines into dialog actions, so that a dialog can run with nobody at the screen. The
 * text is parsed into DialogAnswer records, the queue holds them in order, and its Run finds the
 * open dialog or page a line names and calls the Dialog methods that stand for a player's actions.
 * Message boxes opened by such an action take their answer from the same queue, so the order of
 * lines must follow the order in which boxes open. The host built from the environment variable is
 * made once and kept in a static state until it is reset.
 */
#include "platform/dialogs/answers.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/win32/debug.h"
#include "platform/win32/message_box.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace win {

namespace {

// The answers file is a test's own small file; more than this is refused.
constexpr std::streamsize kMaxAnswersBytes = 1 << 20;

// These three verbs leave DialogAnswer::id at 0, and Run does not wait for a control on their
// behalf.
bool VerbTakesId(const std::string& v) { return v != "close" && v != "answer" && v != "key"; }
// "answer" has a value but no id: "220 answer 6" gives value 6 and id 0.
bool VerbTakesValue(const std::string& v) {
    return v == "check" || v == "choose" || v == "slide" || v == "spin" || v == "answer";
}
bool KnownVerb(const std::string& v) {
    return v == "click" || v == "check" || v == "choose" || v == "type" || v == "slide" || v == "spin" ||
           v == "timer" || v == "close" || v == "key" || v == "answer";
}

// The keys a "key" line may name, as PressKey takes them.
bool DialogKeyByName(const std::string& name, UINT* vk, bool* shift) {
    static const struct {
        const char* name;
        UINT vk;
        bool shift;
    } kKeys[] = {{"Tab", VK_TAB, false},      {"Shift+Tab", VK_TAB, true},   {"Return", VK_RETURN, false},
                 {"Space", VK_SPACE, false}, {"Escape", VK_ESCAPE, false}, {"Left", VK_LEFT, false},
                 {"Right", VK_RIGHT, false}};
    for (const auto& k : kKeys)
        if (name == k.name) {
            *vk = k.vk;
            *shift = k.shift;
            return true;
        }
    return false;
}

// Eleven characters are enough for "-2147483648". The end pointer must reach the terminator, so
// "12x" and a lone "-" are refused, as is an empty word, which is what a missing field reads as.
bool ParseInt(const std::string& s, int* out) {
    if (s.empty() || s.size() > 11) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0') return false;
    *out = int(v);
    return true;
}

// The dialog comes before its pages, depth first. FindOpenDialog takes the first match, so when a
// template number occurs twice the outer dialog wins.
void CollectOpen(Dialog& d, std::vector<Dialog*>* out) {
    out->push_back(&d);
    for (const auto& p : d.pages()) CollectOpen(*p, out);
}

// Returns whether the action was carried out. An "answer" line or an unknown key name ends in
// false. Text is converted here because the dialogs hold CP932 while the answers are UTF-8.
bool Apply(Dialog& target, const DialogAnswer& a) {
    if (a.verb == "click") return target.Click(a.id);
    if (a.verb == "check") return target.SetCheck(a.id, a.value != 0);
    if (a.verb == "choose") return target.Choose(a.id, a.value);
    if (a.verb == "type") return target.Type(a.id, text::Utf8ToCp932(a.text));
    if (a.verb == "slide") return target.Slide(a.id, a.value);
    // A value above 0 presses the up arrow; 0 and negative values press the down arrow.
    if (a.verb == "spin") return target.Spin(a.id, a.value > 0);
    if (a.verb == "timer") return target.FireTimer(UINT_PTR(a.id));
    if (a.verb == "close") {
        target.Close();
        // Counts as done even when the controller's OnClose leaves the dialog open.
        return true;
    }
    UINT vk = 0;
    bool shift = false;
    if (a.verb == "key" && DialogKeyByName(a.text, &vk, &shift)) return target.PressKey(vk, shift);
    return false;
}

// The answers of ORVEN4_DIALOG_ANSWERS.
class AnswersFileHost final : public DialogHost {
public:
    explicit AnswersFileHost(std::vector<DialogAnswer> answers) { queue_.Add(answers); }
    void Run(Dialog& d) override {
        log_printf("%s: answered from the answers file", DialogName(d).c_str());
        std::vector<std::string> applied;
        // Waits up to 10000 ms for a disabled control. The applied lines are collected but not
        // used further here, since the queue logs them itself.
        queue_.Run(d, 10000, &applied);
        log_printf("%s: ended with %ld", DialogName(d).c_str(), long(d.result()));
    }
    // With no matching "answer" line next, the box gets the default button its type names, so an
    // unexpected box does not stop the run.
    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption, UINT type) override {
        int answer = 0;
        if (queue_.TakeMessageBoxAnswer(owner, &answer)) {
            log_printf("Dialog answers: message box \"%s\": %s answered %d", caption.c_str(), text.c_str(), answer);
            return answer;
        }
        answer = MessageBoxDefaultButton(type);
        log_printf("Dialog answers: message box \"%s\": %s: no answer given, %s", caption.c_str(), text.c_str(),
                   MessageBoxAnswerName(answer));
        return answer;
    }
    bool Interactive() const override { return false; }

private:
    DialogAnswerQueue queue_;
};

// `looked` separates "not asked yet" from "asked, and there is no file": both have a null host.
struct AnswersFileState {
    bool looked = false;
    std::unique_ptr<AnswersFileHost> host;
};

AnswersFileState& AnswersState() {
    static AnswersFileState s;
    return s;
}

}  // namespace

// Reads the words a verb needs and stops at the first that fails. Blank and "#" lines are passed
// over without a log entry but still count in the line number.
std::vector<DialogAnswer> ParseDialogAnswers(const std::string& text) {
    std::vector<DialogAnswer> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Files with CRLF line ends leave the '\r' here; it would otherwise end up in a "type"
        // text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream words(line.substr(first));
        std::string tmpl, verb, id, value;
        words >> tmpl >> verb;
        DialogAnswer a;
        a.verb = verb;
        a.line = line.substr(first);
        bool ok = ParseInt(tmpl, &a.template_id) && KnownVerb(verb);
        if (ok && VerbTakesId(verb)) {
            words >> id;
            ok = ParseInt(id, &a.id);
        }
        if (ok && VerbTakesValue(verb)) {
            words >> value;
            ok = ParseInt(value, &a.value);
        }
        // The text is the rest of the line without its leading spaces, so inner and trailing
        // spaces stay: "221 type 1000 A B" types "A B". With nothing after the id the text is
        // empty, which clears the field.
        if (ok && verb == "type") {
            std::getline(words, a.text);
            size_t t = a.text.find_first_not_of(' ');
            a.text = t == std::string::npos ? std::string() : a.text.substr(t);
        }
        if (ok && verb == "key") {
            std::string extra;
            UINT vk = 0;
            bool shift = false;
            // Needs exactly one word that names a known key; "220 key Tab x" is refused.
            ok = bool(words >> a.text) && !(words >> extra) && DialogKeyByName(a.text, &vk, &shift);
        }
        if (!ok) {
            log_printf("Dialog answers: line %d is not understood and is skipped: %s", number,
                       text::Utf8ToCp932(line).c_str());
            continue;
        }
        out.push_back(std::move(a));
    }
    return out;
}

Dialog* FindOpenDialog(Dialog& dialog, int template_id) {
    std::vector<Dialog*> open;
    CollectOpen(dialog, &open);
    for (Dialog* d : open)
        if (d->template_id() == template_id) return d;
    return nullptr;
}

// Works from a copied list of numbers and looks the dialog up again before each timer, because a
// handler may destroy a page or end the dialog. A timer killed by an earlier handler is refused by
// FireTimer.
void FireDialogTimers(Dialog& dialog) {
    std::vector<std::pair<int, UINT_PTR>> due;  // (template, timer): pages may come and go while they fire
    std::vector<Dialog*> open;
    CollectOpen(dialog, &open);
    for (Dialog* d : open)
        for (const auto& t : d->timers()) due.emplace_back(d->template_id(), t.first);
    for (const auto& [tmpl, timer] : due) {
        if (dialog.ended()) return;
        if (Dialog* d = FindOpenDialog(dialog, tmpl)) d->FireTimer(timer);
    }
}

// Takes lines from the front while they belong to this dialog tree. A line that belongs elsewhere
// stays in the queue for a later dialog.
void DialogAnswerQueue::Run(Dialog& dialog, int wait_ms, std::vector<std::string>* applied) {
    while (!dialog.ended() && !pending_.empty()) {
        // A copy, since the line is removed from the queue before it is applied.
        const DialogAnswer a = pending_.front();
        if (a.verb == "answer") break;  // a message box's answer, and none is open
        FireDialogTimers(dialog);
        if (dialog.ended()) break;
        Dialog* target = FindOpenDialog(dialog, a.template_id);
        if (!target) break;
        // Removed before it is applied: a click may open a message box, and TakeMessageBoxAnswer
        // then has to find that box's "answer" line at the front.
        pending_.pop_front();
        // The id of a "timer" line is a timer's, not a control's, so there is nothing to wait for.
        if (VerbTakesId(a.verb) && a.verb != "timer") {
            // A control the program enables later (the launcher's start
            // button once the archives are read) is waited for.
            for (int waited = 0; waited < wait_ms; waited += 20) {
                DialogControl* c = target->Item(a.id);
                // A control that does not exist ends the wait at once. With wait_ms 10000 and
                // steps of 20 there are at most 500 rounds.
                if (!c || c->enabled) break;
                Sleep(20);
                FireDialogTimers(dialog);
                if (dialog.ended()) return;
                // Looked up again because a timer may have destroyed the page the old pointer led
                // to.
                target = FindOpenDialog(dialog, a.template_id);
                if (!target) break;
            }
        }
        bool done = target && Apply(*target, a);
        // A key that does nothing yet (Return while the default button is
        // still disabled) is tried again as the timers run.
        for (int waited = 0; !done && a.verb == "key" && waited < wait_ms && !dialog.ended(); waited += 20) {
            Sleep(20);
            FireDialogTimers(dialog);
            if (dialog.ended()) return;
            target = FindOpenDialog(dialog, a.template_id);
            done = target && Apply(*target, a);
        }
        log_printf("Dialog answers: %s%s", text::Utf8ToCp932(a.line).c_str(), done ? "" : " (cannot be done; skipped)");
        // A skipped line is recorded too, so the list shows what was taken from the queue.
        if (applied) applied->push_back(a.line);
    }
    if (!dialog.ended()) {
        log_printf("%s: no answer left; it is cancelled", DialogName(dialog).c_str());
        dialog.Close();
        // OnClose may leave the dialog open. Ending it here guarantees that Run returns with an
        // ended dialog; a result set by OnClose is kept.
        if (!dialog.ended()) dialog.End(IDCANCEL);
    }
}

// Leaves the queue alone unless the next line is an "answer". A null owner matches whatever dialog
// the line names.
bool DialogAnswerQueue::TakeMessageBoxAnswer(Dialog* owner, int* answer) {
    if (pending_.empty() || pending_.front().verb != "answer") return false;
    const DialogAnswer& a = pending_.front();
    // Searches from the root, so a box opened by a page can be answered under the number of the
    // page or of the dialog around it.
    if (owner && !FindOpenDialog(owner->root(), a.template_id)) return false;
    *answer = a.value;
    pending_.pop_front();
    return true;
}

namespace dialogs_detail {

DialogHost* answers_file_host() {
    AnswersFileState& s = AnswersState();
    if (s.looked) return s.host.get();
    // Set before the variable is read, so that a missing file is remembered as well and later
    // calls return null directly.
    s.looked = true;
    const char* file = std::getenv("ORVEN4_DIALOG_ANSWERS");
    if (!file || !*file) return nullptr;
    std::ifstream in(file, std::ios::binary);
    std::string text;
    if (in) {
        // One byte beyond the limit is asked for: a text of 1048577 bytes then proves that the
        // file is too large without reading the rest.
        text.resize(size_t(kMaxAnswersBytes) + 1);
        in.read(text.data(), kMaxAnswersBytes + 1);
        text.resize(size_t(in.gcount()));
    }
    // A file shorter than the buffer ends the read with both fail and end-of-file set, which is
    // normal. Failure without end-of-file means it could not be opened or read.
    if (!in && !in.eof()) {
        log_printf("ORVEN4_DIALOG_ANSWERS: \"%s\" cannot be read; dialogs are cancelled", file);
    } else if (std::streamsize(text.size()) > kMaxAnswersBytes) {
        log_printf("ORVEN4_DIALOG_ANSWERS: \"%s\" is larger than %ld bytes; dialogs are cancelled", file,
                   long(kMaxAnswersBytes));
        text.clear();
    }
    // A host is made even when the text is empty after a failed open or an oversized file. Its
    // empty queue cancels dialogs, where a null result would pass them on to the native host.
    s.host = std::make_unique<AnswersFileHost>(ParseDialogAnswers(text));
    return s.host.get();
}

// Destroys the host, so a pointer obtained from answers_file_host earlier must not be used
// afterwards.
void ResetAnswersFileHost() { AnswersState() = AnswersFileState{}; }

}  // namespace dialogs_detail

}  // namespace win
