/*
 * Plays one movie at a time through a DirectShow filter graph that draws into a window. PlayMovie
 * replaces the current movie and builds its graph, trying the enhanced renderer first if it is
 * selected and VMR9 if that fails; nothing runs until Play. Graph events reach the window as a
 * message, which OnMovieNotify passes to HandleEvents for the callback, looping and the end of the
 * movie. g_current_movie owns the movie, while g_by_window only borrows it: FinishGraph enters the
 * pointer as its last step and Stop removes it.
 */
#include "media/movie/ds_movie9.h"

#include <map>
#include <memory>

#include "foundation/system/encoding.h"
#include "foundation/system/log.h"
#include "foundation/system/report.h"
#include "media/d3d/d3d_application.h"
#include "media/log_failure.h"

namespace {

// The current movie is shared so that event handling keeps it alive while a
// callback closes it.
std::shared_ptr<DSMovie9> g_current_movie;
std::map<HWND, DSMovie9*> g_by_window;
bool g_use_evr = false;
// Stays set from one PlayMovie to the next, so a run of movies switches the display once and
// CloseMovie switches it back once.
bool g_display_switched = false;
MovieDisplayHooks g_display;

IDirect3DDevice9* MovieDevice() {
    D3DApplication* app = D3DApplication::Get();
    return app ? app->device : nullptr;
}

template <class T>
HRESULT Query(IUnknown* from, REFIID iid, T** out) {
    return from->QueryInterface(iid, reinterpret_cast<void**>(out));
}

}  // namespace

void SetMovieDisplayHooks(const MovieDisplayHooks& hooks) { g_display = hooks; }

void SetMovieRenderer(bool useEvr) { g_use_evr = useEvr; }

// The pointer is borrowed: a later PlayMovie or CloseMovie drops the reference behind it.
DSMovie9* CurrentMovie() { return g_current_movie.get(); }

HRESULT PlayMovie(const resource_path_t& file, HWND window, const RECT* rect) {
    g_current_movie.reset();
    g_current_movie = std::shared_ptr<DSMovie9>(new (std::nothrow) DSMovie9());
    if (!g_current_movie) return E_FAIL;

    // The renderer draws in a window, which a full-screen device of the
    // enhanced renderer or a second monitor does not allow.
    if (!g_display_switched && g_display.full_screen && g_display.full_screen() &&
        (g_use_evr || GetSystemMetrics(SM_CMONITORS) > 1)) {
        g_display_switched = true;
        // The two-second pause blocks the calling thread, and only when the hook reports that it
        // switched.
        if (g_display.switch_mode && g_display.switch_mode(0)) Sleep(2000);
    }

    // The new, empty movie object stays current after this return, as it does after a failed Open.
    // The display mode also stays switched until CloseMovie.
    if (file.empty()) return VFW_E_NOT_FOUND;  // the refused name is logged already
    std::u16string name = to_wide_string(CP_THREAD_ACP, file.c_str());
    return g_current_movie->Open(name, window, rect);
}

void CloseMovie() {
    if (g_current_movie) {
        // Emptying g_current_movie before Stop means that code run during the teardown already
        // finds no current movie. The object itself goes at the end of this block unless
        // OnMovieNotify still holds it.
        std::shared_ptr<DSMovie9> movie = std::move(g_current_movie);
        movie->Stop();
    }
    // Outside the test above, so the display is restored even when no movie object is left.
    if (g_display_switched) {
        g_display_switched = false;
        if (g_display.switch_mode && g_display.switch_mode(1)) Sleep(100);
    }
}

bool IsMoviePlaying() { return g_current_movie && g_current_movie->playing; }

// The callback is stored in the movie object, so it has to be set after PlayMovie and again for
// the next movie; with no current movie it is dropped.
void SetMovieCallback(MovieEventCallback callback) {
    if (g_current_movie) g_current_movie->eventCallback = std::move(callback);
}

void OnMovieNotify(HWND window) {
    auto it = g_by_window.find(window);
    if (it == g_by_window.end()) return;
    std::shared_ptr<DSMovie9> keep = g_current_movie;  // alive through a callback that closes it
    // The callback may end in Stop, which erases this map entry, so the iterator must not be used
    // after this call.
    it->second->HandleEvents();
}

void RepaintMovie(HWND window, HDC dc) {
    if (g_current_movie) g_current_movie->Repaint(window, dc);
}

// Acts on g_current_movie, not on the object it is called for. The returns for a missing movie (0)
// and a missing graph (1) are both success codes, so FAILED does not detect them.
HRESULT DSMovie9::Play(bool looping) {
    DSMovie9* m = g_current_movie.get();
    if (!m) return 0;
    m->looping = looping;
    if (!m->mediaControl) {
        m->playing = true;
        return 1;
    }
    HRESULT hr = m->mediaControl->Run();
    if (FAILED(hr)) {
        log_failure("DSMovie9::Play", hr);
        return hr;
    }
    m->playing = true;
    return hr;
}

// DirectShow counts volume in hundredths of a decibel, from -10000 (silence) to 0 (full). A movie
// opened without sound has no basicAudio and returns 0 here.
HRESULT DSMovie9::SetVolume(LONG volume) {
    DSMovie9* m = g_current_movie.get();
    if (!m || !m->basicAudio) return 0;
    HRESULT hr = m->basicAudio->put_Volume(volume);
    if (FAILED(hr)) log_failure("DSMovie9::SetVolume", hr);
    return hr;
}

HRESULT DSMovie9::Open(const std::u16string& name, HWND window, const RECT* rect) {
    SetMovieDeviceProvider(MovieDevice);
    if (!window) window = GetForegroundWindow();
    HRESULT hr = OpenEVR(name, window, rect);
    // Any failure of the first attempt leads here, including the plain refusal when the enhanced
    // renderer is not selected. The caller sees only the result of the last attempt.
    if (FAILED(hr)) hr = OpenVMR9(name, window, rect);
    return hr;
}

// A fresh graph (after tearing down the old one) with the renderer added under `name`.
HRESULT DSMovie9::NewGraph(REFCLSID renderer_class, LPCWSTR name, IBaseFilter** renderer) {
    // Clears what an earlier movie or a failed attempt left in the members before they are filled
    // again. Stop also resets looping, which is why Play sets it after opening.
    Stop();
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&graph));
    // The caller owns the reference returned in renderer and must release it on failure too, since
    // AddFilter can fail after the filter was created.
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(renderer_class, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(renderer));
    if (SUCCEEDED(hr)) hr = graph->AddFilter(*renderer, name);
    return hr;
}

HRESULT DSMovie9::OpenEVR(const std::u16string& name, HWND window, const RECT* rect) {
    if (!g_use_evr) return E_FAIL;
    if (D3DApplication* app = D3DApplication::Get(); app && app->device && !app->params.Windowed) {
        const system_info_t* info = get_system_info();
        // On these systems a full-screen device rules out the enhanced renderer; failing before a
        // graph is built sends Open straight to VMR9.
        if (info && (info->os_flags & OS_VISTA_OR_LATER)) return E_FAIL;
    }
    IBaseFilter* renderer = nullptr;
    HRESULT hr = NewGraph(CLSID_EnhancedVideoRenderer, u"EVR", &renderer);
    if (SUCCEEDED(hr)) hr = Query(renderer, IID_IMFGetService, &getService);
    if (SUCCEEDED(hr))
        hr = getService->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl,
                                    reinterpret_cast<void**>(&displayControl));
    if (SUCCEEDED(hr)) hr = displayControl->SetVideoWindow(window);
    if (SUCCEEDED(hr)) hr = RenderFile(renderer, name);
    SIZE size{}, aspect{};
    // The picture size is known only once the source is connected, so this has to follow
    // RenderFile.
    if (SUCCEEDED(hr)) hr = displayControl->GetNativeVideoSize(&size, &aspect);
    if (SUCCEEDED(hr)) {
        RECT source, destination;
        FitVideoRect(&source, &destination, window, rect, size, aspect);
        // This renderer takes the source area as fractions of the picture, not pixels: a 640x480
        // source of 0,0,640,480 becomes 0,0,1,1.
        MFVideoNormalizedRect normalised;
        const float w = float(source.right - source.left), h = float(source.bottom - source.top);
        if (w > 0 && h > 0) {
            normalised.left = float(source.left) / w;
            normalised.top = float(source.top) / h;
            normalised.right = float(source.right) / w;
            normalised.bottom = float(source.bottom) / h;
        }
        hr = displayControl->SetVideoPosition(&normalised, &destination);
    }
    if (SUCCEEDED(hr)) hr = FinishGraph(window);
    if (FAILED(hr)) Stop();
    SafeRelease(renderer);
    // An unregistered class only means that this system lacks the renderer, so it is not logged
    // and VMR9 gets its turn.
    if (FAILED(hr) && hr != REGDB_E_CLASSNOTREG) log_failure("DSMovie9::OpenEVR", hr);
    return hr;
}

HRESULT DSMovie9::OpenVMR9(const std::u16string& name, HWND window, const RECT* rect) {
    IBaseFilter* renderer = nullptr;
    HRESULT hr = NewGraph(CLSID_VideoMixingRenderer9, u"VMR9", &renderer);
    if (SUCCEEDED(hr)) {
        IVMRFilterConfig9* config = nullptr;
        if (SUCCEEDED(Query(renderer, IID_IVMRFilterConfig9, &config))) {
            // Windowless mode must be chosen before the pins are connected, and the windowless
            // control queried below is available only in that mode.
            hr = config->SetRenderingMode(VMR9Mode_Windowless);
            config->Release();
        }
    }
    if (SUCCEEDED(hr)) hr = Query(renderer, IID_IVMRWindowlessControl9, &windowlessControl);
    if (SUCCEEDED(hr)) hr = windowlessControl->SetVideoClippingWindow(window);
    if (SUCCEEDED(hr)) hr = RenderFile(renderer, name);
    LONG width = 0, height = 0, aspect_width = 0, aspect_height = 0;
    if (SUCCEEDED(hr)) hr = windowlessControl->GetNativeVideoSize(&width, &height, &aspect_width, &aspect_height);
    if (SUCCEEDED(hr)) {
        RECT source, destination;
        FitVideoRect(&source, &destination, window, rect, SIZE{width, height}, SIZE{aspect_width, aspect_height});
        hr = windowlessControl->SetVideoPosition(&source, &destination);
    }
    if (SUCCEEDED(hr)) hr = FinishGraph(window);
    if (FAILED(hr)) Stop();
    SafeRelease(renderer);
    if (FAILED(hr)) log_failure("DSMovie9::OpenVMR9", hr);
    return hr;
}

HRESULT DSMovie9::RenderFile(IBaseFilter* renderer, const std::u16string& name) {
    HRESULT hr = graph->AddSourceFilter(name.c_str(), name.c_str(), &sourceFilter);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                              reinterpret_cast<void**>(&captureGraph));
    if (SUCCEEDED(hr)) hr = captureGraph->SetFiltergraph(graph);
    // The first pass connects the source to the given video renderer; the audio pass below names
    // no renderer, so DirectShow uses its default one.
    if (SUCCEEDED(hr)) hr = captureGraph->RenderStream(nullptr, nullptr, sourceFilter, nullptr, renderer);
    if (SUCCEEDED(hr)) {
        // The audio step's result is the result: a file without sound does
        // not open. Without a sound device the movie still plays, silent.
        hr = captureGraph->RenderStream(nullptr, &MEDIATYPE_Audio, sourceFilter, nullptr, nullptr);
        if (hr == VFW_E_NO_AUDIO_HARDWARE) {
            log_printf("%s: %s; the movie plays without sound", "DSMovie9::RenderFile", ResultName(hr));
            hr = S_OK;
        }
    }
    return hr;
}

void DSMovie9::FitVideoRect(RECT* source, RECT* destination, HWND window, const RECT* rect, SIZE size, SIZE aspect) {
    LONG width = size.cx, height = size.cy;
    // A negative height is replaced by one worked out from the aspect ratio: width 640 at 4:3
    // gives 3 * 640 / 4 = 480.
    if (height < 0 && aspect.cx > 0) height = LONG(int64_t(aspect.cy) * width / aspect.cx);
    *source = RECT{0, 0, width, height};
    if (rect) *destination = *rect;
    else if (!GetClientRect(window, destination)) *destination = RECT{};
    const int64_t W = destination->right - destination->left, H = destination->bottom - destination->top;
    if (width <= 0 || height <= 0) return;  // no picture size: the whole destination
    // c is the height the picture needs at the full destination width; 64-bit products keep the
    // multiplications from overflowing.
    const int64_t c = int64_t(height) * W / width;
    if (H < c) {
        // Too wide a destination gets bars left and right: 640x480 in 1920x1080 has c = 1440, so
        // 1440 columns are shown, from 240 to 1680.
        const int64_t shown = int64_t(width) * H / height;
        destination->left += LONG((W - shown) / 2);
        destination->right = destination->left + LONG(shown);
    } else if (W < int64_t(width) * H / height) {
        // Too tall a destination gets bars above and below: 640x480 in 800x1000 has c = 600, so
        // the picture runs from 200 to 800.
        destination->top += LONG((H - c) / 2);
        destination->bottom = destination->top + LONG(c);
    }
}

HRESULT DSMovie9::FinishGraph(HWND window) {
    HRESULT hr = Query(graph, IID_IMediaControl, &mediaControl);
    if (SUCCEEDED(hr)) hr = Query(graph, IID_IMediaEventEx, &mediaEvents);
    if (SUCCEEDED(hr)) hr = Query(graph, IID_IMediaSeeking, &mediaSeeking);
    if (SUCCEEDED(hr)) hr = Query(graph, IID_IBasicVideo, &basicVideo);
    // The volume exists only when the movie has sound on a sound device.
    if (SUCCEEDED(hr) && FAILED(Query(graph, IID_IBasicAudio, &basicAudio))) basicAudio = nullptr;
    if (SUCCEEDED(hr)) hr = mediaEvents->SetNotifyWindow(OAHWND(window), LONG(kMovieEventMessage), 0);
    if (SUCCEEDED(hr)) {
        // Replaces an entry another movie may have for this window. Stop erases by movie pointer,
        // so the older movie's Stop leaves this entry alone.
        g_by_window[window] = this;
        notifyWindow = window;
    }
    return hr;
}

void DSMovie9::HandleEvents() {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // A zero timeout drains the waiting events without blocking. mediaEvents is tested again each
    // round because the callback may have closed the movie.
    while (mediaEvents && SUCCEEDED(mediaEvents->GetEvent(&code, &p1, &p2, 0))) {
        mediaEvents->FreeEventParams(code, p1, p2);
        // A callback result of 0 skips the looping and end handling below and leaves further
        // events queued for the next call.
        if (eventCallback && eventCallback(code) == 0) return;
        if (code != EC_COMPLETE || !mediaControl) continue;
        if (looping) {
            LONGLONG zero = 0;
            // The graph keeps running after EC_COMPLETE, so seeking to the start is enough to
            // loop; stopping and running again is the fallback.
            if (!mediaSeeking ||
                FAILED(mediaSeeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                                  AM_SEEKING_NoPositioning))) {
                mediaControl->Stop();
                mediaControl->Run();
            }
        } else {
            // Only halts the graph; its interfaces are kept, so Play can run it again.
            HRESULT hr = mediaControl->Stop();
            playing = false;
            if (FAILED(hr)) log_failure("DSMovie9::Stop", hr);
        }
    }
}

void DSMovie9::Repaint(HWND window, HDC dc) {
    HRESULT hr = E_FAIL;
    // notifyWindow is set only by a completed FinishGraph, so a movie that is not open is refused
    // here as well as a foreign window.
    if (window != notifyWindow || !notifyWindow) hr = E_INVALIDARG;
    else if (displayControl) hr = displayControl->RepaintVideo();
    else if (windowlessControl) hr = windowlessControl->RepaintVideo(window, dc);
    else hr = VFW_E_NOT_CONNECTED;
    if (FAILED(hr)) log_failure("DSMovie9::Repaint", hr);
}

// Also runs on partly built graphs, as both open paths call it on failure, so any member may still
// be null here.
void DSMovie9::Stop() {
    if (mediaControl) {
        HRESULT hr = mediaControl->Stop();
        playing = false;
        if (FAILED(hr)) log_failure("DSMovie9::Stop", hr);
    }
    playing = false;
    // Notifications are switched off before the event interface is released, so the graph stops
    // posting to the window.
    if (mediaEvents) mediaEvents->SetNotifyWindow(0, 0, 0);
    SafeRelease(mediaControl);
    SafeRelease(mediaSeeking);
    SafeRelease(mediaEvents);
    SafeRelease(sourceFilter);
    SafeRelease(captureGraph);
    SafeRelease(displayControl);
    SafeRelease(getService);
    SafeRelease(windowlessControl);
    SafeRelease(graph);
    SafeRelease(basicVideo);
    SafeRelease(basicAudio);
    for (auto it = g_by_window.begin(); it != g_by_window.end();) {
        if (it->second == this) it = g_by_window.erase(it);
        else ++it;
    }
    notifyWindow = nullptr;
    looping = false;
}
