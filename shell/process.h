// Game modes run as processes on one list; the last entry is the top.
#pragma once
#include <string>
#include <vector>

#include "platform/win32/types.h"

class CProcess {
public:
    // Stores the name, one reference, both switches on, and joins the list at the top.
    explicit CProcess(const char* name);
    // Leaves the list (the first entry equal to this one, from the bottom).
    virtual ~CProcess();

    // Advances by the frame time. For "SystemMenu", true lets the process below update too.
    virtual bool Update(double seconds);
    virtual bool Draw();
    // FALSE: the message was consumed.
    virtual win::BOOL WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
    // Prepares for release at shut-down.
    virtual void Terminate();

    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    const std::string& name() const { return name_; }
    int AddRef() { return ++ref_count_; }
    // Drops one reference and deletes the process when none is left; returns the count.
    int Release();
    int ref_count() const { return ref_count_; }

    unsigned char update_enabled = 1;  // the frame step calls Update only while set
    unsigned char draw_enabled = 1;    // the frame step calls Draw only while set

private:
    std::string name_;
    int ref_count_ = 1;
};

// The list itself, bottom first; it does not own the processes.
extern std::vector<CProcess*> process_stack;

void push_process(CProcess* process);
// Terminates and releases every process from the top down.
void pop_all_processes();
CProcess* process_from_top(unsigned n);
// From the top down; a null name gives the top.
CProcess* find_process(const char* name);
CProcess* top_process();
bool is_top_process(const char* name);
bool is_top_process_object(const CProcess* process);
// Moves the process to the bottom; returns the new bottom or null.
CProcess* send_process_to_bottom(CProcess* process);
// Moves the named process (found as find_process does) to the top; returns it or null.
CProcess* bring_process_to_top(const char* name);
CProcess* bring_process_object_to_top(CProcess* process);
unsigned process_count();
