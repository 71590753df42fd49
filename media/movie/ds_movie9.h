// Movie playback into the main window: one current movie at a time, built as
// a filter graph around a windowless video renderer, its picture fitted into
// the window keeping its proportions, its graph events delivered to the
// window as message 1115.
#pragma once
#include <functional>
#include <string>

#include "foundation/files/resource_path.h"
#include "platform/win32/windows.h"

// The window message the graph's events arrive with.
inline constexpr UINT kMovieEventMessage = 1115;

// Gets each graph event code; returning 0 stops the event handling.
using MovieEventCallback = std::function<int(LONG code)>;

class DSMovie9 {
public:
    HWND notifyWindow = nullptr;
    bool looping = false;
    bool playing = false;
    MovieEventCallback eventCallback;
    IGraphBuilder* graph = nullptr;
    IMediaControl* mediaControl = nullptr;
    IMediaSeeking* mediaSeeking = nullptr;
    IMediaEventEx* mediaEvents = nullptr;
    IVMRWindowlessControl9* windowlessControl = nullptr;
    IMFGetService* getService = nullptr;
    IMFVideoDisplayControl* displayControl = nullptr;
    IBasicVideo* basicVideo = nullptr;
    IBasicAudio* basicAudio = nullptr;
    IBaseFilter* sourceFilter = nullptr;
    ICaptureGraphBuilder2* captureGraph = nullptr;

    DSMovie9() = default;
    DSMovie9(const DSMovie9&) = delete;
    DSMovie9& operator=(const DSMovie9&) = delete;
    ~DSMovie9() { Stop(); }

    // The current movie: runs its graph (looping: again from the start at
    // the end). 0 without a movie; 1 without a graph control.
    static HRESULT Play(bool looping);
    // The current movie's volume in hundredths of a decibel. 0 without a
    // movie or without sound.
    static HRESULT SetVolume(LONG volume);

    HRESULT Open(const std::u16string& name, HWND window, const RECT* rect);
    HRESULT OpenEVR(const std::u16string& name, HWND window, const RECT* rect);
    HRESULT OpenVMR9(const std::u16string& name, HWND window, const RECT* rect);
    HRESULT NewGraph(REFCLSID renderer_class, LPCWSTR name, IBaseFilter** renderer);
    HRESULT RenderFile(IBaseFilter* renderer, const std::u16string& name);
    HRESULT FinishGraph(HWND window);
    void HandleEvents();
    void Repaint(HWND window, HDC dc);
    void Stop();

    // The source rectangle of a width x height picture and the part of the
    // destination (rect, else the window's client area) it fills with its
    // proportions kept. A negative height is taken from the aspect ratio.
    static void FitVideoRect(RECT* source, RECT* destination, HWND window, const RECT* rect, SIZE size,
                             SIZE aspect);
};

// What the movie player asks of the window mode: whether the main window is
// full screen, and a switch to mode 0 (windowed) or 1 (full screen) that
// answers whether the mode changed. Installed by the application.
struct MovieDisplayHooks {
    bool (*full_screen)() = nullptr;
    bool (*switch_mode)(int mode) = nullptr;
};
void SetMovieDisplayHooks(const MovieDisplayHooks& hooks);

// The renderer choice: the enhanced renderer when true, else the mixing renderer.
void SetMovieRenderer(bool useEvr);
// Opens `file` (a checked path) as the current movie in `window` (null: the
// foreground window), fitted into rect or the client area. E_FAIL when the
// movie cannot be made; otherwise the open's result.
HRESULT PlayMovie(const resource_path_t& file, HWND window, const RECT* rect);
// Stops and frees the current movie; puts back a display the movie switched.
void CloseMovie();
// A current movie exists and plays.
bool IsMoviePlaying();
// The current movie's event callback.
void SetMovieCallback(MovieEventCallback callback);
// Message 1115 for `window`: the movie registered for it handles its events.
void OnMovieNotify(HWND window);
// WM_PAINT while a movie plays.
void RepaintMovie(HWND window, HDC dc);
// The current movie, or null.
DSMovie9* CurrentMovie();
