/*
 * Stands in for the graphics system in tests by logging calls and answering from settings the test
 * controls. FakeD3D9 holds the log, the failure rules, the cooperative-level script and the
 * pretended adapter; the Direct3D object and device made from it keep a plain pointer back and
 * send their calls to its Record. Record both logs a call and decides whether it should fail, so a
 * test sets its rules first, runs the program, then reads the calls. Capabilities are worked out
 * from a set of profile bits, and the format checks and device creation consult the same bits.
 */
#include "platform/d3d9/fake/fake_d3d9.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/core.h"

namespace platform::fake {

using namespace win;
using namespace win::d3d9core;

namespace {

// Supplies the points CoreDevice leaves to a backend: where traced calls go, whether the device is
// lost, and what fresh memory holds after a reset. Nothing here draws.
class FakeDevice final : public CoreDevice {
public:
    FakeDevice(FakeD3D9* owner, IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
               const D3DPRESENT_PARAMETERS& params, const D3DCAPS9& caps)
        : CoreDevice(d3d, adapter, type, focus, behavior, params, caps), owner_(owner) {
        // The tracer captures the owner and not this device, so it stays usable through `link_`
        // without touching the device object.
        tracing_ = true;
        link_->tracer = [owner](const char* name, const std::string& args) { return owner->Record(name, args); };
    }

protected:
    // Record's result is passed back, which is how a failure set with FailNext or FailAlways can
    // come out of a traced device call.
    HRESULT Trace(const char* name, const std::string& args, const void* data, size_t bytes) override {
        return owner_->Record(name, args, data, bytes);
    }
    // The one place here that steps the script: each poll takes the next scripted state, while
    // Present and Reset consult the state the last poll left.
    HRESULT DoTestCooperativeLevel() override { return owner_->NextCooperativeState(); }
    // Fails for a lost device only; in the D3DERR_DEVICENOTRESET state it still succeeds.
    HRESULT DoPresent(const RECT*, const RECT*, HWND) override {
        return owner_->cooperative_state() == D3DERR_DEVICELOST ? D3DERR_DEVICELOST : D3D_OK;
    }
    // A lost device refuses, but D3DERR_DEVICENOTRESET is let through, since that state is the one
    // Reset is meant to end.
    HRESULT DoReset(const D3DPRESENT_PARAMETERS& p) override {
        if (owner_->cooperative_state() == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
        // The defaults below are written into the very object CoreDevice passed, so the caller
        // sees the completed sizes. That object must not itself be const.
        auto& q = const_cast<D3DPRESENT_PARAMETERS&>(p);
        // With the settings of FakeD3D9::Reset, a windowed request with zero size and unknown
        // format becomes 1024 by 576 in D3DFMT_X8R8G8B8.
        if (q.Windowed) {
            if (!q.BackBufferWidth) q.BackBufferWidth = owner_->client_w();
            if (!q.BackBufferHeight) q.BackBufferHeight = owner_->client_h();
            if (q.BackBufferFormat == D3DFMT_UNKNOWN) q.BackBufferFormat = owner_->desktop().Format;
        }
        // Runs after the defaults, so for a window it catches a client area of zero size, and for
        // full screen it catches a field left unset.
        if (q.BackBufferWidth == 0 || q.BackBufferHeight == 0 || q.BackBufferFormat == D3DFMT_UNKNOWN)
            return D3DERR_INVALIDCALL;
        if (q.EnableAutoDepthStencil && !owner_->DepthFormatOk(q.AutoDepthStencilFormat))
            return D3DERR_INVALIDCALL;
        // Comes after the checks, so a refused Reset is neither reported to the owner nor turns on
        // the marker fill below.
        owner_->DeviceWasReset();
        was_reset_ = true;
        return D3D_OK;
    }
    // Before the first successful Reset the memory is left as it is. Afterwards new default-pool
    // levels get a recognisable pattern, so content the program did not write again shows up when
    // a test reads the surface.
    void FillNewDefaultResource(Level& level) override {
        if (!was_reset_) return;
        uint8_t* bytes = level.data();
        // A whole marker colour can be laid down only where a unit is one 4-byte pixel; compressed
        // blocks and other pixel sizes get a plain byte pattern instead.
        if (level.layout.bytes_per_unit == 4 && level.layout.block == 1) {
            for (size_t i = 0; i + 4 <= level.size(); i += 4) std::memcpy(bytes + i, &FakeD3D9::kMarkerColor, 4);
        } else {
            std::fill(bytes, bytes + level.size(), uint8_t(0xA5));
        }
    }

private:
    FakeD3D9* owner_;
    bool was_reset_ = false;
};

// Most methods log through Rec first and return a scripted failure before looking at their
// arguments, so an injected failure leaves the output parameters untouched. Adapter 0 is the only
// one that exists.
class FakeDirect3D final : public ComObject<IDirect3D9> {
public:
    explicit FakeDirect3D(FakeD3D9* owner) : owner_(owner) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        return Answer(riid, object, {IID_IUnknown, IID_IDirect3D9});
    }

    // A count has no room for an error, so Record's result is dropped; a FailNext entry for this
    // name is still used up by the call.
    UINT GetAdapterCount() override {
        owner_->Record("IDirect3D9::GetAdapterCount", "");
        return 1;
    }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) override {
        if (HRESULT hr = Rec("GetAdapterIdentifier", "%u, %u", adapter, flags); FAILED(hr)) return hr;
        if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
        *id = owner_->identifier();
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        Rec("GetAdapterModeCount", "%u, %u", adapter, unsigned(format));
        if (adapter != 0) return 0;
        UINT n = 0;
        // Adds 1 for each mode of the asked format. The default list gives 6 for D3DFMT_X8R8G8B8
        // and 1 for D3DFMT_R5G6B5.
        for (auto& m : owner_->modes()) n += m.Format == format;
        return n;
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
        if (HRESULT hr = Rec("EnumAdapterModes", "%u, %u, %u", adapter, unsigned(format), mode); FAILED(hr))
            return hr;
        if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
        UINT n = 0;
        // `n` advances only on modes of the right format, because && stops before n++ on the
        // others. With the default list, mode 0 of D3DFMT_R5G6B5 is thus the seventh entry, 1024
        // by 768.
        for (auto& m : owner_->modes())
            if (m.Format == format && n++ == mode) {
                *out = m;
                return D3D_OK;
            }
        return D3DERR_INVALIDCALL;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (HRESULT hr = Rec("GetAdapterDisplayMode", "%u", adapter); FAILED(hr)) return hr;
        if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
        *mode = owner_->desktop();
        return D3D_OK;
    }
    // The back buffer format is logged but does not affect the answer; the adapter format, the
    // windowed flag and the profile decide.
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, D3DFORMAT bb, BOOL windowed) override {
        if (HRESULT hr = Rec("CheckDeviceType", "%u, %u, %u, %u, %d", adapter, unsigned(type), unsigned(adapter_format),
                             unsigned(bb), windowed);
            FAILED(hr))
            return hr;
        if (adapter != 0) return D3DERR_INVALIDCALL;
        unsigned p = owner_->caps_profile();
        if (windowed) {
            // A window shares the desktop, so its adapter format has to be the desktop's current
            // one.
            if ((p & kCapsNoWindowed) || adapter_format != owner_->desktop().Format) return D3DERR_NOTAVAILABLE;
        } else {
            if ((p & kCapsNoFullscreen32) && adapter_format == D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
        }
        if (adapter_format != D3DFMT_X8R8G8B8 && adapter_format != D3DFMT_R5G6B5 && adapter_format != D3DFMT_X1R5G5B5)
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                              D3DRESOURCETYPE rtype, D3DFORMAT format) override {
        // Usage is logged in hex and the rest in decimal, and a rule on the full text must match
        // that exactly. A D24S8 depth surface on a 32-bit HAL display reads "0, 1, 22, 0x2, 1,
        // 75".
        if (HRESULT hr = Rec("CheckDeviceFormat", "%u, %u, %u, 0x%X, %u, %u", adapter, unsigned(type),
                             unsigned(adapter_format), usage, unsigned(rtype), unsigned(format));
            FAILED(hr))
            return hr;
        if (adapter != 0) return D3DERR_INVALIDCALL;
        // Asked first, so a format the test has marked as failing is refused whatever the usage.
        if (owner_->format_failed(format)) return D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_DEPTHSTENCIL) return owner_->DepthFormatOk(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
        Layout lay;
        // The 4 by 4 size is just a probe, large enough for one compressed block; what counts is
        // whether a layout exists, and `lay` is thrown away. Depth formats are refused here
        // because they need the depth-stencil usage.
        return FormatLayout(format, 4, 4, &lay) && !IsDepthFormat(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE ms, DWORD* quality) override {
        if (HRESULT hr = Rec("CheckDeviceMultiSampleType", "%u, %u, %u, %d, %u", adapter, unsigned(type),
                             unsigned(format), windowed, unsigned(ms));
            FAILED(hr))
            return hr;
        if (adapter != 0) return D3DERR_INVALIDCALL;
        // Written before the sample type is judged, so a caller sees 1 even when the type is then
        // refused. One level means quality 0 is the valid choice.
        if (quality) *quality = 1;
        if (ms == D3DMULTISAMPLE_NONE) return D3D_OK;
        if (owner_->caps_profile() & kCapsNoMultisample) return D3DERR_NOTAVAILABLE;
        if (owner_->format_failed(format)) return D3DERR_NOTAVAILABLE;
        return ms == D3DMULTISAMPLE_2_SAMPLES || ms == D3DMULTISAMPLE_4_SAMPLES ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, D3DFORMAT rt,
                                   D3DFORMAT depth) override {
        if (HRESULT hr = Rec("CheckDepthStencilMatch", "%u, %u, %u, %u, %u", adapter, unsigned(type),
                             unsigned(adapter_format), unsigned(rt), unsigned(depth));
            FAILED(hr))
            return hr;
        if (adapter != 0) return D3DERR_INVALIDCALL;
        return owner_->DepthFormatOk(depth) && !owner_->format_failed(depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        if (HRESULT hr = Rec("GetDeviceCaps", "%u, %u", adapter, unsigned(type)); FAILED(hr)) return hr;
        if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
        owner_->GetCaps(caps);
        // GetCaps always fills in the HAL type, so the type the caller asked about has to be put
        // in afterwards.
        caps->DeviceType = type;
        return D3D_OK;
    }
    HMONITOR GetAdapterMonitor(UINT adapter) override {
        Rec("GetAdapterMonitor", "%u", adapter);
        // Merely a non-null handle that says the adapter exists; it refers to no monitor.
        return adapter == 0 ? reinterpret_cast<HMONITOR>(uintptr_t(1)) : nullptr;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** device) override {
        // The focus window is logged as a pointer, which changes from run to run, so failure rules
        // for this call are best set on the bare name.
        if (HRESULT hr = Rec("CreateDevice", "%u, %u, %p, 0x%X", adapter, unsigned(type), static_cast<void*>(focus),
                             behavior);
            FAILED(hr))
            return hr;
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != 0 || !params) return D3DERR_INVALIDCALL;
        // Keeps the three vertex processing bits and demands exactly one. Hardware and software
        // together give 0x40 | 0x20 = 0x60, which equals none of the three and is refused, as is
        // 0.
        DWORD vp = behavior & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                               D3DCREATE_MIXED_VERTEXPROCESSING);
        if (vp != D3DCREATE_HARDWARE_VERTEXPROCESSING && vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
            vp != D3DCREATE_MIXED_VERTEXPROCESSING)
            return D3DERR_INVALIDCALL;
        D3DCAPS9 caps;
        owner_->GetCaps(&caps);
        caps.DeviceType = type;
        // Without hardware transform in the profile, hardware and mixed processing both fail, and
        // a program has to fall back to software.
        if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
            return D3DERR_INVALIDCALL;
        // Defaults are filled into a copy that is written back only on success, so a refused
        // request leaves the caller's parameters as they were for another try.
        D3DPRESENT_PARAMETERS p = *params;
        if (p.Windowed) {
            if (!p.BackBufferWidth) p.BackBufferWidth = owner_->client_w();
            if (!p.BackBufferHeight) p.BackBufferHeight = owner_->client_h();
            if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = owner_->desktop().Format;
        }
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferFormat == D3DFMT_UNKNOWN)
            return D3DERR_INVALIDCALL;
        if (p.EnableAutoDepthStencil && !owner_->DepthFormatOk(p.AutoDepthStencilFormat))
            return D3DERR_INVALIDCALL;
        if (p.BackBufferCount == 0) p.BackBufferCount = 1;
        auto* d = new FakeDevice(owner_, this, adapter, type, focus, behavior, p, caps);
        // A separate step after construction: while CoreDevice's constructor runs, virtual calls
        // cannot reach FakeDevice's overrides. It must come before the device is handed out.
        d->CreateImplicitSurfaces();
        *params = p;
        *device = d;
        return D3D_OK;
    }

private:
    // Formats the arguments as text and adds the interface prefix, so callers pass the bare method
    // name. The attribute counts from 3 and 4 because the hidden `this` is argument 1. Text beyond
    // 255 characters is cut off.
    ORVEN4_D3D_PRINTF(3, 4) HRESULT Rec(const char* name, const char* fmt, ...) {
        char args[256];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(args, sizeof args, fmt, ap);
        va_end(ap);
        return owner_->Record((std::string("IDirect3D9::") + name).c_str(), args);
    }

    FakeD3D9* owner_;
};

}  // namespace

// Shares Reset's defaults, so a new fake and one reset between tests start out alike.
FakeD3D9::FakeD3D9() { Reset(); }

// Brings back the starting settings and drops the log, rules and script. Objects already made are
// not touched: a device that has been through a Reset of its own keeps filling new resources with
// the marker.
void FakeD3D9::Reset() {
    std::lock_guard<std::mutex> g(lock_);
    calls_.clear();
    fail_next_.clear();
    fail_always_.clear();
    coop_script_.clear();
    coop_state_ = D3D_OK;
    profile_ = 0;
    max_lights_ = 8;
    desktop_ = D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8};
    modes_ = {{640, 480, 60, D3DFMT_X8R8G8B8},  {800, 600, 60, D3DFMT_X8R8G8B8},
              {1024, 576, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8},
              {1280, 720, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8},
              {1024, 768, 60, D3DFMT_R5G6B5}};
    identifier_ = D3DADAPTER_IDENTIFIER9{};
    std::snprintf(identifier_.Description, sizeof identifier_.Description, "%s", "Fake Display Adapter");
    std::snprintf(identifier_.Driver, sizeof identifier_.Driver, "%s", "fakedisplay.dll");
    std::snprintf(identifier_.DeviceName, sizeof identifier_.DeviceName, "%s", "\\\\.\\DISPLAY1");
    // Packs four 16-bit fields, high to low, giving version 6.14.10.9999. The casts to LONGLONG
    // are needed because shifts by 32 and 48 do not fit in an int.
    identifier_.DriverVersion.QuadPart = (LONGLONG(6) << 48) | (LONGLONG(14) << 32) | (LONGLONG(10) << 16) | 9999;
    identifier_.WHQLLevel = 1;
    bad_formats_.clear();
    client_w_ = 1024;
    client_h_ = 576;
    fail_create_ = false;
    // Sizes are in bytes: 256u << 20 is 268435456 in total, and the free amount below is 200u <<
    // 20, or 209715200.
    vid_total_ = 256u << 20;
    vid_free_ = 200u << 20;
    vid_fail_ = false;
    resets_ = 0;
}

IDirect3D9* FakeD3D9::Create(UINT) {
    // The logged argument is fixed, whatever version is passed, and Record's result is not used: a
    // rule on this name does not make creation fail, `fail_create_` does.
    Record("Direct3DCreate9", "32");
    if (fail_create_) return nullptr;
    return new FakeDirect3D(this);
}

void FakeD3D9::SetVideoMemory(DWORD total, DWORD free, bool fail) {
    vid_total_ = total;
    vid_free_ = free;
    vid_fail_ = fail;
}

// Either output may be null. On failure both are set to 0, and a scripted error code takes
// precedence over the general E_FAIL.
HRESULT FakeD3D9::AvailableVidMem(DWORD caps, DWORD* total, DWORD* free) {
    char args[32];
    std::snprintf(args, sizeof args, "0x%X", caps);
    HRESULT hr = Record("DDGetAvailableVidMem", args);
    if (FAILED(hr) || vid_fail_) {
        if (total) *total = 0;
        if (free) *free = 0;
        return FAILED(hr) ? hr : E_FAIL;
    }
    if (total) *total = vid_total_;
    if (free) *free = vid_free_;
    return D3D_OK;
}

// Strings longer than the identifier's fields are cut to fit and stay terminated.
void FakeD3D9::SetAdapterStrings(const std::string& description, const std::string& driver, LONGLONG version,
                                 DWORD whql) {
    std::snprintf(identifier_.Description, sizeof identifier_.Description, "%s", description.c_str());
    std::snprintf(identifier_.Driver, sizeof identifier_.Driver, "%s", driver.c_str());
    identifier_.DriverVersion.QuadPart = version;
    identifier_.WHQLLevel = whql;
}

// Queues failures that are used up one per matching call, in the order added. `name` is either the
// bare call name or the full text with arguments, as in "IDirect3D9::GetAdapterDisplayMode(0)".
// Repeated calls add to the queue rather than replace it.
void FakeD3D9::FailNext(const std::string& name, HRESULT hr, int times) {
    std::lock_guard<std::mutex> g(lock_);
    for (int i = 0; i < times; ++i) fail_next_[name].push_back(hr);
}

// S_OK removes the standing rule; failures still queued by FailNext stay in force.
void FakeD3D9::FailAlways(const std::string& name, HRESULT hr) {
    std::lock_guard<std::mutex> g(lock_);
    if (hr == S_OK) fail_always_.erase(name);
    else fail_always_[name] = hr;
}

void FakeD3D9::ScriptCooperativeLevel(std::vector<HRESULT> states) {
    std::lock_guard<std::mutex> g(lock_);
    for (HRESULT h : states) coop_script_.push_back(h);
}

// Takes one scripted state per call, and the last one sticks once the script runs out. A script of
// lost, not reset, OK gives those three on three polls and OK from then on.
HRESULT FakeD3D9::NextCooperativeState() {
    std::lock_guard<std::mutex> g(lock_);
    if (!coop_script_.empty()) {
        coop_state_ = coop_script_.front();
        coop_script_.pop_front();
    }
    return coop_state_;
}

// Logs the call before looking for a rule, so calls that are made to fail appear in the log too.
// With no matching rule the answer is D3D_OK.
HRESULT FakeD3D9::Record(const char* name, const std::string& args, const void* data, size_t bytes) {
    std::lock_guard<std::mutex> g(lock_);
    D3DCall c{name, args, {}};
    // Copies the bytes, since the caller may reuse or free its buffer after the call.
    if (data && bytes) c.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    calls_.push_back(std::move(c));
    std::string full = std::string(name) + "(" + args + ")";
    // The full text is tried before the bare name, and for each key the queue before the standing
    // rule. A standing rule on exact arguments therefore wins over a queued failure on the name.
    // The name is read from the log entry because `c` has been moved from.
    for (const std::string* key : {&full, &calls_.back().name}) {
        auto it = fail_next_.find(*key);
        // A used-up queue stays in the map, so emptiness must be checked before front(). A queued
        // S_OK is returned as well, letting one call through ahead of a standing failure.
        if (it != fail_next_.end() && !it->second.empty()) {
            HRESULT hr = it->second.front();
            it->second.pop_front();
            return hr;
        }
        auto at = fail_always_.find(*key);
        if (at != fail_always_.end()) return at->second;
    }
    return D3D_OK;
}

// Returns a copy made under the lock, so a test can walk it while other calls are still being
// logged.
std::vector<D3DCall> FakeD3D9::calls() const {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
}

std::vector<std::string> FakeD3D9::call_names() const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::string> out;
    for (auto& c : calls_) out.push_back(c.name);
    return out;
}

// Drops the log alone; failure rules and the script carry on, which lets a test skip over its
// set-up calls.
void FakeD3D9::ClearCalls() {
    std::lock_guard<std::mutex> g(lock_);
    calls_.clear();
}

// Copies the surface's memory without logging a lock. The cast requires a surface made by this
// layer's core. Rows are `pitch` bytes apart, so with 4-byte pixels, pixel (3, 2) starts at 2 *
// pitch + 12.
std::vector<uint8_t> FakeD3D9::SurfaceBytes(IDirect3DSurface9* s, UINT* pitch) {
    if (!s) return {};
    Level& l = static_cast<Surface*>(s)->level();
    if (pitch) *pitch = l.layout.pitch;
    const uint8_t* bytes = l.data();
    return {bytes, bytes + l.size()};
}

// D3DFMT_D16 survives whatever the profile, so a program always has one depth format to fall back
// on. The others drop out as soon as one of the bits listed for them is set.
bool FakeD3D9::DepthFormatOk(D3DFORMAT f) const {
    unsigned p = profile_;
    switch (f) {
        case D3DFMT_D16: return true;
        case D3DFMT_D24X8: return !(p & kCapsNoDepth24);
        case D3DFMT_D24S8: return !(p & (kCapsNoDepth24 | kCapsNoStencil));
        case D3DFMT_D24X4S4: return !(p & (kCapsNoDepth24 | kCapsNoStencil | kCapsOnlyGLDepth));
        case D3DFMT_D15S1: return !(p & (kCapsNoStencil | kCapsOnlyGLDepth));
        default: return false;
    }
}

// Starts from a capable card and lets the profile bits take features away or add limits. Related
// fields test the same bit, so a profile stays consistent from one field to the next.
void FakeD3D9::GetCaps(D3DCAPS9* c) const {
    unsigned p = profile_;
    *c = D3DCAPS9{};
    c->DeviceType = D3DDEVTYPE_HAL;
    c->Caps2 = D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANAUTOGENMIPMAP;
    c->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c->CursorCaps = (p & kCapsNoColorCursor) ? 0 : D3DCURSORCAPS_COLOR;
    c->DevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_DRAWPRIMITIVES2EX |
                 ((p & kCapsNoHardwareTnL) ? 0 : D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    c->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                           D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND |
                           ((p & kCapsNoTssArgTemp) ? 0 : D3DPMISCCAPS_TSSARGTEMP) |
                           ((p & kCapsNoPerStageConstant) ? 0 : D3DPMISCCAPS_PERSTAGECONSTANT);
    c->RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                    D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_DEPTHBIAS | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS |
                    D3DPRASTERCAPS_MIPMAPLODBIAS | ((p & kCapsNoScissor) ? 0 : D3DPRASTERCAPS_SCISSORTEST) |
                    ((p & kCapsNoAnisotropy) ? 0 : D3DPRASTERCAPS_ANISOTROPY);
    c->ZCmpCaps = c->AlphaCmpCaps = 0xFF;
    c->SrcBlendCaps = c->DestBlendCaps = 0x1FFF;
    c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP |
                     D3DPTEXTURECAPS_PROJECTED | ((p & kCapsNoMipMaps) ? 0 : D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP) |
                     ((p & kCapsPow2) ? D3DPTEXTURECAPS_POW2 : 0) | ((p & kCapsSquareOnly) ? D3DPTEXTURECAPS_SQUAREONLY : 0);
    // Drops the mip and anisotropic filters under the same bits that remove them from TextureCaps
    // and RasterCaps above.
    DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                    D3DPTFILTERCAPS_MAGFLINEAR |
                    ((p & kCapsNoMipMaps) ? 0 : D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR) |
                    ((p & kCapsNoAnisotropy) ? 0 : D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC);
    c->TextureFilterCaps = c->CubeTextureFilterCaps = filters;
    c->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                            D3DPTADDRESSCAPS_BORDER;
    c->MaxTextureWidth = c->MaxTextureHeight = 8192;
    c->MaxTextureRepeat = 8192;
    c->MaxTextureAspectRatio = 8192;
    // The bit for no anisotropy wins when both are set; otherwise the limit is 4 or the full 16.
    c->MaxAnisotropy = (p & kCapsNoAnisotropy) ? 1 : (p & kCapsAnisotropy4) ? 4 : 16;
    c->MaxVertexW = 1e10f;
    c->StencilCaps = (p & kCapsNoStencil) ? 0 : 0xFF;
    c->FVFCaps = 8;
    c->TextureOpCaps = 0x03FFFFFF;
    // Two stages win over four if both bits are set, and the texture count below follows the
    // result.
    c->MaxTextureBlendStages = (p & kCapsTwoStages) ? 2 : (p & kCapsFourStages) ? 4 : 8;
    c->MaxSimultaneousTextures = c->MaxTextureBlendStages;
    c->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                              D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    c->MaxActiveLights = max_lights_;
    c->MaxUserClipPlanes = 6;
    c->MaxPointSize = 64.0f;
    c->MaxPrimitiveCount = 0xFFFFF;
    c->MaxVertexIndex = 0xFFFFFF;
    c->MaxStreams = 8;
    c->MaxStreamStride = 255;
    c->VertexShaderVersion = (p & kCapsVertexShader11) ? D3DVS_VERSION(1, 1) : D3DVS_VERSION(2, 0);
    c->MaxVertexShaderConst = 256;
    c->PixelShaderVersion = (p & kCapsNoPixelShader2) ? D3DPS_VERSION(1, 1) : D3DPS_VERSION(2, 0);
    c->PixelShader1xMaxValue = 8.0f;
    c->NumSimultaneousRTs = 1;
    c->NumberOfAdaptersInGroup = 1;
}

// Made on first use and kept to the end of the process, so the plain owner pointers in devices and
// Direct3D objects stay valid. Being shared, its settings carry over between tests until Reset is
// called.
FakeD3D9& D3D9() {
    static FakeD3D9 instance;
    return instance;
}

}  // namespace platform::fake
