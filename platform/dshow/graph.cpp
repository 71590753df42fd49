// The filter graph, its file source filter and the capture graph builder.
// The graph forwards control, seeking and volume to the media source and
// turns the source's signals into events posted to the notify window.
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/dshow/graph_objects.h"
#include "platform/dshow/texture_renderer.h"
#include "platform/win32/debug.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace win::dshow_detail {
namespace {

// Private id under which a source filter hands out itself.
constexpr GUID IID_SourceFilterSelf = {0x6F0B01F0, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0xF0}};

// Events queued for the graph's owner; shared with the source's signal sink,
// so a signal arriving while the graph goes away finds a live queue.
struct EventHub {
    std::mutex lock;
    std::deque<LONG> events;
    HWND window = nullptr;
    UINT message = 0;
    LONG_PTR instance = 0;

    // Queues the code before posting, so the window finds the event when the message arrives. The
    // target is copied under the lock and the post made after it is freed, so a GetEvent in
    // another thread is not held up by PostMessageA.
    void Signal(LONG code) {
        HWND to;
        UINT msg;
        LONG_PTR inst;
        {
            std::lock_guard<std::mutex> g(lock);
            events.push_back(code);
            to = window;
            msg = message;
            inst = instance;
        }
        // With no window set the event stays queued, and GetEvent can still fetch it.
        if (to) PostMessageA(to, msg, 0, LPARAM(inst));
    }
};

// Carries the opened media source through the COM interfaces, so the capture graph builder can get
// it back from the IUnknown it is handed.
class SourceFilter final : public ComObject<IBaseFilter> {
public:
    explicit SourceFilter(std::shared_ptr<backend::MovieSource> source) : source_(std::move(source)) {}
    HRESULT QueryInterface(REFIID riid, void** object) override {
        // Answers with the SourceFilter pointer itself, not an interface pointer, so the receiver
        // must cast the void pointer to SourceFilter and nothing else.
        if (object && riid == IID_SourceFilterSelf) {
            AddRef();
            *object = this;
            return S_OK;
        }
        return Answer(riid, object, {IID_IBaseFilter});
    }
    const std::shared_ptr<backend::MovieSource>& source() const { return source_; }

private:
    std::shared_ptr<backend::MovieSource> source_;
};

// Returns null for a null pointer or an object that does not know the private id. The result is
// borrowed and lives no longer than the caller's reference to u.
SourceFilter* AsSourceFilter(IUnknown* u) {
    void* p = nullptr;
    if (!u || FAILED(u->QueryInterface(IID_SourceFilterSelf, &p))) return nullptr;
    auto* f = static_cast<SourceFilter*>(p);
    f->Release();  // the caller holds its own reference
    return f;
}

// One object behind six interfaces, with one reference count for them all. lock_ guards the filter
// list, the current source and the state; the event queue has its own lock in the hub.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaSeeking,
                          public IMediaEventEx,
                          public IBasicVideo,
                          public IBasicAudio {
public:
    FilterGraph() : hub_(std::make_shared<EventHub>()) {}

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        // Each of the six bases brings its own IUnknown, so a direct cast would be ambiguous; the
        // one reached through IGraphBuilder is used in every answer.
        IUnknown* self = static_cast<IGraphBuilder*>(this);
        // The static_cast moves the pointer to the base whose method table fits the requested id;
        // handing out plain `this` would make callers use the wrong table.
        if (riid == IID_IGraphBuilder) return AnswerInterface(self, static_cast<IGraphBuilder*>(this), riid, object, {riid});
        if (riid == IID_IMediaControl) return AnswerInterface(self, static_cast<IMediaControl*>(this), riid, object, {riid});
        if (riid == IID_IMediaSeeking) return AnswerInterface(self, static_cast<IMediaSeeking*>(this), riid, object, {riid});
        if (riid == IID_IMediaEventEx) return AnswerInterface(self, static_cast<IMediaEventEx*>(this), riid, object, {riid});
        if (riid == IID_IBasicVideo) return AnswerInterface(self, static_cast<IBasicVideo*>(this), riid, object, {riid});
        // Volume exists only with an audio stream on a sound device.
        if (riid == IID_IBasicAudio && source() && source()->AudioRendered())
            return AnswerInterface(self, static_cast<IBasicAudio*>(this), riid, object, {riid});
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because refs_ is gone once the object is deleted.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IGraphBuilder
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR) override {
        if (!filter) return E_POINTER;
        std::lock_guard<std::mutex> g(lock_);
        // A filter is listed at most once, so the list holds exactly one reference for it and a
        // single RemoveFilter gives that back.
        for (IBaseFilter* f : filters_)
            if (f == filter) return VFW_E_WRONG_STATE;
        filter->AddRef();
        filters_.push_back(filter);
        return S_OK;
    }
    HRESULT RemoveFilter(IBaseFilter* filter) override {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = filters_.begin(); it != filters_.end(); ++it)
            if (*it == filter) {
                filters_.erase(it);
                filter->Release();
                return S_OK;
            }
        return VFW_E_NOT_FOUND;
    }
    // Opens the file, wires its signals to the hub and wraps it in a filter. The source becomes
    // the one that control, seeking and volume act on, replacing an earlier one. On failure *out
    // is null and the graph is unchanged.
    HRESULT AddSourceFilter(LPCWSTR file_name, LPCWSTR name, IBaseFilter** out) override {
        if (!file_name || !out) return E_POINTER;
        *out = nullptr;
        std::u16string wide;
        for (const WCHAR* p = file_name; *p; ++p) wide.push_back(*p);
        std::string path = text::Utf16ToCp932(wide);
        std::shared_ptr<backend::MovieSource> src;
        HRESULT hr = backend::dshow().OpenSource(path, &src);
        if (FAILED(hr)) return hr;
        if (!src) return E_FAIL;
        backend::NoteOpenedSource(src);
        // The sink holds the hub weakly, so a source that outlives the graph does not keep the
        // queue alive; a signal after that finds nothing and is dropped.
        std::weak_ptr<EventHub> hub = hub_;
        src->SetEventSink([hub](LONG code) {
            if (auto h = hub.lock()) h->Signal(code);
        });
        auto* filter = new SourceFilter(src);
        // The result needs no check: the filter is new, so it is neither null nor already listed.
        // AddFilter locks lock_ itself, which is why the lock below is taken only afterwards.
        AddFilter(filter, name);
        {
            std::lock_guard<std::mutex> g(lock_);
            source_ = src;
        }
        *out = filter;
        return S_OK;
    }

    // IMediaControl
    HRESULT Run() override { return Control(State_Running); }
    HRESULT Pause() override { return Control(State_Paused); }
    HRESULT Stop() override { return Control(State_Stopped); }
    // Reports the last state the source accepted. The timeout is ignored, as no transition is ever
    // pending here.
    HRESULT GetState(LONG, OAFilterState* state) override {
        if (!state) return E_POINTER;
        std::lock_guard<std::mutex> g(lock_);
        *state = state_;
        return S_OK;
    }

    // IMediaSeeking
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG*, DWORD) override {
        auto src = source();
        if (!src) return VFW_E_NOT_CONNECTED;
        if ((current_flags & 3) != AM_SEEKING_AbsolutePositioning) return S_OK;
        if (!current) return E_POINTER;
        if (*current < 0) return E_INVALIDARG;
        return src->SetPosition(*current);
    }
    HRESULT GetCurrentPosition(LONGLONG* current) override {
        if (!current) return E_POINTER;
        auto src = source();
        if (!src) return VFW_E_NOT_CONNECTED;
        *current = src->Position();
        return S_OK;
    }
    HRESULT GetDuration(LONGLONG* duration) override {
        if (!duration) return E_POINTER;
        auto src = source();
        if (!src) return VFW_E_NOT_CONNECTED;
        *duration = src->Format().duration;
        return S_OK;
    }

    // IMediaEventEx
    HRESULT GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG) override {
        if (!code || !p1 || !p2) return E_POINTER;
        std::lock_guard<std::mutex> g(hub_->lock);
        if (hub_->events.empty()) return E_ABORT;
        *code = hub_->events.front();
        hub_->events.pop_front();
        *p1 = *p2 = 0;
        return S_OK;
    }
    // Nothing to free, since GetEvent hands out zero for both parameters.
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    // A null window ends the posting but not the queueing. Events queued earlier are not posted
    // again to a new window.
    HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance) override {
        std::lock_guard<std::mutex> g(hub_->lock);
        hub_->window = reinterpret_cast<HWND>(window);
        hub_->message = UINT(message);
        hub_->instance = instance;
        return S_OK;
    }

    // IBasicVideo
    HRESULT GetVideoSize(LONG* width, LONG* height) override {
        if (!width || !height) return E_POINTER;
        auto src = source();
        if (!src) return VFW_E_NOT_CONNECTED;
        backend::MovieFormat f = src->Format();
        *width = LONG(f.width);
        *height = LONG(f.height);
        return S_OK;
    }

    // IBasicAudio
    HRESULT put_Volume(LONG volume) override {
        if (volume < -10000 || volume > 0) return E_INVALIDARG;
        auto src = source();
        if (!src || !src->AudioRendered()) return E_NOTIMPL;
        HRESULT hr = src->SetVolume(volume);
        if (SUCCEEDED(hr)) volume_ = volume;
        return hr;
    }
    HRESULT get_Volume(LONG* volume) override {
        if (!volume) return E_POINTER;
        *volume = volume_;
        return S_OK;
    }

    // Hands out a copy taken under the lock. Callers then use the source without holding lock_,
    // and it stays alive for them even if AddSourceFilter replaces it meanwhile.
    std::shared_ptr<backend::MovieSource> source() {
        std::lock_guard<std::mutex> g(lock_);
        return source_;
    }
    bool Holds(IBaseFilter* filter) {
        std::lock_guard<std::mutex> g(lock_);
        for (IBaseFilter* f : filters_)
            if (f == filter) return true;
        return false;
    }

private:
    // Private, so the graph goes away through Release alone. The source is stopped explicitly
    // because a filter or renderer may still hold it and it would otherwise play on. The list
    // needs no lock, as the last reference is gone.
    ~FilterGraph() {
        if (auto src = source()) src->Stop();
        for (IBaseFilter* f : filters_) f->Release();
    }

    // Calls the source without lock_ held and records the state only on success, so a refused Run
    // leaves GetState at the previous state.
    HRESULT Control(OAFilterState to) {
        auto src = source();
        if (!src) return VFW_E_NOT_CONNECTED;
        HRESULT hr = to == State_Running ? src->Run() : to == State_Paused ? src->Pause() : src->Stop();
        if (SUCCEEDED(hr)) {
            std::lock_guard<std::mutex> g(lock_);
            state_ = to;
        }
        return hr;
    }

    std::atomic<ULONG> refs_{1};
    std::mutex lock_;
    std::vector<IBaseFilter*> filters_;
    std::shared_ptr<backend::MovieSource> source_;
    std::shared_ptr<EventHub> hub_;
    OAFilterState state_ = State_Stopped;
    LONG volume_ = 0;
};

class CaptureGraphBuilder final : public ComObject<ICaptureGraphBuilder2> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return Answer(riid, object, {IID_ICaptureGraphBuilder2});
    }
    HRESULT SetFiltergraph(IGraphBuilder* graph) override {
        if (!graph) return E_POINTER;
        // A builder keeps its first graph for life; a second call is refused, even with the same
        // graph.
        if (graph_) return VFW_E_WRONG_STATE;
        graph->AddRef();
        // The downcast is unchecked, so the graph must be one made by NewFilterGraph. RenderStream
        // needs the concrete type for Holds.
        graph_ = static_cast<FilterGraph*>(graph);
        return S_OK;
    }
    // Sound goes to the source's own output and must come without a sink; pictures need a texture
    // renderer as sink. A null type counts as video. Source and sink must both be in this
    // builder's graph already.
    HRESULT RenderStream(const GUID*, const GUID* type, IUnknown* source, IBaseFilter*, IBaseFilter* sink) override {
        if (!graph_) return E_UNEXPECTED;
        SourceFilter* from = AsSourceFilter(source);
        if (!from || !graph_->Holds(from)) return E_INVALIDARG;
        const auto& src = from->source();
        if (type && *type == MEDIATYPE_Audio) {
            if (sink) return VFW_E_CANNOT_RENDER;  // only the default audio renderer exists
            // Once this succeeds the graph also answers for IBasicAudio, so volume control has to
            // be asked for after the audio is rendered.
            return src->RenderAudio();
        }
        if (type && !(*type == MEDIATYPE_Video)) return VFW_E_CANNOT_RENDER;
        if (!sink || !graph_->Holds(sink)) return VFW_E_CANNOT_RENDER;
        TextureRenderer* renderer = AsTextureRenderer(sink);
        if (!renderer) return VFW_E_CANNOT_RENDER;
        return renderer->Connect(src);
    }

private:
    ~CaptureGraphBuilder() override {
        if (graph_) static_cast<IGraphBuilder*>(graph_)->Release();
    }
    FilterGraph* graph_ = nullptr;
};

}  // namespace

// The cast picks one of the graph's several IUnknown bases; the builder has a single one and
// converts by itself. The graph's count starts at one, and that reference belongs to the caller.
IUnknown* NewFilterGraph() { return static_cast<IGraphBuilder*>(new FilterGraph()); }
IUnknown* NewCaptureGraphBuilder() { return new CaptureGraphBuilder(); }

}  // namespace win::dshow_detail
