// Two aids for a scenario writer: the "Value List" window, a modeless dialog
// that shows chosen script variables and refreshes before every script step
// (opened by typing the viewer word), and the situation dump written to the
// log on Shift + Print Screen (its message part also after a warning of the
// text command).
#pragma once
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace scenario {

// ---- the variable list file "_variable.esc"

struct VariableListEntry {
    std::string name;
    std::string comment;
};
// The entries after the marker line up to "end"; none without the marker.
std::vector<VariableListEntry> ParseVariableList(const char* text, size_t size);

// ---- the variable dialog

// What the dialog asks of the dialog host: its creation from the template,
// its end, and its report list view (control 1002). One virtual call each,
// so tests can record them; the live host makes the modeless dialog of the
// platform's dialog layer.
class VariableDialogHost {
public:
    virtual ~VariableDialogHost() = default;
    // Creates the modeless dialog (template 114) owned by `owner`; null when it cannot.
    virtual win::HWND CreateDialog(win::HWND owner);
    virtual void EndDialog(win::HWND dialog);
    virtual void InsertColumn(win::HWND dialog, int column, const char* title, int width);
    virtual void InsertRow(win::HWND dialog, int row);
    virtual void SetCell(win::HWND dialog, int row, int column, const char* text);
    virtual void ResizeList(win::HWND dialog, int width, int height);
};
VariableDialogHost& variable_dialog_host();
// nullptr restores the live host. The caller keeps ownership.
void set_variable_dialog_host(VariableDialogHost* host);

struct VariableDialogState {
    win::HWND variableDialog = nullptr;
    std::string variableFile;
    std::vector<std::string> variableNames;
    std::vector<std::string> variableComments;
};
VariableDialogState& variable_dialog_state();

// The dialog's corner: the bottom right of the work area.
win::POINT VariableDialogCorner(int max_width, int frame_width, int max_height, int frame_height, int dialog_width,
                                int dialog_height);
win::LRESULT VariableDialogProc(win::HWND dialog, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
bool IsVariableDialogOpen();
// Opens the dialog when none is open.
void OpenVariableDialog();
// Before each script step: the shown values are read again.
void NotifyVariableDialog();

// ---- the situation dump

// One backlog page as the dump shows it.
struct BacklogPageText {
    std::string name;
    std::string face;
    std::vector<std::string> voices;
    std::vector<std::string> lines;
};
// What the dump reads of the backlog: its pages (0 the newest) and the pages
// on the rows of the open view. The live answers count the pages of the
// backlog; the page texts come from the backlog when it hands them over.
class BacklogDumpSource {
public:
    virtual ~BacklogDumpSource() = default;
    virtual int PageCount();
    virtual bool ViewOpen();
    // The page of the newest entry.
    virtual bool NewestPage(BacklogPageText* page);
    // The page shown on row 0..3 of the open view; false when the row is empty.
    virtual bool ViewRowPage(int row, BacklogPageText* page);
};
BacklogDumpSource& backlog_dump_source();
void set_backlog_dump_source(BacklogDumpSource* source);

void DumpBacklogPage(const BacklogPageText& page);
void DumpBacklog();
// The loaded game header: the first lines of the dump.
void DumpAutoSaveHeader();
void DumpScenarioState();

}  // namespace scenario
