// The browser of the dialogs' pages on WPE WebKit: a web view with no window,
// whose pictures come back through the freedesktop backend as shared-memory
// buffers (so it needs no display and no GPU). The libraries are opened at
// run time, so a system without them starts all the same: the page is then
// told that no browser can run, and why.
#include "platform/dialogs/web_browser.h"

#ifdef ORVEN4_HAVE_WPE

#include <dlfcn.h>
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <strings.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/win32/debug.h"
#include "platform/win32/results.h"
#include "platform/win32/shell.h"
#include "platform/win32/window.h"

namespace win::dialogs_real {
namespace {

// The functions used, found in the opened libraries.
struct Api {
// One list drives both the declaration of the pointers in Api and their lookup in Load, so the two
// cannot drift apart. A name added here must be declared by an included header and be found at run
// time, or Load gives up and no browser is made.
#define ORVEN4_WPE_FUNCTIONS(X)                                   \
    X(wpe_loader_init)                                            \
    X(wpe_view_backend_dispatch_pointer_event)                    \
    X(wpe_view_backend_dispatch_axis_event)                       \
    X(webkit_web_view_backend_new)                                \
    X(webkit_web_view_get_type)                                   \
    X(webkit_web_context_new_ephemeral)                           \
    X(webkit_web_view_load_uri)                                   \
    X(webkit_web_view_is_loading)                                 \
    X(webkit_web_view_get_zoom_level)                             \
    X(webkit_web_view_set_zoom_level)                             \
    X(webkit_web_view_get_uri)                                    \
    X(g_object_new)                                               \
    X(g_object_unref)                                             \
    X(g_signal_connect_data)                                      \
    X(g_signal_handlers_disconnect_matched)                       \
    X(g_main_context_iteration)                                   \
    X(wpe_fdo_initialize_shm)                                     \
    X(wpe_view_backend_exportable_fdo_create)                     \
    X(wpe_view_backend_exportable_fdo_destroy)                    \
    X(wpe_view_backend_exportable_fdo_get_view_backend)           \
    X(wpe_view_backend_exportable_fdo_dispatch_frame_complete)    \
    X(wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer) \
    X(wpe_fdo_shm_exported_buffer_get_shm_buffer)                 \
    X(wl_shm_buffer_begin_access)                                 \
    X(wl_shm_buffer_end_access)                                   \
    X(wl_shm_buffer_get_data)                                     \
    X(wl_shm_buffer_get_stride)                                   \
    X(wl_shm_buffer_get_width)                                    \
    X(wl_shm_buffer_get_height)                                   \
    X(wl_shm_buffer_get_format)
// The type comes from the header's own declaration, so calls through the pointer are type-checked
// although the program itself calls none of these functions by linked symbol.
#define ORVEN4_WPE_MEMBER(name) decltype(&::name) name = nullptr;
    ORVEN4_WPE_FUNCTIONS(ORVEN4_WPE_MEMBER)
#undef ORVEN4_WPE_MEMBER
    bool ready = false;
    // Why loading failed; it has meaning only while ready is false.
    std::string why;
};

constexpr const char* kWebKitLibrary = "libWPEWebKit-1.1.so.0";
constexpr const char* kBackendLibrary = "libWPEBackend-fdo-1.0.so.1";

// Opens the libraries and starts the shared-memory backend once a run.
Api& Load() {
    // The result of the first attempt is kept for the life of the process. A failure is kept too:
    // later calls return the same reason without opening anything again.
    static Api api;
    static bool tried = false;
    if (tried) return api;
    tried = true;
    // RTLD_NOW makes unresolved symbols fail here, where the reason can be reported, instead of at
    // a later call. The handles are not closed, since the pointers in api lead into these
    // libraries.
    void* webkit = dlopen(kWebKitLibrary, RTLD_NOW | RTLD_GLOBAL);
    // The backend is tried only after WebKit has opened, so that the dlerror text below belongs to
    // the open that failed.
    void* backend = webkit ? dlopen(kBackendLibrary, RTLD_NOW | RTLD_GLOBAL) : nullptr;
    if (!webkit || !backend) {
        const char* error = dlerror();
        api.why = error ? error : "the browser libraries cannot be opened";
        return api;
    }
// WebKit is searched first, then the backend; dlsym on a handle also looks through that library's
// dependencies, which is how the GLib and Wayland names are reached. The return inside the macro
// leaves Load at the first missing name, with ready still false.
#define ORVEN4_WPE_FIND(name)                                                          \
    {                                                                                  \
        void* f = dlsym(webkit, #name);                                                \
        if (!f) f = dlsym(backend, #name);                                             \
        if (!f) {                                                                      \
            api.why = std::string("the browser library lacks ") + #name;               \
            return api;                                                                \
        }                                                                              \
        api.name = reinterpret_cast<decltype(api.name)>(f);                            \
    }
    ORVEN4_WPE_FUNCTIONS(ORVEN4_WPE_FIND)
#undef ORVEN4_WPE_FIND
    // No desktop accessibility bus is asked for: the page is drawn for the
    // dialog, not shown to the desktop.
    setenv("NO_AT_BRIDGE", "1", 0);
    // The loader has to be told which backend to use before the shared-memory start below and
    // before a view is made.
    if (!api.wpe_loader_init(kBackendLibrary)) {
        api.why = "the browser's view backend cannot be loaded";
        return api;
    }
    if (!api.wpe_fdo_initialize_shm()) {
        api.why = "the browser's shared-memory backend cannot start";
        return api;
    }
    // Set only after both libraries, all listed functions and both starts have succeeded;
    // native_web_browser makes no browser without it.
    api.ready = true;
    return api;
}

// Time stamps for input events. The steady clock does not jump when the system time is set; the
// cut to 32 bits wraps after about 49.7 days.
uint32_t Milliseconds() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// What the backend's callbacks reach; it lives as long as the backend does
// (freed with it), so a picture that comes while the browser goes finds it.
struct Link {
    // Set to null by the browser's destructor; ExportShm then still returns the buffer but copies
    // nothing.
    class WpeWebBrowser* owner = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
};

// Input goes straight to the view backend, while pictures and failures come back through static
// callbacks as the GLib main context runs, which Pump does. The caller therefore has to keep
// calling Pump for a page to load and for TakeFrame to find new pictures.
class WpeWebBrowser final : public IWebBrowser2 {
public:
    // Builds the exportable, then the backend around it, then the view that takes the backend. A
    // failure leaves view_ null, which made() reports and the other methods check before they use
    // the view.
    WpeWebBrowser(Api& api, int width, int height) : api_(api), width_(width), height_(height) {
        // Static, because the backend keeps using this table after the constructor has returned.
        // Only the shared-memory export has a handler.
        static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, &ExportShm, nullptr,
                                                                       nullptr};
        // The link is made first because its address is the callbacks' data; its exportable can be
        // filled in only once the create call returns.
        link_ = new Link{this, nullptr};
        link_->exportable = api_.wpe_view_backend_exportable_fdo_create(&client, link_, uint32_t(width),
                                                                        uint32_t(height));
        // With no exportable there is no backend to free the link later, so it is deleted here.
        if (!link_->exportable) {
            delete link_;
            link_ = nullptr;
            return;
        }
        // From here the link and the exportable belong to the backend, which gives them to
        // DestroyBackend when it is freed.
        WebKitWebViewBackend* backend = api_.webkit_web_view_backend_new(
            api_.wpe_view_backend_exportable_fdo_get_view_backend(link_->exportable), &DestroyBackend, link_);
        // An ephemeral context keeps nothing on disk: no cache, no cookies.
        context_ = api_.webkit_web_context_new_ephemeral();
        // The backend and the context are passed as construction properties, since a view cannot
        // be given them afterwards; the final null ends the property list.
        view_ = static_cast<WebKitWebView*>(
            api_.g_object_new(api_.webkit_web_view_get_type(), "backend", backend, "web-context", context_, nullptr));
        if (view_) {
            // Both signals carry this as their data, and the destructor finds them again by that
            // value.
            api_.g_signal_connect_data(view_, "web-process-terminated", G_CALLBACK(&ProcessEnded), this, nullptr,
                                       GConnectFlags(0));
            api_.g_signal_connect_data(view_, "load-failed", G_CALLBACK(&LoadFailed), this, nullptr,
                                       GConnectFlags(0));
        }
    }
    // The order matters: the link forgets its owner and the signals are cut before the view is
    // released, so that nothing set off by the release calls into a half-destroyed browser. The
    // context goes after the view that uses it, and the last Pump lets pending teardown work run.
    ~WpeWebBrowser() override {
        if (link_) link_->owner = nullptr;
        if (view_) {
            // Matches on the data pointer alone; the zero and null arguments are not compared.
            api_.g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
            api_.g_object_unref(view_);  // frees the backend, and the link with it
        }
        if (context_) api_.g_object_unref(context_);
        Pump();
    }
    bool made() const { return view_ != nullptr; }

    // Only starts the load and returns; the outcome shows later through get_Busy and Failure. An
    // earlier failure is cleared first, so that it is not taken for one of the new page.
    HRESULT Navigate2(const std::string& url) override {
        if (!view_) return E_FAIL;
        failure_.clear();
        // A page of the program's own is opened as the disk spells its path.
        std::string address = url;
        // The scheme is compared without regard to case, so "FILE:" is checked as well. Addresses
        // of other schemes skip the check and are loaded as given.
        if (strncasecmp(url.c_str(), "file:", 5) == 0 && !NativePageAddress(url, &address)) {
            failure_ = url + ": not a page of the program's own";
            return E_INVALIDARG;
        }
        log_printf("Web browser: loading %s", address.c_str());
        api_.webkit_web_view_load_uri(view_, address.c_str());
        return S_OK;
    }
    // A recorded failure ends the busy state even if the view is still loading, for example its
    // error page, so a caller that waits on this does not hang.
    HRESULT get_Busy(VARIANT_BOOL* busy) override {
        if (!busy) return E_POINTER;
        *busy = view_ && api_.webkit_web_view_is_loading(view_) && failure_.empty() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Zoom is in percent here and a factor in WebKit: 150 sets 1.5, and 1.5 reads back as 150,
    // rounded because the factor is a double. A non-null in means set, and out is then left
    // untouched; values outside 10 to 1000 are refused.
    HRESULT ExecWB(int command, int, const int* in, int* out) override {
        if (command != OLECMDID_OPTICAL_ZOOM) return E_NOTIMPL;
        if (!view_) return E_FAIL;
        if (!in) {
            if (!out) return E_POINTER;
            *out = int(std::lround(api_.webkit_web_view_get_zoom_level(view_) * 100.0));
            return S_OK;
        }
        if (*in < 10 || *in > 1000) return E_INVALIDARG;
        api_.webkit_web_view_set_zoom_level(view_, double(*in) / 100.0);
        return S_OK;
    }
    // Runs what is waiting in the default main context without blocking. The limit of 256 rounds
    // gives control back to the caller even when the page keeps producing work.
    void Pump() override {
        for (int i = 0; i < 256 && api_.g_main_context_iteration(nullptr, FALSE); ++i) {
        }
    }
    // Hands out each kept picture once. If several arrived since the last call, only the newest is
    // left, as Keep overwrites the same buffer; without a new one the outputs are not touched.
    bool TakeFrame(std::vector<uint32_t>* pixels, SIZE* size) override {
        if (!fresh_) return false;
        fresh_ = false;
        *pixels = frame_;
        *size = SIZE{frame_width_, frame_height_};
        return true;
    }
    // A move carries no button state of its own, so the last press or release is remembered and
    // sent as a modifier; this is what lets the page see a drag. Other messages are ignored.
    void Mouse(UINT message, int x, int y) override {
        if (!link_ || !view_) return;
        wpe_input_pointer_event e{};
        e.time = Milliseconds();
        e.x = x;
        e.y = y;
        if (message == WM_MOUSEMOVE) {
            e.type = wpe_input_pointer_event_type_motion;
            e.modifiers = button_down_ ? wpe_input_pointer_modifier_button1 : 0;
        } else if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
            button_down_ = message == WM_LBUTTONDOWN;
            e.type = wpe_input_pointer_event_type_button;
            e.button = 1;
            e.state = button_down_ ? 1 : 0;
            e.modifiers = button_down_ ? wpe_input_pointer_modifier_button1 : 0;
        } else {
            return;
        }
        api_.wpe_view_backend_dispatch_pointer_event(
            api_.wpe_view_backend_exportable_fdo_get_view_backend(link_->exportable), &e);
    }
    // One notch is 120, so a delta of 120 becomes -40 and -120 becomes 40. The multiplication
    // comes before the integer division, which keeps part notches: 30 gives -10.
    void Wheel(int x, int y, int delta) override {
        if (!link_ || !view_ || delta == 0) return;
        wpe_input_axis_event e{};
        e.type = wpe_input_axis_event_type_motion;
        e.time = Milliseconds();
        e.x = x;
        e.y = y;
        e.axis = 0;  // vertical
        // The browser scrolls down for positive values; a notch away from
        // the player scrolls up.
        e.value = -delta * 40 / 120;
        api_.wpe_view_backend_dispatch_axis_event(
            api_.wpe_view_backend_exportable_fdo_get_view_backend(link_->exportable), &e);
    }
    std::string LocationURL() override {
        const char* uri = view_ ? api_.webkit_web_view_get_uri(view_) : nullptr;
        return uri ? uri : "";
    }
    std::string Failure() override { return failure_; }

private:
    // Runs when the backend is freed. The exportable goes first, because its callbacks use the
    // link as their data.
    static void DestroyBackend(void* data) {
        Link* link = static_cast<Link*>(data);
        Load().wpe_view_backend_exportable_fdo_destroy(link->exportable);
        delete link;
    }
    // The buffer is given back and the frame marked complete whether or not the picture was
    // copied; otherwise the page would wait and draw no further pictures. Keep has to copy,
    // because the buffer is the page's again after the release.
    static void ExportShm(void* data, wpe_fdo_shm_exported_buffer* exported) {
        Link* link = static_cast<Link*>(data);
        Api& api = Load();
        wl_shm_buffer* buffer = api.wpe_fdo_shm_exported_buffer_get_shm_buffer(exported);
        if (buffer && link->owner) link->owner->Keep(buffer);
        api.wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(link->exportable, exported);
        api.wpe_view_backend_exportable_fdo_dispatch_frame_complete(link->exportable);
    }
    // The failure stays until the next Navigate2 and also makes get_Busy report false.
    static void ProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto* self = static_cast<WpeWebBrowser*>(data);
        self->failure_ = "the browser's page process ended";
        log_printf("Web browser: %s", self->failure_.c_str());
    }
    static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        auto* self = static_cast<WpeWebBrowser*>(data);
        self->failure_ = std::string(uri ? uri : "") + ": " + (error && error->message ? error->message : "failed");
        log_printf("Web browser: %s", self->failure_.c_str());
        return FALSE;  // the browser shows its own error page
    }

    // Copies a picture of the page (ARGB or XRGB, 32 bits a pixel).
    void Keep(wl_shm_buffer* buffer) {
        // Has to be paired with the end_access below, so a picture that is refused still runs
        // through to the end of the function instead of returning early.
        api_.wl_shm_buffer_begin_access(buffer);
        const int w = api_.wl_shm_buffer_get_width(buffer), h = api_.wl_shm_buffer_get_height(buffer);
        const int stride = api_.wl_shm_buffer_get_stride(buffer);
        const uint32_t format = api_.wl_shm_buffer_get_format(buffer);
        const auto* bytes = static_cast<const uint8_t*>(api_.wl_shm_buffer_get_data(buffer));
        const bool known = format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888;
        // Rows may be padded, so the stride can exceed four bytes a pixel but must not be less, or
        // the copy would read beyond a row.
        if (bytes && known && w > 0 && h > 0 && stride >= w * 4) {
            frame_.resize(size_t(w) * size_t(h));
            // Drops the padding: with w = 3 and a stride of 16, row 1 is read from byte 16 and
            // written at pixel 3.
            for (int y = 0; y < h; ++y) std::memcpy(&frame_[size_t(y) * size_t(w)], bytes + size_t(y) * size_t(stride), size_t(w) * 4);
            // The top byte of XRGB has no defined value, so it is set to opaque; ARGB keeps the
            // alpha it came with.
            if (format == WL_SHM_FORMAT_XRGB8888)
                for (uint32_t& p : frame_) p |= 0xFF000000u;
            frame_width_ = w;
            frame_height_ = h;
            fresh_ = true;
        }
        api_.wl_shm_buffer_end_access(buffer);
    }

    Api& api_;
    int width_, height_;
    // Owned by the backend once that is made; the destructor only clears its owner and does not
    // delete it.
    Link* link_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // The last picture kept, frame_width_ by frame_height_ pixels with no gaps between rows.
    std::vector<uint32_t> frame_;
    int frame_width_ = 0, frame_height_ = 0;
    bool fresh_ = false;
    bool button_down_ = false;
    std::string failure_;
};

}  // namespace
}  // namespace win::dialogs_real

namespace win::dialogs_detail {

// Returns null with the reason in why when no browser can run; why is not written on success.
std::unique_ptr<IWebBrowser2> native_web_browser(int width, int height, std::string* why) {
    dialogs_real::Api& api = dialogs_real::Load();
    if (!api.ready) {
        *why = api.why;
        return nullptr;
    }
    auto browser = std::make_unique<dialogs_real::WpeWebBrowser>(api, width, height);
    // The constructor cannot return an error, so its result is checked here; the unfinished
    // browser is destroyed on return.
    if (!browser->made()) {
        *why = "the browser's view cannot be made";
        return nullptr;
    }
    return browser;
}

}  // namespace win::dialogs_detail

#else  // no browser engine was found when the program was built

namespace win::dialogs_detail {

// Same signature and same way of failing as the real one, so callers need no build-time case of
// their own.
std::unique_ptr<IWebBrowser2> native_web_browser(int, int, std::string* why) {
    *why = "the program was built without a browser engine";
    return nullptr;
}

}  // namespace win::dialogs_detail

#endif
