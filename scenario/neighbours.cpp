/*
 * Answers the scenario engine's questions about media, input, windows and shell by passing each
 * one to a global service, and keeps the switch that decides which Neighbours object gives the
 * answers. Callers go through neighbours(), which returns the live object until set_neighbours()
 * installs another. The live object holds no data of its own; what it reports comes from globals
 * such as g_directSound and shell_state(), read anew on each call.
 */
#include "foundation/files/resource_path.h"
#include "scenario/neighbours.h"

#include <string>

#include "contracts/contract.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/image_cache.h"
#include "media/input/di_application.h"
#include "media/mesh/mesh_workers.h"
#include "media/movie/ds_movie9.h"
#include "media/sound/direct_sound.h"
#include "media/sound/music.h"
#include "media/sound/sound_names.h"
#include "platform/win32/windows.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/process.h"
#include "shell/shell_state.h"
#include "shell/small_services.h"
#include "shell/window_mode.h"
#include "shell/window_services.h"
#include "ui/frame_window.h"
#include "ui/list_menu.h"

namespace scenario {

// The leading :: is needed: inside the member, the bare name would find the member itself and the
// call would recurse without end.
bool Neighbours::MeshUpdatesPending() { return ::MeshUpdatesPending(); }
void Neighbours::WaitMeshUpdates() { ::WaitMeshUpdates(); }
bool Neighbours::IsMoviePlaying() { return ::IsMoviePlaying(); }
void Neighbours::CloseMovie() { ::CloseMovie(); }
void Neighbours::StopMusic() { Music_Stop(); }
void Neighbours::ClearImageCache() { ::ClearImageCache(); }
bool Neighbours::SoundDeviceExists() { return g_directSound != nullptr; }

bool Neighbours::IsSoundLoaded(const char* name) {
    return g_directSound && name && g_directSound->FindSound(name) != nullptr;
}

// Without a sound device the answer is 0, which looks the same as a device whose volume is 0;
// SoundDeviceExists tells the two apart.
int32_t Neighbours::MasterVolume() { return g_directSound ? g_directSound->masterVolume : 0; }

void Neighbours::SetMasterVolume(int32_t volume) {
    if (g_directSound) g_directSound->SetMasterVolume(volume);
}

void Neighbours::PlayInterfaceSound(const char* name) { ronsel::sound::play_engine_sound(name); }

void Neighbours::RefreshInput() {
    if (g_DIApplication) g_DIApplication->Refresh();
}

// A name that resolves to no path is dropped silently. DSBCAPS_CTRLVOLUME asks for a buffer with
// volume control, which DirectSound requires before it accepts a volume for that buffer.
void Neighbours::PlaySceneSound(const char* name, int32_t volume) {
    const resource_path_t path = resource_path_t::from_key(14, name);
    if (!path.empty()) DS_PlaySound(path, volume, nullptr, DSBCAPS_CTRLVOLUME, 1.0f);
}

void Neighbours::ReleaseAllProcesses() { pop_all_processes(); }
// A reset brings the game back to a running state: a quit that was under way no longer holds.
void Neighbours::SetScenarioResetFlag() { shell::shell_state().quitting = 0; }

bool Neighbours::TypedWordEntered(const char* word) { return shell::typed_word_entered(word); }

bool Neighbours::IsFullscreen() { return shell::is_fullscreen(); }
bool Neighbours::IsWheelAvailable() { return shell::is_wheel_available(); }
win::HWND Neighbours::MainWindow() { return shell::main_window_handle(); }
bool Neighbours::IsMainWindowActive() { return shell::IsMainWindowActive(); }
bool Neighbours::IsPaused() { return shell::shell_state().paused != 0; }
// Windows looks only at windows of the calling thread, so a call from another thread does not see
// the game's window.
win::HWND Neighbours::ActiveWindow() { return GetActiveWindow(); }

// Goes through the virtual MainWindow, so an override of that alone also changes the answer here
// and in RequestQuit.
bool Neighbours::CursorClientPosition(win::POINT* point) {
    win::HWND main = MainWindow();
    if (!point || !main) return false;
    // The order matters: GetCursorPos fills the point with screen coordinates and ScreenToClient
    // converts them in place. If only the second call fails, the point still holds screen
    // coordinates.
    return GetCursorPos(point) && ScreenToClient(main, point);
}

void Neighbours::SetCursorShape(int shape) { shell::set_cursor_shape(shape); }
void Neighbours::EnableDialogBox(bool enter) { shell::EnableDialogBox(enter ? 1 : 0); }

void Neighbours::RequestQuit() {
    constexpr win::UINT kMsgQuitNow = 1034;
    // Posting returns at once, so the caller's code continues before the message is handled.
    // Without a main window the request is dropped.
    if (win::HWND main = MainWindow()) PostMessageA(main, kMsgQuitNow, 0, 0);
}

// A window the scenario put aside carries the hidden flag; an active window
// among others without it holds the script back.
bool Neighbours::ModalFrameWindowOpen() {
    return CFrameWindow::GetActive() != nullptr && !CFrameWindow::AllHaveFlags(CFrameWindow::kHidden);
}
void Neighbours::CloseAllListMenus() { CListMenu::CloseAll(); }
void Neighbours::DestroyAllFrameWindows() { CFrameWindow::DestroyAll(); }

namespace {
// One object, built at the first call and kept until the program ends, so references to it stay
// valid across switches.
Neighbours& live() {
    static Neighbours n;
    return n;
}
contracts::ContractSwitch<Neighbours, live> g_neighbours;
// A run starts with the live answers.
const foundation::StateReset kNeighboursReset("scenario.neighbours", foundation::kSubsystemLayer,
                                              [] { g_neighbours.set(nullptr); });
}  // namespace

Neighbours& neighbours() { return g_neighbours.get(); }
// Only the pointer is handed over, so an installed object must outlive its use; install nullptr
// before destroying it.
void set_neighbours(Neighbours* n) { g_neighbours.set(n); }

}  // namespace scenario
