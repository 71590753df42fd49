// What the scenario engine uses of the layers below it (the shell's
// services, media) and of the window toolkit it declares. Each use is one
// virtual call, so tests can put a recording fake in place of the live
// answers. The live answers call the services that exist and report the
// others once in the log as not built yet. What it asks of the other game
// subsystems (battle, dungeon, menus, effects) goes through their contracts
// (contracts/).
#pragma once
#include <cstdint>

#include "platform/win32/types.h"

namespace scenario {

class Neighbours {
public:
    virtual ~Neighbours() = default;

    // Media.
    virtual bool MeshUpdatesPending();
    virtual void WaitMeshUpdates();
    virtual bool IsMoviePlaying();
    virtual void CloseMovie();
    virtual void StopMusic();
    virtual void ClearImageCache();
    virtual bool SoundDeviceExists();
    virtual bool IsSoundLoaded(const char* name);
    virtual int32_t MasterVolume();
    virtual void SetMasterVolume(int32_t volume);
    // Plays an interface sound ("se001" ...) at the sound volume.
    virtual void PlayInterfaceSound(const char* name);
    // Re-reads the mouse buttons, clears the movement and polls every device.
    virtual void RefreshInput();

    // Media: plays a sound of the sound folder once at a device volume (hundredths of a decibel).
    virtual void PlaySceneSound(const char* name, int32_t volume);

    // Shell.
    virtual void ReleaseAllProcesses();
    virtual void SetScenarioResetFlag();
    virtual bool TypedWordEntered(const char* word);
    virtual bool IsFullscreen();
    virtual bool IsWheelAvailable();
    virtual win::HWND MainWindow();
    virtual bool IsMainWindowActive();
    virtual bool IsPaused();
    // The active window of the program (null when none).
    virtual win::HWND ActiveWindow();
    // The cursor in client coordinates; false when it is not known.
    virtual bool CursorClientPosition(win::POINT* point);
    virtual void SetCursorShape(int shape);
    virtual void EnableDialogBox(bool on);
    // Asks the main window to end the program (message 1034).
    virtual void RequestQuit();

    // Window and menu toolkit: a framed window is active and not every one is modeless.
    virtual bool ModalFrameWindowOpen();
    virtual void CloseAllListMenus();
    virtual void DestroyAllFrameWindows();
};

// The neighbours in use (the live ones unless a test installed others).
Neighbours& neighbours();
// nullptr restores the live neighbours. The caller keeps ownership.
void set_neighbours(Neighbours* n);

}  // namespace scenario
