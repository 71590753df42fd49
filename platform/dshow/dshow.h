// DirectShow shaped movie playback: a filter graph with a file source, a
// windowless video renderer (both renderer classes are one texture renderer
// that draws with the window's Direct3D device), graph control, seeking,
// events posted to a window and the audio volume. Engine code reaches it
// through windows.h; the media source behind the graph comes from a backend:
// real/ (FFmpeg) or fake/ (scripted sources for tests).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/results.h"
#include "platform/win32/types.h"
#include "platform/win32/unknown.h"

namespace win {

struct IDirect3DDevice9;

using REFCLSID = const GUID&;
using REFERENCE_TIME = LONGLONG;  // 100 ns units
using OAFilterState = LONG;
using OAHWND = LONG_PTR;
using LPCWSTR = const WCHAR*;

// ---- Result codes ---------------------------------------------------------

inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = HRESULT(0x80040209u);
inline constexpr HRESULT VFW_E_NOT_FOUND = HRESULT(0x80040216u);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = HRESULT(0x80040218u);
inline constexpr HRESULT VFW_E_WRONG_STATE = HRESULT(0x80040227u);
inline constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = HRESULT(0x80040256u);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = HRESULT(0x80040265u);

// Registers the names above for ResultName (idempotent).
void RegisterDirectShowResultNames();

// ---- Constants ------------------------------------------------------------

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

inline constexpr LONG EC_COMPLETE = 0x01, EC_USERABORT = 0x02, EC_ERRORABORT = 0x03;

inline constexpr OAFilterState State_Stopped = 0, State_Paused = 1, State_Running = 2;

inline constexpr DWORD AM_SEEKING_NoPositioning = 0, AM_SEEKING_AbsolutePositioning = 1;

inline constexpr DWORD VMR9Mode_Windowed = 1, VMR9Mode_Windowless = 2, VMR9Mode_Renderless = 4;
inline constexpr DWORD VMR9ARMode_None = 0, VMR9ARMode_LetterBox = 1;
inline constexpr DWORD MFVideoARMode_None = 0, MFVideoARMode_PreservePicture = 1;

// Class, interface, service and media-type ids: our own values, which the
// engine only hands back.
inline constexpr GUID CLSID_FilterGraph = {0x6F0B0001, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x01}};
inline constexpr GUID CLSID_CaptureGraphBuilder2 = {0x6F0B0002, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x02}};
inline constexpr GUID CLSID_EnhancedVideoRenderer = {0x6F0B0003, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x03}};
inline constexpr GUID CLSID_VideoMixingRenderer9 = {0x6F0B0004, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x04}};
inline constexpr GUID MEDIATYPE_Video = {0x6F0B0010, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x10}};
inline constexpr GUID MEDIATYPE_Audio = {0x6F0B0011, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x11}};
inline constexpr GUID MR_VIDEO_RENDER_SERVICE = {0x6F0B0020, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x20}};
inline constexpr GUID IID_IBaseFilter = {0x6F0B0101, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x41}};
inline constexpr GUID IID_IGraphBuilder = {0x6F0B0102, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x42}};
inline constexpr GUID IID_IMediaControl = {0x6F0B0103, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x43}};
inline constexpr GUID IID_IMediaSeeking = {0x6F0B0104, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x44}};
inline constexpr GUID IID_IMediaEventEx = {0x6F0B0105, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x45}};
inline constexpr GUID IID_IBasicVideo = {0x6F0B0106, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x46}};
inline constexpr GUID IID_IBasicAudio = {0x6F0B0107, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x47}};
inline constexpr GUID IID_ICaptureGraphBuilder2 = {0x6F0B0108, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x48}};
inline constexpr GUID IID_IVMRFilterConfig9 = {0x6F0B0109, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x49}};
inline constexpr GUID IID_IVMRWindowlessControl9 = {0x6F0B010A, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x4A}};
inline constexpr GUID IID_IMFGetService = {0x6F0B010B, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x4B}};
inline constexpr GUID IID_IMFVideoDisplayControl = {0x6F0B010C, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0x4C}};

struct MFVideoNormalizedRect {
    float left = 0, top = 0, right = 1, bottom = 1;
};

// ---- Interfaces -----------------------------------------------------------

class IBaseFilter : public IUnknown {
protected:
    virtual ~IBaseFilter() = default;
};

class IGraphBuilder : public IUnknown {
public:
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    // The source filter of a file: the path is CP932 text in UTF-16, read
    // through the file layer.
    virtual HRESULT AddSourceFilter(LPCWSTR file_name, LPCWSTR filter_name, IBaseFilter** out) = 0;

protected:
    virtual ~IGraphBuilder() = default;
};

class IMediaControl : public IUnknown {
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG timeout_ms, OAFilterState* state) = 0;

protected:
    virtual ~IMediaControl() = default;
};

class IMediaSeeking : public IUnknown {
public:
    virtual HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;

protected:
    virtual ~IMediaSeeking() = default;
};

class IMediaEventEx : public IUnknown {
public:
    // timeout 0: E_ABORT at once when no event waits.
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) = 0;
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
    // Each event posts `message` with (0, instance) to the window; null window: none.
    virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance) = 0;

protected:
    virtual ~IMediaEventEx() = default;
};

class IBasicVideo : public IUnknown {
public:
    virtual HRESULT GetVideoSize(LONG* width, LONG* height) = 0;

protected:
    virtual ~IBasicVideo() = default;
};

class IBasicAudio : public IUnknown {
public:
    virtual HRESULT put_Volume(LONG volume) = 0;  // hundredths of a decibel, -10000..0
    virtual HRESULT get_Volume(LONG* volume) = 0;

protected:
    virtual ~IBasicAudio() = default;
};

class ICaptureGraphBuilder2 : public IUnknown {
public:
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    // Renders the source's stream of `type` (null = the video) into `sink`
    // (null = the default renderer of that type).
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* compressor,
                                 IBaseFilter* sink) = 0;

protected:
    virtual ~ICaptureGraphBuilder2() = default;
};

class IVMRFilterConfig9 : public IUnknown {
public:
    virtual HRESULT SetRenderingMode(DWORD mode) = 0;

protected:
    virtual ~IVMRFilterConfig9() = default;
};

class IVMRWindowlessControl9 : public IUnknown {
public:
    virtual HRESULT SetVideoClippingWindow(HWND window) = 0;
    virtual HRESULT GetNativeVideoSize(LONG* width, LONG* height, LONG* aspect_width, LONG* aspect_height) = 0;
    virtual HRESULT SetVideoPosition(const RECT* source, const RECT* destination) = 0;
    virtual HRESULT SetAspectRatioMode(DWORD mode) = 0;
    virtual HRESULT RepaintVideo(HWND window, HDC dc) = 0;

protected:
    virtual ~IVMRWindowlessControl9() = default;
};

class IMFGetService : public IUnknown {
public:
    virtual HRESULT GetService(REFGUID service, REFIID riid, void** object) = 0;

protected:
    virtual ~IMFGetService() = default;
};

class IMFVideoDisplayControl : public IUnknown {
public:
    virtual HRESULT SetVideoWindow(HWND window) = 0;
    virtual HRESULT GetNativeVideoSize(SIZE* video, SIZE* aspect) = 0;
    virtual HRESULT SetVideoPosition(const MFVideoNormalizedRect* source, const RECT* destination) = 0;
    virtual HRESULT SetAspectRatioMode(DWORD mode) = 0;
    virtual HRESULT RepaintVideo() = 0;

protected:
    virtual ~IMFVideoDisplayControl() = default;
};

// The classes above by CLSID (in-process only; no aggregation).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

// The device the texture renderer draws with: asked at every repaint, so a
// reset or a new device needs no notice. Installed by the engine.
using MovieDeviceProvider = IDirect3DDevice9* (*)();
void SetMovieDeviceProvider(MovieDeviceProvider provider);

namespace backend {

// What a file source offers the graph.
struct MovieFormat {
    UINT width = 0, height = 0;            // the coded picture
    UINT aspect_width = 0, aspect_height = 0;  // the picture's display aspect ratio
    bool has_audio = false;
    REFERENCE_TIME duration = 0;
};

// One opened movie file. Every call is thread-safe; the destructor stops
// whatever threads the source runs.
class MovieSource {
public:
    virtual ~MovieSource() = default;
    virtual MovieFormat Format() = 0;
    // Connects the audio stream to a sound device: S_OK, VFW_E_CANNOT_RENDER
    // (no audio stream) or VFW_E_NO_AUDIO_HARDWARE (no sound device).
    virtual HRESULT RenderAudio() = 0;
    virtual bool AudioRendered() = 0;
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetPosition(REFERENCE_TIME position) = 0;
    virtual REFERENCE_TIME Position() = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    // The picture due now when it is newer than *serial: width x height BGRA
    // rows top down into *pixels, *serial updated. False: nothing new.
    virtual bool TakeFrame(std::vector<uint8_t>* pixels, uint64_t* serial) = 0;
    // On the fixed step (win::SetFixedStep): does what is due at the clock's
    // time before it returns, whatever the source's threads have done so far,
    // so that a movie's pictures and its end come at the same frames on any
    // machine. Nothing elsewhere (nor in a source with no threads of its own).
    virtual void CatchUpWithClock() {}
    // Where the graph's events (EC_COMPLETE, EC_ERRORABORT) go, and whom a
    // picture coming due tells; called from any thread, replaced by the next
    // call, never called once the sink is cleared.
    void SetEventSink(std::function<void(LONG code)> sink);
    void SetFrameSink(std::function<void()> sink);

protected:
    // For the backends: call the sinks (from any thread, outside their locks).
    void SignalEvent(LONG code);
    void SignalFrame();

private:
    std::mutex sink_lock_;
    std::function<void(LONG)> event_sink_;
    std::function<void()> frame_sink_;
};

// The performance counter in seconds (the clock of a movie without sound),
// on the fixed step the game's clock.
double CounterSeconds();

struct DirectShowSystem {
    virtual ~DirectShowSystem() = default;
    // Opens a file (CP932 path): VFW_E_NOT_FOUND when it does not exist,
    // E_FAIL (with a log line) when it is no movie that can be played.
    virtual HRESULT OpenSource(const std::string& path, std::shared_ptr<MovieSource>* out) = 0;
    // Whether a renderer class exists (REGDB_E_CLASSNOTREG otherwise).
    virtual bool HasRendererClass(REFCLSID clsid) { return true; }
};

DirectShowSystem& dshow();
void set_dshow(DirectShowSystem* system);  // nullptr restores the real backend
DirectShowSystem& real_dshow();

// Notes an opened source for CatchUpMoviesWithClock (the graph's part).
void NoteOpenedSource(const std::shared_ptr<MovieSource>& source);

}  // namespace backend

// On the fixed step: every open movie does what is due at the clock's time
// (MovieSource::CatchUpWithClock). Called by the frame step as each frame of
// a movie moves the clock.
void CatchUpMoviesWithClock();
}  // namespace win
