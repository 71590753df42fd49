// The scenario process: one "Script" process per entry of the script stack.
// The top one runs the whole scenario frame.
#pragma once
#include <cstdint>
#include <string>

#include "shell/process.h"
#include "shell/process_names.h"

class LuaScript;

namespace scenario {

inline constexpr const char* kScriptProcessName = process_names::kScript;
// The word that, typed in a window, opens the variable dialog (setting "VariableViewerWord"
// in "main"; an empty value switches the viewer off).
inline constexpr const char* kVariableViewerSetting = "VariableViewerWord";
inline constexpr const char* kVariableViewerDefaultWord = "quiltdow";

}  // namespace scenario

class CScriptProcess : public CProcess {
public:
    CScriptProcess();
    ~CScriptProcess() override;

    bool Update(double seconds) override;
    bool Draw() override;
    win::BOOL WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;

    std::string cancelLabel;
    bool cancelInput = false;
};

namespace scenario {

// The host's callback: 3 answers whether the caller may resume now (the top
// process is a "Script"); 4 makes a process for a pushed entry; 5 releases the
// process of a popped entry; 0-2 do nothing.
int32_t ScriptHostCallback(LuaScript* host, int32_t code, int32_t result, int32_t user);

// The topmost "Script" process, null when none.
CScriptProcess* top_script_process();

// The wheel message rule: adds delta to *remainder and gives the key to post
// (VK_DOWN at -120 or below, VK_UP at 120 or above, 0 none), leaving the rest.
unsigned wheel_to_key(int delta, int* remainder);

// The word that opens the variable dialog ("" = switched off).
std::string variable_viewer_word();

}  // namespace scenario
