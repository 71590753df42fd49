/*
 * Gives two views of a running game: a list dialog with the values of the script variables, and a
 * dump of the engine's situation to the log. Opening the dialog loads a text file of variable
 * names, parses it and fills the rows; later WM_USER messages rewrite only the value columns. The
 * dump walks the process stack and matches its script processes with the entries of the script
 * stack, then writes the backlog and the items of the active window. The dialog calls and the
 * backlog are reached through replaceable objects, each with a static live one as fallback. The
 * dialog's handle, names and comments are shared through variable_dialog_state().
 */
#include "scenario/inspection.h"

#include "scenario/backlog.h"

#include <cstdio>
#include <cstring>

#include "foundation/files/file_io.h"
#include "foundation/files/resource_path.h"
#include "foundation/files/save_slots.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/templates.h"
#include "platform/win32/windows.h"
#include "scenario/backlog.h"
#include "scenario/later_hooks.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_services.h"
#include "scenario/script_stack.h"
#include "scenario/script_variables.h"
#include "script/lua_script.h"
#include "shell/process.h"
#include "shell/process_names.h"
#include "ui/frame_window.h"

namespace scenario {

namespace {

constexpr const char* kVariableFile = "_variable.esc";
constexpr int kScriptKey = 12;
// A list of names is a small text: a larger file is not read.
constexpr win::DWORD kVariableFileLimit = 4u << 20;
// "グローバル変数インデックス" in the scripts' code page.
constexpr const char kMarker[] =
    "\x83\x4F\x83\x8D\x81\x5B\x83\x6F\x83\x8B\x95\xCF\x90\x94\x83\x43\x83\x93\x83\x66\x83\x62\x83\x4E\x83\x58";
constexpr const char* kDashes = "--------------------------------------------";
// The system metrics of the maximised window and of the sizing frame.
constexpr int kMaxWidthMetric = 61, kFrameWidthMetric = 32, kMaxHeightMetric = 62, kFrameHeightMetric = 33;

// Replacements for the live objects, null when none is set. They are not owned here, so whoever
// sets one must keep it alive until it is taken out again.
VariableDialogHost* g_host = nullptr;
BacklogDumpSource* g_source = nullptr;

// Also takes out the replaced host and source, so after a reset the live ones answer again.
void reset_inspection() {
    variable_dialog_state() = VariableDialogState{};
    g_host = nullptr;
    g_source = nullptr;
}
const foundation::StateReset kInspectionReset("scenario.inspection", foundation::kSubsystemLayer, reset_inspection);

// The underscore counts as a letter. Only ASCII ranges are compared, so the result does not depend
// on the locale, and the first byte of a double-byte character ends a name.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// A text field of the header, cut at its terminator or its end.
template <size_t N>
std::string Field(const char (&text)[N]) {
    // The length is bounded by the array, because a field filled to its last byte has no
    // terminator: eight characters in a char[8] give all eight and nothing beyond.
    return std::string(text, strnlen(text, N));
}

// The part after the last folder separator.
std::string FilePart(const char* name) {
    // Null gives an empty text, so callers can pass a script name unchecked. Both separators
    // count: "a/b\c.txt" gives "c.txt", and a name that ends in a separator gives an empty text.
    if (!name) return "";
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') part = p + 1;
    return part;
}

// Writes the values of every row into columns 2 and 3.
void RefreshValues(win::HWND dialog) {
    VariableDialogState& s = variable_dialog_state();
    VariableDialogHost& host = variable_dialog_host();
    char text[32];
    // The row number is the index into variableNames, so the names must not be reordered or
    // changed while the rows are shown.
    for (size_t i = 0; i < s.variableNames.size(); ++i) {
        const int32_t value = GetScriptVar(s.variableNames[i].c_str());
        std::snprintf(text, sizeof text, "%d", int(value));
        host.SetCell(dialog, int(i), 2, text);
        // The same 32 bits in hexadecimal, padded to eight digits: -1 shows as "-1" in column 2
        // and as "ffffffff" here.
        std::snprintf(text, sizeof text, "%08x", unsigned(value));
        host.SetCell(dialog, int(i), 3, text);
    }
}

void InitDialog(win::HWND dialog) {
    VariableDialogState& s = variable_dialog_state();
    VariableDialogHost& host = variable_dialog_host();
    // Cleared first, so that a file which is missing or above the limit leaves an empty text. The
    // parser then finds no marker and the dialog opens without rows.
    s.variableFile.clear();
    if (owned_file_buffer_t file =
            load_file_owned(resource_path_t::from_key(kScriptKey, kVariableFile), kVariableFileLimit))
        s.variableFile.assign(file.text(), file.size());
    s.variableNames.clear();
    s.variableComments.clear();
    // Name and comment are pushed in pairs, which keeps both lists the same length; the row loop
    // below reads them with one index.
    for (VariableListEntry& e : ParseVariableList(s.variableFile.data(), s.variableFile.size())) {
        s.variableNames.push_back(std::move(e.name));
        s.variableComments.push_back(std::move(e.comment));
    }
    win::RECT box{};
    win::GetWindowRect(dialog, &box);
    const win::POINT corner = VariableDialogCorner(
        win::GetSystemMetrics(kMaxWidthMetric), win::GetSystemMetrics(kFrameWidthMetric),
        win::GetSystemMetrics(kMaxHeightMetric), win::GetSystemMetrics(kFrameHeightMetric), box.right - box.left,
        box.bottom - box.top);
    // Only the position changes: SWP_NOSIZE makes the two zeros for the size count for nothing.
    win::SetWindowPos(dialog, nullptr, corner.x, corner.y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    win::SetWindowTextA(dialog, "Value List");
    const struct {
        const char* title;
        int width;
    } columns[] = {{"No.", 0}, {"Name", 120}, {"Dec", 40}, {"Hex", 80}, {"Comment", 200}};
    // The column order is fixed by the cell numbers used elsewhere: RefreshValues writes to 2 and
    // 3, the row loop to 0, 1 and 4. The "No." column has width 0, so its numbers are set but take
    // no room.
    for (int c = 0; c < 5; ++c) host.InsertColumn(dialog, c, columns[c].title, columns[c].width);
    char number[16];
    for (size_t i = 0; i < s.variableNames.size(); ++i) {
        const int row = int(i);
        // The row has to exist before its cells can be set.
        host.InsertRow(dialog, row);
        std::snprintf(number, sizeof number, "%d", row);
        host.SetCell(dialog, row, 0, number);
        host.SetCell(dialog, row, 1, s.variableNames[i].c_str());
        host.SetCell(dialog, row, 4, s.variableComments[i].c_str());
    }
    RefreshValues(dialog);
    // The game keeps the keyboard; the list shows beside it.
    if (win::HWND main = neighbours().MainWindow()) win::SetActiveWindow(main);
    win::SendMessageA(dialog, win::WM_USER, 0, 0);
    // Shown only now that rows and values are filled in, and with SWP_NOACTIVATE so that the main
    // window stays the active one.
    win::SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE |
                          win::SWP_SHOWWINDOW);
}

}  // namespace

// ---- the variable list file

std::vector<VariableListEntry> ParseVariableList(const char* text, size_t size) {
    std::vector<VariableListEntry> out;
    if (!text) return out;
    const char* p = text;
    const char* end = text + size;
    // Without the terminating zero, since the token in the file has none.
    const size_t marker = sizeof kMarker - 1;
    // Tokens between line breaks and tabs up to the marker.
    bool found = false;
    while (p < end && !found) {
        while (p < end && (IsLineBreak(*p) || *p == '\t')) ++p;
        const char* start = p;
        while (p < end && !IsLineBreak(*p) && *p != '\t') ++p;
        // The whole token must equal the marker; a longer one that merely begins with it has
        // another length and is passed over.
        found = size_t(p - start) == marker && std::memcmp(start, kMarker, marker) == 0;
    }
    if (!found) return out;
    // The rest of the marker's line is not read.
    while (p < end && !IsLineBreak(*p)) ++p;
    while (p < end) {
        // One line.
        const char* line = p;
        while (p < end && !IsLineBreak(*p)) ++p;
        // The end of the line is kept before p moves on over the line breaks. As p then stands at
        // the next line that has text, the continue below cannot repeat a line, and CR LF pairs
        // and blank lines need no case of their own.
        const char* line_end = p;
        while (p < end && IsLineBreak(*p)) ++p;
        const char* q = line;
        while (q < line_end && (*q == ' ' || *q == '\t')) ++q;
        // Lines that are blank, begin with a slash or begin with something other than a letter,
        // such as "3abc", give no entry.
        if (q == line_end || *q == '/' || !IsLetter(*q)) continue;
        const char* name = q;
        while (q < line_end && (IsLetter(*q) || IsDigit(*q))) ++q;
        // From "gold = 5 // money held" the name is "gold". The scan then goes to the first slash,
        // skips slashes and blanks, and keeps "money held" as the comment. Without a slash it
        // reaches the end of the line and the comment is empty.
        VariableListEntry e;
        e.name.assign(name, q);
        // Only the exact name ends the list, and the line itself gives no entry; "ending" is an
        // ordinary variable.
        if (e.name == "end") break;
        while (q < line_end && *q != '/') ++q;
        while (q < line_end && (*q == '/' || *q == ' ' || *q == '\t')) ++q;
        e.comment.assign(q, line_end);
        out.push_back(std::move(e));
    }
    return out;
}

// ---- the variable dialog

namespace {
// The window procedure of the live dialog: the variable dialog's own.
win::INT_PTR ValueListProc(win::HWND dialog, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    return VariableDialogProc(dialog, msg, wp, lp);
}
}  // namespace

win::HWND VariableDialogHost::CreateDialog(win::HWND owner) {
    return win::CreateDialogParamA(nullptr, win::kValueListDialog, owner, &ValueListProc, 0);
}
void VariableDialogHost::EndDialog(win::HWND dialog) { win::DestroyWindow(dialog); }
void VariableDialogHost::InsertColumn(win::HWND dialog, int column, const char* title, int width) {
    // The dialog object is looked up from the handle on each call. When there is none, this call
    // and the other list calls below do nothing.
    if (win::Dialog* d = win::ModelessDialog(dialog)) d->InsertListColumn(win::kValueListControl, column, title, width);
}
void VariableDialogHost::InsertRow(win::HWND dialog, int row) {
    if (win::Dialog* d = win::ModelessDialog(dialog)) d->InsertListRow(win::kValueListControl, row);
}
void VariableDialogHost::SetCell(win::HWND dialog, int row, int column, const char* text) {
    if (win::Dialog* d = win::ModelessDialog(dialog)) d->SetListCell(win::kValueListControl, row, column, text);
}
void VariableDialogHost::ResizeList(win::HWND dialog, int width, int height) {
    if (win::Dialog* d = win::ModelessDialog(dialog)) d->FitItemToClient(win::kValueListControl, width, height);
}

VariableDialogHost& variable_dialog_host() {
    static VariableDialogHost live;
    return g_host ? *g_host : live;
}
void set_variable_dialog_host(VariableDialogHost* host) { g_host = host; }

VariableDialogState& variable_dialog_state() {
    static VariableDialogState s;
    return s;
}

// Puts the dialog into the lower right corner of a maximised window, with the frame taken off on
// both sides. With a width of 1936, a frame of 8 and a dialog 400 wide, x is 1936 - 16 - 400 =
// 1520. A dialog larger than that area gives a negative corner.
win::POINT VariableDialogCorner(int max_width, int frame_width, int max_height, int frame_height, int dialog_width,
                                int dialog_height) {
    return win::POINT{max_width - 2 * frame_width - dialog_width, max_height - 2 * frame_height - dialog_height};
}

win::LRESULT VariableDialogProc(win::HWND dialog, win::UINT msg, win::WPARAM, win::LPARAM) {
    VariableDialogState& s = variable_dialog_state();
    switch (msg) {
        // Returning 0 tells the Win32 dialog manager not to set the keyboard focus itself, which
        // fits InitDialog leaving the keyboard to the game.
        case win::WM_INITDIALOG:
            InitDialog(dialog);
            return 0;
        // The private request to show current values, sent by NotifyVariableDialog and at the end
        // of InitDialog.
        case win::WM_USER:
            RefreshValues(dialog);
            return 1;
        case win::WM_SIZE: {
            win::RECT client{};
            win::GetClientRect(dialog, &client);
            variable_dialog_host().ResizeList(dialog, client.right - client.left, client.bottom - client.top);
            return 1;
        }
        case win::WM_CLOSE:
            // The handle is cleared before the dialog ends, so that code running during the
            // destruction already sees it as closed and NotifyVariableDialog sends nothing more to
            // it.
            s.variableDialog = nullptr;
            variable_dialog_host().EndDialog(dialog);
            return 1;
        case win::WM_DESTROY:
            s.variableNames.clear();
            s.variableComments.clear();
            s.variableFile.clear();
            // clear() alone keeps the string's storage; this asks for the file text's memory to be
            // given back.
            s.variableFile.shrink_to_fit();
            return 1;
        default:
            return 0;
    }
}

bool IsVariableDialogOpen() { return variable_dialog_state().variableDialog != nullptr; }

void OpenVariableDialog() {
    VariableDialogState& s = variable_dialog_state();
    // A second request while the dialog is open leaves it as it is and does not load the file
    // again.
    if (s.variableDialog) return;
    // The handle is stored only once CreateDialog has returned, which is why InitDialog works with
    // the handle it is given and not with the state. If creation gives null, the dialog counts as
    // closed and the next call tries again.
    s.variableDialog = variable_dialog_host().CreateDialog(neighbours().MainWindow());
}

void NotifyVariableDialog() {
    // SendMessageA returns only after the values are rewritten, so the caller pays for a pass over
    // all rows.
    if (win::HWND dialog = variable_dialog_state().variableDialog) win::SendMessageA(dialog, win::WM_USER, 0, 0);
}

// ---- the situation dump

int BacklogDumpSource::PageCount() { return later().BacklogPageCount(); }
bool BacklogDumpSource::ViewOpen() { return later().BacklogViewOpen(); }
namespace {
void CopyPage(const BacklogPage& from, BacklogPageText* to) {
    to->name = from.name;
    to->face = from.face;
    to->voices = from.voices;
    to->lines = from.lines;
}
}  // namespace

// The newest page is the last of the list. On false *page is left untouched, so the caller must
// not read it then.
bool BacklogDumpSource::NewestPage(BacklogPageText* page) {
    const Backlog& b = GetBacklog();
    if (b.pages.empty()) return false;
    CopyPage(*b.pages.back(), page);
    return true;
}
bool BacklogDumpSource::ViewRowPage(int row, BacklogPageText* page) {
    const Backlog& b = GetBacklog();
    // A view row can be null even while the view is open, so the pointer is checked as well as the
    // range.
    if (!b.view || row < 0 || row >= kBacklogRows || !b.view->rows[row]) return false;
    CopyPage(*b.view->rows[row], page);
    return true;
}

BacklogDumpSource& backlog_dump_source() {
    static BacklogDumpSource live;
    return g_source ? *g_source : live;
}
void set_backlog_dump_source(BacklogDumpSource* source) { g_source = source; }

void DumpBacklogPage(const BacklogPageText& page) {
    log_printf(" name  : %s", page.name.c_str());
    if (!page.face.empty()) log_printf(" face  : %s", page.face.c_str());
    for (const std::string& v : page.voices) log_printf(" voice : %s", v.c_str());
    // The first line carries the label; later ones are indented by nine blanks, the width of " msg
    // : ", so the text lines up.
    for (size_t i = 0; i < page.lines.size(); ++i)
        log_printf(i == 0 ? " msg   : %s" : "         %s", page.lines[i].c_str());
}

void DumpBacklog() {
    BacklogDumpSource& source = backlog_dump_source();
    if (source.PageCount() <= 0) {
        log_printf("<none>");
        return;
    }
    BacklogPageText page;
    // Row 3 decides whether the view's rows are written at all. If the view is open but only rows
    // 0 to 2 hold pages, this part is left out and just the newest page follows, without the
    // "<new>" heading.
    if (source.ViewOpen() && source.ViewRowPage(3, &page)) {
        for (int row = 0; row < 4; ++row) {
            // Each row starts from an empty record, so nothing from the row before can show
            // through if a source fills only some fields.
            page = BacklogPageText{};
            // An empty row is left out but the numbering goes on, so the log can jump from "<back
            // 0>" to "<back 2>".
            if (!source.ViewRowPage(row, &page)) continue;
            log_printf("<back %d>", row);
            DumpBacklogPage(page);
        }
        log_printf("<new>");
    }
    page = BacklogPageText{};
    if (source.NewestPage(&page)) DumpBacklogPage(page);
}

void DumpAutoSaveHeader() {
    const game_data_header_t& h = get_loaded_game_header();
    log_printf("%s", "");
    log_printf("AutoSave   : %s", Field(h.description).c_str());
    log_printf("%s", kDashes);
    log_printf("size       : %u", unsigned(h.size));
    log_printf("version    : %u", unsigned(h.version));
    // Only the low 16 bits of the program version are written, after two fixed zeros: 0x00010203
    // gives "0.0.515".
    log_printf("ProductVer : %u.%u.%u", 0u, 0u, unsigned(h.program_version & 0xFFFFu));
    log_printf("ProductName: %s", Field(h.product).c_str());
    log_printf("filename   : %s", Field(h.script).c_str());
    log_printf("label      : %s", Field(h.entry).c_str());
    log_printf("%s", "");
}

void DumpScenarioState() {
    foundation::trace_step("DumpScenarioState");
    later().LogAutoSaveHeader();
    const unsigned processes = process_count();
    LuaScript* host = script_host();
    // Without a script host the depth is 0 and the process stack is still written.
    const int depth = host ? host->GetDepth() : 0;
    log_printf("ProcessStack: %d", int(processes));
    log_printf("ScriptStack: %d", depth);
    log_printf("%s", kDashes);
    // From the bottom up; the k-th "Script" from the bottom runs the k-th stack entry from the bottom.
    std::string indent;
    int scripts = 0;
    // The decrement inside the condition lets the unsigned counter run from processes - 1 down to
    // 0 and stop there. Index 0 is the top process, so the output begins at the bottom.
    for (unsigned i = processes; i-- > 0;) {
        CProcess* p = process_from_top(i);
        if (!p) continue;
        if (p->name() == process_names::kScript) {
            // Script indices count from the top too, hence the reversal: with a depth of 3, the
            // first script process gets entry 2, the next 1 and the last 0. Processes of other
            // kinds do not advance the count.
            const int at = depth - 1 - scripts++;
            const char* label = GetScriptLabel(at);
            log_printf("%s|- %s \"%s\" [%s]", indent.c_str(), p->name().c_str(), FilePart(GetScriptName(at)).c_str(),
                       label ? label : "");
        } else {
            log_printf("%s|- %s", indent.c_str(), p->name().c_str());
        }
        // Each process written moves the next one two blanks to the right, so the depth of the
        // stack can be read from the indentation.
        indent += "  ";
    }
    log_printf("%s", "");
    log_printf("ScreenInfo");
    log_printf("%s", kDashes);
    later().DumpBacklog();
    // Without an active window the selection heading is left out; null items in the list are
    // skipped.
    if (CFrameWindow* active = CFrameWindow::GetActive()) {
        log_printf("<select>");
        for (const FrameWindowItem* item : active->items)
            if (item) log_printf("%s", item->text.c_str());
    }
    log_printf("%s", "");
}

}  // namespace scenario
