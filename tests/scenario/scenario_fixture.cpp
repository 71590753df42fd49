#include "tests/scenario/scenario_fixture.h"

#include <algorithm>

#include "foundation/files/path_keys.h"
#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "platform/win32/fake/memory_files.h"
#include "scenario/scenario_state.h"
#include "scenario/script_stack.h"

namespace scenariotest {

namespace {
void Note(const char* name) { foundation::trace_step(name); }
win::LRESULT PlainProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    return win::DefWindowProcA(h, m, w, l);
}
}  // namespace

win::HWND MakePlainWindow(const char* class_name) {
    win::WNDCLASSEXA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = class_name;
    win::RegisterClassExA(&wc);
    return win::CreateWindowExA(0, class_name, "t", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
}

bool RecordingNeighbours::MeshUpdatesPending() {
    Note("MeshUpdatesPending");
    return mesh_pending;
}
void RecordingNeighbours::WaitMeshUpdates() { Note("WaitMeshUpdates"); }
bool RecordingNeighbours::IsMoviePlaying() { return movie_playing; }
void RecordingNeighbours::CloseMovie() { Note("CloseMovie"); }
void RecordingNeighbours::StopMusic() { Note("StopMusic"); }
void RecordingNeighbours::ClearImageCache() { Note("ClearImageCache"); }
bool RecordingNeighbours::SoundDeviceExists() { return true; }
bool RecordingNeighbours::IsSoundLoaded(const char*) { return sound_loaded; }
int32_t RecordingNeighbours::MasterVolume() { return master_volume; }
// Stores the value as well as noting the call, so code that reads MasterVolume back sees its own
// last setting. From the initial -300, setting -1000 makes the next MasterVolume return -1000,
// while volumes_set holds just -1000: the starting value is not recorded.
void RecordingNeighbours::SetMasterVolume(int32_t volume) {
    Note("SetMasterVolume");
    volumes_set.push_back(volume);
    master_volume = volume;
}
void RecordingNeighbours::PlayInterfaceSound(const char* name) { sounds_played.emplace_back(name); }
void RecordingNeighbours::RefreshInput() { Note("RefreshInput"); }
// Leaves no mark in the trace, so lists compared through Calls need not allow for an entry per
// effect step.
void RecordingNeighbours::StepScenarioEffects(double) {}
void RecordingNeighbours::DeleteAllEffects() { Note("DeleteAllEffects"); }
// Does real work besides the trace: the process stack is emptied, as code that goes on after this
// call relies on.
void RecordingNeighbours::ReleaseAllProcesses() {
    Note("ReleaseAllProcesses");
    pop_all_processes();
}
void RecordingNeighbours::SetScenarioResetFlag() { Note("SetScenarioResetFlag"); }
// The answer does not depend on the word: with typed_answer true, whichever word is asked for
// first counts as typed. The words are kept in order, repeats included.
bool RecordingNeighbours::TypedWordEntered(const char* word) {
    typed_words_asked.emplace_back(word);
    return typed_answer;
}
bool RecordingNeighbours::IsFullscreen() { return fullscreen; }
bool RecordingNeighbours::IsWheelAvailable() { return wheel; }
win::HWND RecordingNeighbours::MainWindow() { return main_window; }
bool RecordingNeighbours::IsMainWindowActive() { return true; }
bool RecordingNeighbours::IsPaused() { return false; }
win::HWND RecordingNeighbours::ActiveWindow() { return active_window; }
// On false *point is left unwritten, so a caller must not read it.
bool RecordingNeighbours::CursorClientPosition(win::POINT* point) {
    if (!cursor_known || !point) return false;
    *point = cursor;
    return true;
}
void RecordingNeighbours::SetCursorShape(int) { Note("SetCursorShape"); }
void RecordingNeighbours::EnableDialogBox(bool) { Note("EnableDialogBox"); }
void RecordingNeighbours::RequestQuit() { Note("RequestQuit"); }
bool RecordingNeighbours::ModalFrameWindowOpen() { return modal_window; }
void RecordingNeighbours::CloseAllListMenus() { Note("CloseAllListMenus"); }
void RecordingNeighbours::DestroyAllFrameWindows() { Note("DestroyAllFrameWindows"); }
void RecordingNeighbours::BindScenarioPort(lua_State*) { Note("BindBattlePort"); }
void RecordingNeighbours::ResetBattleData() { Note("ResetBattleData"); }
void RecordingNeighbours::ResetDungeonState() { Note("ResetDungeonState"); }
bool RecordingNeighbours::IsSystemMenuActive() { return system_menu; }
void RecordingNeighbours::ResetTopLevelMenus() { Note("ResetTopLevelMenus"); }

void ScenarioTest::SetUp() {
    FakePlatformTest::SetUp();
    testsupport::MakeUserFolder();
    get_time_seconds();
    scenario::set_neighbours(&fake);
    contracts::install_menus(&fake);
    contracts::install_battle(&fake);
    contracts::install_field(&fake);
    contracts::install_effects(&fake);
    // Cleared before recording starts, so that a test's list does not begin with steps left from
    // earlier.
    foundation::clear_traced_steps();
    foundation::set_trace_recording(true);
    // `ev` looks up the global `events` on each call, so it goes on working after Events has put a
    // new table there. The three print functions make the host's calls visible as output.
    AddScript("_global", "events = {}\nfunction ev(s) events[#events + 1] = s end\n"
                         "function reload() print('reload') end\n"
                         "function init() print('init') end\n"
                         "function initialized(full) print('initialized', full) end\n");
    ClearLog();
}

// The script host and the processes go first, while `fake` is still installed, so calls made
// during their release still have a receiver. The hooks are then set to null because `fake` dies
// with the fixture and they would otherwise point at a dead object.
void ScenarioTest::TearDown() {
    ReleaseScriptHost();
    pop_all_processes();
    scenario::set_neighbours(nullptr);
    contracts::install_menus(nullptr);
    contracts::install_battle(nullptr);
    contracts::install_field(nullptr);
    contracts::install_effects(nullptr);
    foundation::set_trace_recording(false);
    foundation::clear_traced_steps();
    FakePlatformTest::TearDown();
}

void ScenarioTest::AddScript(const std::string& name, const std::string& text) {
    platform::fake::Files().WriteFile("\\game\\script\\" + name + ".scb", text);
}

// With name "a" and answers "{s = {1, 'b', 't'}}", _a_loop_('s') notes "a:loop:s" and returns 1,
// 'b', 't'. An answer may also be a function: it is called at each loop, so it can change from one
// frame to the next. The name becomes part of Lua function names and so must hold only letters,
// digits and underscores.
void ScenarioTest::AnswerScript(const std::string& name, const std::string& answers) {
    AddScript(name, "local answers = " + answers + "\n"
                    "function _" + name + "_jump_(label) ev('" + name + ":jump:' .. label) end\n"
                    "function _" + name + "_loop_(label)\n"
                    "  ev('" + name + ":loop:' .. label)\n"
                    "  local a = answers[label]\n"
                    "  if type(a) == 'function' then a = a() end\n"
                    "  if a then return a[1], a[2], a[3] end\n"
                    "end\n"
                    "function _" + name + "_exist_(label) return answers[label] ~= nil end\n");
}

std::string ScenarioTest::Events() {
    lua_State* L = GetLuaState();
    if (!L) return "<no host>";
    std::string e;
    lua_getglobal(L, "events");
    for (int i = 1, n = int(lua_objlen(L, -1)); i <= n; ++i) {
        lua_rawgeti(L, -1, i);
        if (i > 1) e += ' ';
        // lua_tostring gives null for a value that is neither string nor number, so scripts must
        // pass `ev` one of those two.
        e += lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_newtable(L);
    lua_setglobal(L, "events");
    return e;
}

std::string ScenarioTest::PathOf(const std::string& name) { return make_path(12, name.c_str()); }

// Order and repeats are kept, and the trace itself is not emptied: a second call returns the
// earlier steps again unless ClearCalls ran between.
std::vector<std::string> ScenarioTest::Calls(const std::vector<std::string>& ignored) {
    std::vector<std::string> out;
    for (const std::string& c : foundation::traced_steps())
        if (std::find(ignored.begin(), ignored.end(), c) == ignored.end()) out.push_back(c);
    return out;
}

void ScenarioTest::ClearCalls() { foundation::clear_traced_steps(); }

std::string ScenarioTest::Log() { return testsupport::LogText(); }

void ScenarioTest::ClearLog() { platform::fake::Files().WriteFile(get_log_path(), ""); }

// The assertion leaves only this function when no process is on the stack; the test is marked as
// failed but runs on after the call.
void ScenarioTest::Frame(double seconds) {
    CProcess* top = top_process();
    ASSERT_NE(top, nullptr);
    top->Update(seconds);
}

}  // namespace scenariotest
