/*
 * Keeps the list of running processes, bottom first, as plain pointers. Constructing a process
 * puts it on top and destroying it takes it off, while its lifetime hangs on the reference count.
 * Searches by name run from the top down, and the reordering calls move one entry and keep the
 * order of the rest.
 */
#include "shell/process.h"

#include <algorithm>

std::vector<CProcess*> process_stack;

// The process joins the list before a derived constructor's body has run.
CProcess::CProcess(const char* name) : name_(name ? name : "") { push_process(this); }

CProcess::~CProcess() {
    auto it = std::find(process_stack.begin(), process_stack.end(), this);
    if (it != process_stack.end()) process_stack.erase(it);
}

bool CProcess::Update(double) { return true; }
bool CProcess::Draw() { return true; }
win::BOOL CProcess::WndProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return win::TRUE; }
void CProcess::Terminate() {}

int CProcess::Release() {
    // Kept in a local because the member is gone after the delete.
    int left = --ref_count_;
    if (left == 0) delete this;
    return left;
}

void push_process(CProcess* process) { process_stack.push_back(process); }

void pop_all_processes() {
    // The loop ends because the last Release runs the destructor, which removes the entry. A
    // process still holding two references stays on top and gets Terminate and Release again.
    while (CProcess* top = top_process()) {
        top->Terminate();
        top->Release();
    }
}

CProcess* process_from_top(unsigned n) {
    if (n >= process_stack.size()) return nullptr;
    // With three entries, 0 gives index 2, the top, and 2 gives index 0.
    return process_stack[process_stack.size() - 1 - n];
}

CProcess* find_process(const char* name) {
    if (!name) return top_process();
    for (auto it = process_stack.rbegin(); it != process_stack.rend(); ++it)
        if ((*it)->name() == name) return *it;
    return nullptr;
}

CProcess* top_process() { return process_stack.empty() ? nullptr : process_stack.back(); }

bool is_top_process(const char* name) {
    CProcess* top = top_process();
    return top && name && top->name() == name;
}

bool is_top_process_object(const CProcess* process) {
    CProcess* top = top_process();
    return top && top == process;
}

CProcess* send_process_to_bottom(CProcess* process) {
    if (!process) return nullptr;
    auto it = std::find(process_stack.rbegin(), process_stack.rend(), process);
    if (it == process_stack.rend()) return nullptr;
    // base() lies one past the found entry, hence the step back. Moving C in A B C D gives C A B
    // D.
    auto fwd = std::prev(it.base());
    std::rotate(process_stack.begin(), fwd, std::next(fwd));
    return process_stack.front();
}

CProcess* bring_process_object_to_top(CProcess* process) {
    if (!process) return nullptr;
    auto it = std::find(process_stack.rbegin(), process_stack.rend(), process);
    if (it == process_stack.rend()) return nullptr;
    auto fwd = std::prev(it.base());
    // Moving B in A B C D gives A C D B.
    std::rotate(fwd, std::next(fwd), process_stack.end());
    return process_stack.back();
}

CProcess* bring_process_to_top(const char* name) {
    // Needed because find_process answers a null name with the top.
    if (!name) return nullptr;
    return bring_process_object_to_top(find_process(name));
}

unsigned process_count() { return unsigned(process_stack.size()); }
