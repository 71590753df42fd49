// The scenario engine on the fake platform with recording neighbours and
// peers: every neighbour call, every call of a peer's contract and every
// later-part hook lands in one ordered list.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "contracts/battle.h"
#include "contracts/effects.h"
#include "contracts/field.h"
#include "contracts/menus.h"
#include "scenario/neighbours.h"
#include "shell/process.h"
#include "tests/support/fake_platform.h"

namespace scenariotest {

// Records each call by name (into the shell's trace) and answers from its
// fields: the neighbours below the scenario and the contracts of its peers.
class RecordingNeighbours : public scenario::Neighbours,
                            public contracts::MenusStandIn,
                            public contracts::BattleStandIn,
                            public contracts::FieldStandIn,
                            public contracts::EffectsStandIn {
public:
    bool mesh_pending = false;
    bool movie_playing = false;
    bool system_menu = false;
    bool modal_window = false;
    bool wheel = false;
    bool fullscreen = false;
    bool typed_answer = false;
    bool sound_loaded = false;
    int32_t master_volume = -300;
    win::HWND main_window = nullptr;
    win::HWND active_window = nullptr;
    // The cursor in client coordinates, when known.
    bool cursor_known = false;
    win::POINT cursor{};
    std::vector<int32_t> volumes_set;
    std::vector<std::string> sounds_played;
    std::vector<std::string> typed_words_asked;

    bool MeshUpdatesPending() override;
    void WaitMeshUpdates() override;
    bool IsMoviePlaying() override;
    void CloseMovie() override;
    void StopMusic() override;
    void ClearImageCache() override;
    bool SoundDeviceExists() override;
    bool IsSoundLoaded(const char* name) override;
    int32_t MasterVolume() override;
    void SetMasterVolume(int32_t volume) override;
    void PlayInterfaceSound(const char* name) override;
    void RefreshInput() override;
    void StepScenarioEffects(double seconds) override;
    void DeleteAllEffects() override;
    void ReleaseAllProcesses() override;
    void SetScenarioResetFlag() override;
    bool TypedWordEntered(const char* word) override;
    bool IsFullscreen() override;
    bool IsWheelAvailable() override;
    win::HWND MainWindow() override;
    bool IsMainWindowActive() override;
    bool IsPaused() override;
    win::HWND ActiveWindow() override;
    bool CursorClientPosition(win::POINT* point) override;
    void SetCursorShape(int shape) override;
    void EnableDialogBox(bool on) override;
    void RequestQuit() override;
    bool ModalFrameWindowOpen() override;
    void CloseAllListMenus() override;
    void DestroyAllFrameWindows() override;
    void BindScenarioPort(lua_State* L) override;
    void ResetBattleData() override;
    void ResetDungeonState() override;
    bool IsSystemMenuActive() override;
    void ResetTopLevelMenus() override;
};

// A plain process that counts its updates.
class CountingProcess : public CProcess {
public:
    explicit CountingProcess(const char* name) : CProcess(name) {}
    bool Update(double) override {
        ++updates;
        return true;
    }
    int updates = 0;
};

class ScenarioTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A script file "script\<name>.scb" in the program folder.
    void AddScript(const std::string& name, const std::string& text);
    // A script whose loop answers by label from `answers`, a Lua table
    // constructor: label -> {code, name, label} (a missing label waits). Each
    // jump and loop call is noted in the global list `events`.
    void AnswerScript(const std::string& name, const std::string& answers);
    // The events noted so far (space-separated), then an empty list.
    std::string Events();
    static std::string PathOf(const std::string& name);
    // Calls of the trace that are not in `ignored`, in order.
    std::vector<std::string> Calls(const std::vector<std::string>& ignored = {});
    void ClearCalls();
    std::string Log();
    void ClearLog();
    // One scenario frame of the top process.
    void Frame(double seconds = 0.016);

    RecordingNeighbours fake;
};

// A 64 x 64 window of a class registered under `class_name` whose procedure
// only does the default handling.
win::HWND MakePlainWindow(const char* class_name);

}  // namespace scenariotest
