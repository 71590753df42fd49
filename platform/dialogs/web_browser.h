// The web-browser control a dialog page hosts: a page loaded and laid out
// off screen at the control's size, its pictures handed to the page to draw
// in the control, and the player's pointer and wheel forwarded to it.
//
// Shaped after IWebBrowser2 where the engine asks the same (Navigate2,
// get_Busy, ExecWB with the optical zoom); the rest is ours: a host without
// a window of its own for the browser needs to be told when to serve the
// page's events (Pump), to be given the pointer (Mouse, Wheel) and to hand
// over its newest picture (TakeFrame).
//
// The real backend runs a browser engine in its own processes (where the
// system has one); without one CreateWebBrowser says why and returns null.
// Tests install a fake. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace win {

using VARIANT_BOOL = short;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1, VARIANT_FALSE = 0;
// ExecWB's command and option for the page zoom in percent.
inline constexpr int OLECMDID_OPTICAL_ZOOM = 63;
inline constexpr int OLECMDEXECOPT_DODEFAULT = 0;

class IWebBrowser2 {
public:
    virtual ~IWebBrowser2() = default;
    // Starts loading the address (UTF-8; escaped as an address is).
    virtual HRESULT Navigate2(const std::string& url) = 0;
    // VARIANT_TRUE while the page still loads.
    virtual HRESULT get_Busy(VARIANT_BOOL* busy) = 0;
    // OLECMDID_OPTICAL_ZOOM: with `in` null the zoom in percent is read into
    // *out (100 = the page's own size); otherwise it is set to *in (10 to
    // 1000). Other commands: E_NOTIMPL.
    virtual HRESULT ExecWB(int command, int option, const int* in, int* out) = 0;

    // ---- ours
    // Serves the page's pending events (loading, layout, pictures); returns
    // at once when none wait.
    virtual void Pump() = 0;
    // The newest picture of the page since the last call: 0xAARRGGBB, row by
    // row, `size` wide and high. False when none came since.
    virtual bool TakeFrame(std::vector<uint32_t>* pixels, SIZE* size) = 0;
    // The pointer at (x, y) of the page's picture: WM_MOUSEMOVE,
    // WM_LBUTTONDOWN or WM_LBUTTONUP.
    virtual void Mouse(UINT message, int x, int y) = 0;
    // The wheel turned by `delta` (WHEEL_DELTA 120 a notch, positive away
    // from the player) with the pointer at (x, y).
    virtual void Wheel(int x, int y, int delta) = 0;
    // The address shown now ("" before the first); a link followed changes it.
    virtual std::string LocationURL() = 0;
    // Why the page cannot be shown ("" while it can): its browser process
    // ended, or the address could not be loaded.
    virtual std::string Failure() = 0;
};

// A browser for a page of `width` x `height` pixels; null (with the reason,
// logged once per run) when no browser engine can run here.
std::unique_ptr<IWebBrowser2> CreateWebBrowser(int width, int height);

// Tests: the maker of browsers (null: back to the backend's own).
using WebBrowserFactory = std::function<std::unique_ptr<IWebBrowser2>(int width, int height)>;
void SetWebBrowserFactory(WebBrowserFactory factory);

namespace dialogs_detail {
// The backend's own browser; null with *why when it cannot run.
std::unique_ptr<IWebBrowser2> native_web_browser(int width, int height, std::string* why);
}  // namespace dialogs_detail

}  // namespace win
