/*
 * Creates the movie playback objects by class id and holds what they share: the selected media
 * backend, the list of open sources and the provider of the drawing device. Backends report
 * through a source's sinks, which the source's user installs. On the fixed step,
 * CatchUpMoviesWithClock walks the noted sources, so a source takes part only after
 * NoteOpenedSource.
 */
#include "platform/dshow/dshow.h"

#include <atomic>

#include "platform/dshow/graph_objects.h"
#include "platform/win32/backend_switch.h"
#include "platform/win32/time.h"

namespace win {

void RegisterDirectShowResultNames() {
    // The static's initialiser runs once, even with several threads arriving together, which makes
    // repeated calls cheap.
    static const bool once = [] {
        RegisterResultNames({{REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
                             {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
                             {VFW_E_NOT_CONNECTED, "VFW_E_NOT_CONNECTED"},
                             {VFW_E_NOT_FOUND, "VFW_E_NOT_FOUND"},
                             {VFW_E_CANNOT_RENDER, "VFW_E_CANNOT_RENDER"},
                             {VFW_E_WRONG_STATE, "VFW_E_WRONG_STATE"},
                             {VFW_E_NO_AUDIO_HARDWARE, "VFW_E_NO_AUDIO_HARDWARE"},
                             {VFW_E_UNSUPPORTED_STREAM, "VFW_E_UNSUPPORTED_STREAM"}});
        return true;
    }();
    (void)once;
}

namespace backend {
namespace {
BackendSwitch<DirectShowSystem, real_dshow> g_system;
}
DirectShowSystem& dshow() { return g_system.get(); }
void set_dshow(DirectShowSystem* system) { g_system.set(system); }

namespace {
std::mutex g_sources_lock;
// Weak, so being listed here does not keep a closed movie alive.
std::vector<std::weak_ptr<MovieSource>> g_sources;  // g_sources_lock
}  // namespace

void NoteOpenedSource(const std::shared_ptr<MovieSource>& source) {
    std::lock_guard<std::mutex> g(g_sources_lock);
    // Pruning at each opening keeps dead entries from piling up.
    std::erase_if(g_sources, [](const std::weak_ptr<MovieSource>& s) { return s.expired(); });
    g_sources.push_back(source);
}

void MovieSource::SetEventSink(std::function<void(LONG)> sink) {
    std::lock_guard<std::mutex> g(sink_lock_);
    event_sink_ = std::move(sink);
}
void MovieSource::SetFrameSink(std::function<void()> sink) {
    std::lock_guard<std::mutex> g(sink_lock_);
    frame_sink_ = std::move(sink);
}
void MovieSource::SignalEvent(LONG code) {
    // The sink is copied under the lock and called after it is released, so a sink may itself call
    // SetEventSink without deadlocking.
    std::function<void(LONG)> sink;
    {
        std::lock_guard<std::mutex> g(sink_lock_);
        sink = event_sink_;
    }
    if (sink) sink(code);
}
void MovieSource::SignalFrame() {
    std::function<void()> sink;
    {
        std::lock_guard<std::mutex> g(sink_lock_);
        sink = frame_sink_;
    }
    if (sink) sink();
}

double CounterSeconds() {
    // On the fixed step of a scripted run movies play on the game's clock.
    if (FixedStepRate()) return FixedStepSeconds();
    LARGE_INTEGER c{}, f{};
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    // A zero frequency yields 0.0 instead of a division by zero.
    return f.QuadPart ? double(c.QuadPart) / double(f.QuadPart) : 0.0;
}
}  // namespace backend

void CatchUpMoviesWithClock() {
    if (!FixedStepRate()) return;
    // Strong references keep each source alive through its call, and the list lock is free by
    // then, so catching up does not hold back a movie being opened.
    std::vector<std::shared_ptr<backend::MovieSource>> open;
    {
        std::lock_guard<std::mutex> g(backend::g_sources_lock);
        for (const auto& s : backend::g_sources)
            if (auto source = s.lock()) open.push_back(std::move(source));
    }
    for (const auto& source : open) source->CatchUpWithClock();
}

namespace {
std::atomic<MovieDeviceProvider> g_device_provider{nullptr};
}

void SetMovieDeviceProvider(MovieDeviceProvider provider) { g_device_provider.store(provider); }

namespace dshow_detail {
IDirect3DDevice9* CurrentMovieDevice() {
    MovieDeviceProvider p = g_device_provider.load();
    return p ? p() : nullptr;
}
}  // namespace dshow_detail

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
    RegisterDirectShowResultNames();
    // The output is cleared right after this check, so the later failures here leave the caller
    // with null, not a stale pointer.
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    IUnknown* made = nullptr;
    if (clsid == CLSID_FilterGraph) {
        made = dshow_detail::NewFilterGraph();
    } else if (clsid == CLSID_CaptureGraphBuilder2) {
        made = dshow_detail::NewCaptureGraphBuilder();
    } else if (clsid == CLSID_EnhancedVideoRenderer || clsid == CLSID_VideoMixingRenderer9) {
        // The backend can declare either renderer class absent; the flag below tells the shared
        // renderer which one was asked for.
        if (!backend::dshow().HasRendererClass(clsid)) return REGDB_E_CLASSNOTREG;
        made = dshow_detail::NewTextureRenderer(clsid == CLSID_EnhancedVideoRenderer);
    } else {
        return REGDB_E_CLASSNOTREG;
    }
    // QueryInterface takes the caller's reference and Release drops the creation one. If the
    // interface is unsupported, that Release frees the object.
    HRESULT hr = made->QueryInterface(riid, object);
    made->Release();
    return hr;
}

}  // namespace win
