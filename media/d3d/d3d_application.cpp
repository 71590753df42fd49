/*
 * Owns the Direct3D object and device, and lists the live device resources by kind to carry them
 * through device resets and teardown. Resources link and unlink themselves in constructor and
 * destructor. Reset runs a fixed sequence over them: callbacks with phase 0, unbinding, release
 * hooks, device reset, restore hooks, callbacks with phase 1. The lists are shared state under the
 * recursive ResourceLock. Create has to come before SetDevice, which makes the device that the
 * other calls work on, and Destroy empties the lists before it lets that device go.
 */
#include "media/d3d/d3d_application.h"
#include "media/log_failure.h"
#include "media/mesh/d3d_object.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "foundation/system/log.h"
#include "foundation/system/report.h"
#include "media/d3d/d3d_transforms.h"

namespace {

D3DApplication* g_app = nullptr;
// Indexed by the numeric value of D3DResourceKind, so a new kind needs a larger array.
std::list<D3DResource*> g_lists[4];
std::vector<std::pair<LostDeviceCallback, void*>> g_callbacks;
std::vector<D3DTeardownHook> g_teardown_before, g_teardown_after;

template <class F>
void ForEach(D3DResourceKind kind, F f) {
    // Copy first: a hook may create or destroy resources of the same kind.
    std::vector<D3DResource*> items(g_lists[int(kind)].begin(), g_lists[int(kind)].end());
    for (D3DResource* r : items) {
        auto& list = g_lists[int(kind)];
        // Only the pointer is compared, so an object destroyed by an earlier hook is skipped
        // without being touched. One created during the walk is not in the copy and is not
        // visited.
        if (std::find(list.begin(), list.end(), r) == list.end()) continue;
        if (!f(r)) break;
    }
}

}  // namespace

// Recursive because Reset and Destroy hold it while resource destructors take it again on the same
// thread. As a local static it is built on first use, whichever static initialiser asks first.
std::recursive_mutex& ResourceLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Made during static initialisation, so the lock exists before any thread does.
namespace {
[[maybe_unused]] std::recursive_mutex& g_resource_lock_at_start = ResourceLock();
}  // namespace

std::list<D3DResource*>& D3D_ResourceList(D3DResourceKind kind) { return g_lists[int(kind)]; }

D3DResource::D3DResource(D3DResourceKind kind) : kind_(kind) {
    std::lock_guard<std::recursive_mutex> g(ResourceLock());
    g_lists[int(kind)].push_back(this);
}

D3DResource::~D3DResource() {
    std::lock_guard<std::recursive_mutex> g(ResourceLock());
    g_lists[int(kind_)].remove(this);
}

void D3D_AddLostDeviceCallback(LostDeviceCallback function, void* user_data) {
    g_callbacks.emplace_back(function, user_data);
}

// Takes out one entry per call, so a pair that was added twice needs two removals.
int D3D_RemoveLostDeviceCallback(LostDeviceCallback function, void* user_data) {
    for (auto it = g_callbacks.begin(); it != g_callbacks.end(); ++it)
        if (it->first == function && it->second == user_data) {
            g_callbacks.erase(it);
            return 1;
        }
    return 0;
}

// Either hook may be null and is then not registered.
void D3D_AddTeardownHook(D3DTeardownHook before_resources, D3DTeardownHook after_resources) {
    if (before_resources) g_teardown_before.push_back(before_resources);
    if (after_resources) g_teardown_after.push_back(after_resources);
}

// ---- life

bool D3DApplication::Create() {
    // The previous instance goes first, which runs the teardown hooks and releases its device
    // before a new Direct3D object is made.
    Delete();
    auto* app = new D3DApplication();
    app->d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!app->d3d) {
        app->Destroy();
        delete app;
        return false;
    }
    // Published only once the Direct3D object exists, so a failed Create leaves Get returning
    // null.
    g_app = app;
    return true;
}

D3DApplication* D3DApplication::Get() { return g_app; }

IDirect3DDevice9* D3D_CurrentDevice() { return g_app ? g_app->device : nullptr; }

void D3D_LogResult(const char* op, HRESULT hr) { log_printf("%s: %s", op, ResultName(hr)); }
void D3D_LogResult(const char* op, HRESULT hr, const char* what) {
    log_printf("%s: %s \"%s\"", op, ResultName(hr), what ? what : "(NULL)");
}

void D3DApplication::Delete() {
    if (!g_app) return;
    D3DApplication* app = g_app;
    // Runs while g_app is still set, so hooks and destructors that ask for D3D_CurrentDevice still
    // get the device.
    app->Destroy();
    g_app = nullptr;
    delete app;
}

D3DApplication::~D3DApplication() = default;

void D3DApplication::Destroy() {
    // The models go first, before the resource lock is taken: releasing them
    // joins the mesh workers and takes the model lock, and a model's textures
    // take the resource lock under it. One order everywhere: model, then resource.
    for (D3DTeardownHook h : g_teardown_before) h();
    std::lock_guard<std::recursive_mutex> g(ResourceLock());
    for (D3DResourceKind kind :
         {D3DResourceKind::Effect, D3DResourceKind::Surface, D3DResourceKind::Plane, D3DResourceKind::Texture}) {
        auto& list = g_lists[int(kind)];
        // Each destroyed object unlinks itself, so this ends whatever the counts were.
        while (!list.empty()) list.front()->Release();
    }
    // These run with the lock held and the device still alive, so a hook can release the device
    // objects it owns.
    for (D3DTeardownHook h : g_teardown_after) h();
    if (device) device->Release();
    device = nullptr;
    if (d3d) d3d->Release();
    d3d = nullptr;
}

// ---- device set-up

HRESULT D3DApplication::ProbeCaps(UINT adapter_index, D3DDEVTYPE type) {
    HRESULT hr = d3d ? d3d->GetDeviceCaps(adapter_index, type, &caps) : E_FAIL;
    D3DDISPLAYMODE desktop;
    if (SUCCEEDED(hr)) hr = d3d->GetAdapterDisplayMode(adapter_index, &desktop);
    if (SUCCEEDED(hr)) {
        // This result only sets a bit, while a failure of the windowed check below fails the whole
        // probe. The adapter and type are stored only after both queries succeed.
        if (SUCCEEDED(d3d->CheckDeviceType(adapter_index, type, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE)))
            ModeSupport |= 1;
        hr = d3d->CheckDeviceType(adapter_index, type, desktop.Format, desktop.Format, TRUE);
        if (SUCCEEDED(hr)) ModeSupport |= 2;
        adapter = adapter_index;
        device_type = type;
    }
    if (FAILED(hr)) log_failure("", hr);
    return hr;
}

HRESULT D3DApplication::SetDevice(HWND focus, const D3DPRESENT_PARAMETERS* p, UINT adapter_index,
                                  D3DDEVTYPE type, DWORD behavior) {
    const char* op = "D3DApp::SetDevice";
    if (p) params = *p;
    // The member is cleared at once, so a failure before the new device exists leaves
    // D3D_CurrentDevice returning null, not a released pointer.
    if (device) device->Release();
    device = nullptr;
    // Has to precede the behaviour choice below, which reads the caps it fills in.
    HRESULT hr = ProbeCaps(adapter_index, type);
    if (FAILED(hr)) {
        log_failure(op, hr);
        return hr;
    }
    if (behavior == 0) behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    // Hardware vertex processing needs hardware transform and lighting and a vertex shader version
    // above 1.1. A device reporting exactly 1.1 falls back to software, one reporting 2.0 stays on
    // hardware.
    if ((behavior & D3DCREATE_HARDWARE_VERTEXPROCESSING) &&
        (!(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) || caps.VertexShaderVersion <= D3DVS_VERSION(1, 1))) {
        // Direct3D accepts only one vertex processing mode, so the hardware bit is cleared as the
        // software bit is set.
        behavior = (behavior & ~D3DCREATE_HARDWARE_VERTEXPROCESSING) | D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }
    const char* vp = (behavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING)   ? "Software vp"
                     : (behavior & D3DCREATE_HARDWARE_VERTEXPROCESSING) ? "Hardware vp"
                                                                         : "Unknown";
    // Both extra flags are added whatever the caller passed. Without FPU_PRESERVE, Direct3D 9 may
    // switch the calling thread to single precision and change the results of double arithmetic
    // elsewhere.
    hr = d3d->CreateDevice(adapter_index, type, focus, behavior | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE,
                           &params, &device);
    if (FAILED(hr)) {
        device = nullptr;
        log_failure(op, hr);
        return hr;
    }
    adapter = adapter_index;
    hr = d3d->GetAdapterIdentifier(adapter, 0, &identifier);
    if (FAILED(hr)) {
        log_failure(op, hr);
        return hr;
    }
    // Four 16-bit fields, highest first: 0x0009000F000B0001 prints as 9.15.11.0001.
    const LONGLONG v = identifier.DriverVersion.QuadPart;
    log_printf("Display Driver Name: %s", identifier.Description);
    log_printf("Driver File Name: %s", identifier.Driver);
    log_printf("Driver Version: %d.%02d.%02d.%04d", int((v >> 48) & 0xFFFF), int((v >> 32) & 0xFFFF),
               int((v >> 16) & 0xFFFF), int(v & 0xFFFF));
    if (identifier.WHQLLevel != 0) log_printf("WHQL Certified.");
    log_printf("Device Type: %s", type == D3DDEVTYPE_HAL ? "HAL" : type == D3DDEVTYPE_REF ? "REF"
                                  : type == D3DDEVTYPE_NULLREF ? "NULLREF" : "Unknown");
    log_printf("Behavior: %s", vp);
    log_printf("Pixel Shader: %d.%d", int(D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion)),
               int(D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion)));
    log_printf("Vertex Shader: %d.%d", int(D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion)),
               int(D3DSHADER_VERSION_MINOR(caps.VertexShaderVersion)));
    D3DDISPLAYMODE desktop;
    hr = d3d->GetAdapterDisplayMode(adapter, &desktop);
    if (FAILED(hr)) {
        log_failure(op, hr);
        return hr;
    }
    int bits = 0;
    D3D_FormatName(desktop.Format, &bits);
    if (desktop.RefreshRate)
        log_printf("Desktop: %dx%dx%d(%dHz)", int(desktop.Width), int(desktop.Height), bits, int(desktop.RefreshRate));
    else
        log_printf("Desktop: %dx%dx%d", int(desktop.Width), int(desktop.Height), bits);
    // Read after CreateDevice, which writes the real back buffer size into params when a windowed
    // caller left it 0.
    D3DVIEWPORT9 vp9{0, 0, params.BackBufferWidth, params.BackBufferHeight, 0.0f, 1.0f};
    D3D_SetViewport(&vp9);
    LogDisplayMode();
    return D3D_OK;
}

void D3DApplication::LogDisplayMode() {
    if (!device) return;
    D3DDISPLAYMODE mode;
    if (SUCCEEDED(device->GetDisplayMode(0, &mode))) {
        int bits = 0;
        D3D_FormatName(mode.Format, &bits);
        // Width and height are those of the back buffer, while bit depth and refresh rate come
        // from the display mode. Both format strings take the same four arguments.
        log_printf(params.Windowed ? "\r\nChanged windowed mode: %dx%dx%d:%dHz" : "\r\nChanged fullscreen mode: %dx%dx%d:%dHz",
                   int(params.BackBufferWidth), int(params.BackBufferHeight), bits, int(mode.RefreshRate));
    }
    IDirect3DSurface9* s = nullptr;
    D3DSURFACE_DESC d;
    // GetRenderTarget adds a reference. Without the Release below, the back buffer would stay
    // referenced and the next device reset would fail.
    if (SUCCEEDED(device->GetRenderTarget(0, &s)) && s) {
        if (SUCCEEDED(s->GetDesc(&d)))
            log_printf("Back Buffer:  %dx%d(%s)", int(d.Width), int(d.Height), D3D_FormatName(d.Format, nullptr));
        s->Release();
    }
    s = nullptr;
    // A depth surface is looked for only when the device was asked to make one itself.
    if (params.EnableAutoDepthStencil && SUCCEEDED(device->GetDepthStencilSurface(&s)) && s) {
        if (SUCCEEDED(s->GetDesc(&d)))
            log_printf("Depth Buffer: %dx%d(%s)", int(d.Width), int(d.Height), D3D_FormatName(d.Format, nullptr));
        s->Release();
    }
}

HRESULT D3DApplication::Present(const RECT* source, const RECT* dest, HWND override_window, const RGNDATA* dirty) {
    if (!d3d || !device) return E_FAIL;
    HRESULT hr = device->Present(source, dest, override_window, dirty);
    if (FAILED(hr)) log_failure("D3DApplication::Present", hr);
    return hr;
}

// Returns the first failure of the device reset or of a texture, plane or surface restore. The
// lock is held throughout, callbacks included.
HRESULT D3DApplication::Reset(const D3DPRESENT_PARAMETERS* p) {
    const char* op = "D3DApplication::Reset";
    std::lock_guard<std::recursive_mutex> g(ResourceLock());
    if (!device) return E_FAIL;
    HRESULT hr = device->TestCooperativeLevel();
    // Only a lost device stops here, before any callback has run. D3DERR_DEVICENOTRESET and D3D_OK
    // both go on, so a working device can be reset to change its mode.
    if (hr == D3DERR_DEVICELOST) {
        log_failure(op, hr);
        return hr;
    }
    // The copy lets a callback add or remove entries, and gives phase 1 to the same pairs that got
    // phase 0.
    auto callbacks = g_callbacks;
    for (auto& [f, user] : callbacks) f(0, 0, user);
    // The device keeps a reference to what is bound to it; a default-pool
    // texture or buffer left bound (the system menu's snapshot on stage 0,
    // for one) would outlive its release below and make the reset fail.
    for (DWORD stage = 0; stage < 16; ++stage) device->SetTexture(stage, nullptr);
    for (UINT stream = 0; stream < 16; ++stream) device->SetStreamSource(stream, nullptr, 0, 0);
    device->SetIndices(nullptr);
    for (D3DResourceKind kind :
         {D3DResourceKind::Effect, D3DResourceKind::Surface, D3DResourceKind::Plane, D3DResourceKind::Texture})
        ForEach(kind, [](D3DResource* r) {
            r->OnLostDevice();
            return true;
        });
    // Replaced only now, so the callbacks and release hooks above still see the old parameters. A
    // null p resets with the current ones.
    if (p) params = *p;
    hr = device->Reset(&params);
    bool ok = SUCCEEDED(hr);
    if (ok) {
        ForEach(D3DResourceKind::Effect, [](D3DResource* r) {
            r->OnResetDevice();
            return true;
        });
        // The reverse of the release order among these three kinds. A failed restore ends the
        // inner walk through the returned ok and the outer one through the break.
        for (D3DResourceKind kind : {D3DResourceKind::Texture, D3DResourceKind::Plane, D3DResourceKind::Surface}) {
            if (!ok) break;
            ForEach(kind, [&](D3DResource* r) {
                HRESULT rr = r->OnResetDevice();
                if (FAILED(rr)) {
                    hr = rr;
                    ok = false;
                }
                return ok;
            });
        }
    }
    if (ok) LogDisplayMode();
    else log_failure(op, hr);
    // Sent after a failed reset too, so a listener that prepared in phase 0 hears the outcome
    // either way.
    for (auto& [f, user] : callbacks) f(1, ok ? 1 : 0, user);
    return hr;
}

void D3DApplication::Report(DWORD flags) {
    if (flags & 1) ReportMemory();
    D3DObject_Report(flags);  // the mesh (0x10) and model (0x20, 0x40) tables
}

void D3DApplication::ReportMemory() {
    if (!device) return;
    log_printf("\r\n%-24s: %s", "AvailableTextureMem", format_byte_size(device->GetAvailableTextureMem()));
    // The masks overlap, so the lines are separate views of memory and do not add up to a total.
    const struct { const char* name; DWORD caps; } lines[] = {
        {"Video Memory", DDSCAPS_VIDEOMEMORY},
        {"Local Video Memory", DDSCAPS_LOCALVIDMEM},
        {"Non-Local Video Memory", DDSCAPS_NONLOCALVIDMEM},
        {"Texture Memory", DDSCAPS_TEXTURE},
    };
    for (const auto& l : lines) {
        DWORD total = 0, free = 0;
        D3D_QueryVideoMemory(l.caps, &total, &free);
        // The size text lives in one shared buffer: take a copy of the first.
        std::string total_text = format_byte_size(total);
        log_printf("%-24s: %s(free: %s)", l.name, total_text.c_str(), format_byte_size(free));
    }
}

HRESULT D3D_TestCooperativeLevel() {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return E_FAIL;
    return app->device->TestCooperativeLevel();
}

// The result is strictly greater than n: 0 gives 1, 5 gives 8 and 8 gives 16. From 0x80000000 up
// no larger power fits in 32 bits, so the loop stops at the top bit and the result is 0.
UINT D3D_NextPowerOfTwo(UINT n) {
    UINT p = 1;
    while (p <= n && p != 0x80000000u) p <<= 1;
    return p <= n ? 0 : p;
}

HRESULT D3D_QueryVideoMemory(DWORD caps, DWORD* total, DWORD* free) {
    DWORD t = 0, f = 0;
    HRESULT hr = DDGetAvailableVidMem(caps, &t, &f);
    if (FAILED(hr)) {
        t = f = 0;
        log_failure("", hr);
    }
    // Either output pointer may be null.
    if (total) *total = t;
    if (free) *free = f;
    return hr;
}
