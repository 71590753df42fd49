#include "platform/fake/install.h"

#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/dialogs/fake/fake_dialog_host.h"
#include "platform/dinput/fake/fake_input.h"
#include "platform/dshow/fake/fake_dshow.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/gdiplus/fake/fixed_raster.h"
#include "platform/gdiplus/text_raster.h"
#include "platform/win32/fake/fake_windows.h"
#include "platform/wininet/fake/scripted_http.h"
#include "platform/wininet/wininet.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/memory_registry.h"
#include "platform/win32/fake/recording_shell.h"
#include "platform/win32/fake/scripted_sysinfo.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/sysinfo.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace platform::fake {

// Calls add up: a family whose bit is absent keeps its current backend and state. Install(kClock)
// followed by Install(kFiles) leaves the fake clock running at the time it had reached, while a
// second Install(kClock) resets it.
void Install(unsigned families) {
    if (families & kClock) {
        Clock().Reset();
        win::backend::set_clock(&Clock());
        win::SetFixedStep(0);  // a test turns the fixed step on itself
    }
    if (families & kFiles) {
        Files().Clear();
        win::backend::set_files(&Files());
    }
    if (families & kWindow) {
        Windows().Reset();
        // The window layer keeps records of its own beside the fake's, so both must be emptied or
        // old windows would outlive the system they were made on.
        win::window_detail::ResetForTests();
        win::backend::set_windows(&Windows());
    }
    if (families & kSettings) {
        Registry().Clear();
        win::backend::set_registry(&Registry());
        SystemInfo().Reset();
        win::backend::set_system_info(&SystemInfo());
    }
    // Shell and clipboard have no bit of their own; they come with kWindow, as system information
    // comes with kSettings.
    if (families & kWindow) {
        ShellOpens().Reset();
        win::backend::set_shell(&ShellOpens());
        ClipboardTexts().Reset();
        win::backend::set_clipboard(&ClipboardTexts());
    }
    if (families & kD3D9) {
        D3D9().Reset();
        win::backend::set_d3d9(&D3D9());
    }
    if (families & kDInput) {
        // One object serves all three input interfaces, so a single reset covers them.
        Input().Reset();
        win::backend::set_dinput(&Input());
        win::backend::set_xinput(&Input());
        win::backend::set_input_system(&Input());
    }
    if (families & kGdiPlus) {
        TextRaster().Reset();
        win::backend::set_text_raster(&TextRaster());
    }
    if (families & kDSound) {
        DSound().Reset();
        win::backend::set_dsound(&DSound());
    }
    if (families & kDShow) {
        DShow().Reset();
        win::backend::set_dshow(&DShow());
    }
    if (families & kWinInet) {
        Http().Reset();
        win::backend::set_http(&Http());
        // These switches live outside the fake, so its Reset does not reach them; a test that
        // needs plain HTTP must allow it after Install.
        win::InternetAllowPlainHttp(false);
        win::InternetSetTransfersCancelled(false);
    }
    if (families & kDialogs) InstallFakeDialogHost();
}

void Uninstall() {
    // The windows, classes, timers and posted messages made over the fake
    // window system mean nothing to the real one: a stale foreground window
    // would be taken for a real one. (Windows made over the real backend stay.)
    if (&win::backend::windows() == static_cast<win::backend::WindowSystem*>(&Windows()))
        win::window_detail::ResetForTests();
    // The setters come after the window check above, which has to see the backend still in place:
    // once set_windows has run, it could no longer tell whether the fake was current. The fakes
    // keep their contents here until the next Install of their family.
    win::backend::set_clock(nullptr);
    win::SetFixedStep(0);
    win::backend::set_files(nullptr);
    win::backend::set_windows(nullptr);
    win::backend::set_registry(nullptr);
    win::backend::set_system_info(nullptr);
    win::backend::set_shell(nullptr);
    win::backend::set_clipboard(nullptr);
    win::backend::set_d3d9(nullptr);
    win::backend::set_dinput(nullptr);
    win::backend::set_xinput(nullptr);
    win::backend::set_input_system(nullptr);
    win::backend::set_dsound(nullptr);
    win::backend::set_dshow(nullptr);
    win::backend::set_text_raster(nullptr);
    win::backend::set_http(nullptr);
    win::InternetAllowPlainHttp(false);
    win::InternetSetTransfersCancelled(false);
    UninstallFakeDialogHost();
}

}  // namespace platform::fake
