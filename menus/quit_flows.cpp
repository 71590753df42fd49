#include "menus/quit_flows.h"

#include <lua.h>

#include "platform/win32/text.h"
#include "contracts/scenario.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "foundation/system/version.h"
#include "foundation/values/lua_helpers.h"
#include "media/sound/sound_names.h"
#include "menus/messagebox.h"
#include "platform/gdiplus/wingdi.h"
#include "platform/win32/menu.h"
#include "platform/win32/window.h"
#include "scenario/script_stack.h"
#include "shell/shell_state.h"

namespace menus {

namespace {

constexpr win::UINT kMsgQuitNow = 1034;
constexpr win::UINT kMsgWait = 1036;

ScenarioPeer& peer() {
    static ScenarioPeer p;
    return p;
}
const foundation::StateReset kQuitFlowsReset("menus.quit_flows", foundation::kSubsystemLayer, [] { peer() = {}; });

lua_State* lua_state() { return peer().lua_state ? peer().lua_state() : GetLuaState(); }

double longest_voice_left() {
    if (peer().longest_voice_left) return peer().longest_voice_left();
    return contracts::scenario().GetPlayingVoiceTime();
}

// A window region of one pixel: the window is gone from sight while the
// farewell voice plays, and the program still waits for it.
void hide_window(win::HWND main) {
    if (!main || shell::shell_state().windowed == 0) return;
    win::HRGN dot = win::CreateRectRgn(0, 0, 1, 1);
    if (dot && !win::SetWindowRgn(main, dot, win::TRUE)) win::DeleteObject(dot);
}

void set_close_enabled(bool enabled) {
    const win::HWND main = shell::shell_state().main_window;
    if (!main) return;
    if (win::HMENU sys = win::GetSystemMenu(main, win::FALSE))
        win::EnableMenuItem(sys, win::UINT(win::SC_CLOSE),
                            win::MF_BYCOMMAND | (enabled ? win::MF_ENABLED : (win::MF_GRAYED | win::MF_DISABLED)));
}

bool any_closable() {
    for (const auto& entry : toplevel_menu_stack())
        if (entry->closable()) return true;
    return false;
}

void OnQuitAnswer(int result) {
    set_close_enabled(true);
    if (result != 6) return;
    const win::HWND main = shell::shell_state().main_window;
    if (PlaySystemVoice("post_quit", "se001")) {
        const double t = longest_voice_left();
        hide_window(main);
        win::PostMessageA(main, kMsgWait, t > 0 ? win::WPARAM(t * 1000.0) : 0, 1);
    }
    win::PostMessageA(main, kMsgQuitNow, 0, 0);
}

void OnReturnToTitleAnswer(int result) {
    if (result != 6) return;
    if (peer().restart) peer().restart();
    else RestartFromStartScript();
    PlaySystemVoice("post_restart", "se001");
}

}  // namespace

void SetScenarioPeer(ScenarioPeer p) { peer() = std::move(p); }

bool PlaySystemVoice(const char* event, const char* default_sound) {
    lua_State* L = lua_state();
    bool claimed = false;
    if (L) {
        const int top = lua_gettop(L);
        // Script hook `system_voice.EVENT()`: a table of functions, one per event
        // of the system menu: pre_save, pre_save_no_ask, post_save, pre_load,
        // pre_load_no_ask, post_load, pre_quit, post_quit, pre_restart, post_restart.
        // Optional; an event without a function plays the system's own sound.
        //   returns: true when the function played its own voice (the system's sound is then left out)
        lua_getglobal(L, "system_voice");
        if (lua_type(L, -1) == LUA_TTABLE) {
            // The protected call takes the script host's message handler, so
            // an error carries the script call stack.
            ronsel::lua::call_t call(L);
            lua_getfield(L, -1, event);
            if (lua_type(L, -1) == LUA_TFUNCTION) {
                const ronsel::lua::pcall_result_t r = call.pcall();
                if (r.ok)
                    claimed = r.results > 0 && lua_toboolean(L, -1);
                else
                    log_printf("system_voice.%.64s: %.512s", event, r.error_text().c_str());
            }
        }
        lua_settop(L, top);
    }
    if (!claimed && default_sound) ronsel::sound::play_se(default_sound);
    return claimed;
}

void ConfirmQuit() {
    if (IsQuitConfirmationOpen()) return;
    PlaySystemVoice("pre_quit", "se001");
    const bool closable = any_closable();
    auto box = std::make_shared<end_messagebox_t>(closable, win::text::Utf8ToCp932("本当に終了してもよろしいですか？").c_str(),
                                                  get_product_description().c_str(), 4, OnQuitAnswer);
    set_close_enabled(false);
    PushTopLevelMenu(box);
}

void ConfirmReturnToTitle() {
    PlaySystemVoice("pre_restart", nullptr);
    ronsel::sound::play_se("se001");
    const bool closable = any_closable();
    auto box = std::make_shared<messagebox_t>(closable, win::text::Utf8ToCp932("タイトルに戻ってもよろしいですか？").c_str(),
                                              get_product_description().c_str(), 4, OnReturnToTitleAnswer);
    PushTopLevelMenu(box);
}

}  // namespace menus
