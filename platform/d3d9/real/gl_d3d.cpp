// The real Direct3D object: adapter, modes, format checks and caps read from
// SDL and the OpenGL context; devices are GLDevice.
#include <SDL2/SDL.h>
#include "platform/d3d9/real/gl_calls.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d9/real/display_modes.h"
#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/window_link.h"

namespace win::d3d9gl {
namespace {

// Answers Direct3D 9's questions about the display adapter from SDL's display 0 and the shared GL
// context, and creates devices. The backend object hands out a Direct3D object only if the context
// can be had; that object reports modes, formats and caps, and its device creation checks the
// request against the same format and sample tables. Display depths are reduced to two formats
// here, 15 and 16 bits to R5G6B5 and the rest to X8R8G8B8, so mode lists and desktop checks
// compare like with like. Device creation must run on the context's own thread.
D3DFORMAT FormatOfBits(int bits) { return bits == 16 || bits == 15 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8; }

// There is one adapter, number 0. Any other number is refused: with D3DERR_INVALIDCALL, or with a
// count of 0 or a null monitor where no HRESULT is returned.
class GLDirect3D final : public ComObject<IDirect3D9> {
public:
    // A program that ends before it made a device (its launcher was
    // cancelled) must not leave the compiler warm-up running into the exit,
    // where the driver's compiler is torn down under it.
    ~GLDirect3D() override { EndCompilerWarmUp(true); }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        return Answer(riid, object, {IID_IUnknown, IID_IDirect3D9});
    }

    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        GLContext* c = AcquireContext();
        if (adapter != 0 || !id || !c) return D3DERR_INVALIDCALL;
        *id = D3DADAPTER_IDENTIFIER9{};
        std::snprintf(id->Description, sizeof id->Description, "%s", c->renderer.c_str());
        std::snprintf(id->Driver, sizeof id->Driver, "%s", c->vendor.c_str());
        std::snprintf(id->DeviceName, sizeof id->DeviceName, "%s", "\\\\.\\DISPLAY1");
        // The driver version: the last dotted number in the GL version text.
        unsigned parts[4] = {0, 0, 0, 0};
        // Keeps the last digit that starts the text or follows a space. With "4.5 (Core Profile)
        // Mesa 20.1.2" best moves from the 4 to the 20, which gives the parts 20, 1, 2 and 0;
        // without such a digit all four stay 0.
        const char* v = c->version.c_str();
        const char* best = nullptr;
        for (const char* p = v; *p; ++p)
            if ((p == v || p[-1] == ' ') && *p >= '0' && *p <= '9') best = p;
        if (best) std::sscanf(best, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
        id->DriverVersion.QuadPart = (LONGLONG(parts[0] & 0xFFFF) << 48) | (LONGLONG(parts[1] & 0xFFFF) << 32) |
                                     (LONGLONG(parts[2] & 0xFFFF) << 16) | LONGLONG(parts[3] & 0xFFFF);
        id->WHQLLevel = 0;
        return D3D_OK;
    }

    // Builds the list afresh at each call. A mode SDL cannot describe is skipped, and a negative
    // count from SDL simply leaves the display's own list empty.
    std::vector<D3DDISPLAYMODE> Modes() {
        std::vector<D3DDISPLAYMODE> display;
        int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
            display.push_back(
                D3DDISPLAYMODE{UINT(m.w), UINT(m.h), UINT(m.refresh_rate), FormatOfBits(SDL_BITSPERPIXEL(m.format))});
        }
        D3DDISPLAYMODE desktop{};
        if (FAILED(GetAdapterDisplayMode(0, &desktop))) return AdapterModes(display, D3DDISPLAYMODE{});
        return AdapterModes(display, desktop);
    }

    // Counts over the same list and with the same format test as EnumAdapterModes, so the indices
    // 0 to count - 1 are the valid ones there. Change the two together.
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        if (adapter != 0 || !AcquireContext()) return 0;
        UINT n = 0;
        for (auto& m : Modes()) n += m.Format == format;
        return n;
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
        if (adapter != 0 || !out || !AcquireContext()) return D3DERR_INVALIDCALL;
        // n counts only modes of the wanted format, as && skips the increment for the others. For
        // X8R8G8B8, R5G6B5, X8R8G8B8 and a request for X8R8G8B8 mode 1, the first raises n to 1,
        // the second leaves it, and the third is returned.
        UINT n = 0;
        for (auto& m : Modes())
            if (m.Format == format && n++ == mode) {
                *out = m;
                return D3D_OK;
            }
        return D3DERR_INVALIDCALL;
    }

    // Reports the desktop's mode, which SDL keeps apart from a mode set for a full-screen window.
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (adapter != 0 || !mode || !AcquireContext()) return D3DERR_INVALIDCALL;
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(0, &m) != 0) return D3DERR_NOTAVAILABLE;
        *mode = D3DDISPLAYMODE{UINT(m.w), UINT(m.h), UINT(m.refresh_rate), FormatOfBits(SDL_BITSPERPIXEL(m.format))};
        return D3D_OK;
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, D3DFORMAT bb, BOOL windowed) override {
        if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        if (adapter_format != D3DFMT_X8R8G8B8 && adapter_format != D3DFMT_R5G6B5) return D3DERR_NOTAVAILABLE;
        // A window shares the desktop's format, so on a 32-bit desktop a windowed request with
        // R5G6B5 as the adapter format is turned down. A full-screen request skips this test.
        if (windowed) {
            D3DDISPLAYMODE d;
            if (FAILED(GetAdapterDisplayMode(0, &d)) || d.Format != adapter_format) return D3DERR_NOTAVAILABLE;
        }
        if (bb != D3DFMT_UNKNOWN && bb != D3DFMT_X8R8G8B8 && bb != D3DFMT_A8R8G8B8 && bb != D3DFMT_R5G6B5)
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE rtype,
                              D3DFORMAT format) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        // Depth formats have a table of their own, so this use is settled before the colour table
        // is asked.
        if (usage & D3DUSAGE_DEPTHSTENCIL) return GLDepthFormatFor(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
        GLFormat f;
        if (!GLFormatFor(format, &f)) return D3DERR_NOTAVAILABLE;
        if ((usage & D3DUSAGE_RENDERTARGET) && !f.renderable) return D3DERR_NOTAVAILABLE;
        if (rtype == D3DRTYPE_VERTEXBUFFER || rtype == D3DRTYPE_INDEXBUFFER) return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    // The sample counts the driver renders the format with.
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT format, BOOL, D3DMULTISAMPLE_TYPE ms,
                                       DWORD* quality) override {
        if (adapter != 0 || DWORD(ms) > 16) return D3DERR_INVALIDCALL;
        if (quality) *quality = 1;
        // Plain rendering is answered before the context is needed; only real sample counts have
        // to be asked of the driver.
        if (ms == D3DMULTISAMPLE_NONE) return D3D_OK;
        if (!AcquireContext()) return D3DERR_NOTAVAILABLE;
        if (GLSamplesFor(format, ms) == 0) {
            if (quality) *quality = 0;
            return D3DERR_NOTAVAILABLE;
        }
        return D3D_OK;
    }

    // The answer rests on the depth format alone; the adapter and target formats are not looked
    // at.
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT depth) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        return GLDepthFormatFor(depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    // The caps are gathered in a zeroed local and copied out at the end, so a capability not named
    // here reads as absent and a failed call leaves the caller's structure alone. CreateDevice
    // passes the same answer to the device it makes: a change here alters both what programs ask
    // beforehand and what the device holds.
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        GLContext* c = AcquireContext();
        if (adapter != 0 || !caps || !c) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        D3DCAPS9 k{};
        k.DeviceType = D3DDEVTYPE_HAL;
        k.Caps2 = D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_FULLSCREENGAMMA;
        k.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
        k.CursorCaps = D3DCURSORCAPS_COLOR;
        k.DevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        k.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                              D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_TSSARGTEMP |
                              D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_PERSTAGECONSTANT |
                              D3DPMISCCAPS_FOGANDSPECULARALPHA | D3DPMISCCAPS_SEPARATEALPHABLEND;
        // Anisotropy is offered only if the driver goes above 1, here and in the filter caps
        // below; the two must agree.
        k.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                       D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_ZFOG | D3DPRASTERCAPS_MIPMAPLODBIAS |
                       D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_DEPTHBIAS | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS |
                       (c->max_anisotropy > 1 ? D3DPRASTERCAPS_ANISOTROPY : 0);
        k.ZCmpCaps = k.AlphaCmpCaps = 0xFF;
        k.SrcBlendCaps = k.DestBlendCaps = 0x1FFF;
        k.ShadeCaps = 0x000FFFFF;
        k.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP |
                        D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP | D3DPTEXTURECAPS_PROJECTED;
        DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                        D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                        (c->max_anisotropy > 1 ? D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC : 0);
        k.TextureFilterCaps = k.CubeTextureFilterCaps = k.StretchRectFilterCaps = filters;
        k.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                               D3DPTADDRESSCAPS_BORDER;
        // The driver's limit with a floor of 2048: 16384 goes through unchanged.
        k.MaxTextureWidth = k.MaxTextureHeight = DWORD(std::max(c->max_texture_size, 2048));
        k.MaxTextureRepeat = k.MaxTextureAspectRatio = k.MaxTextureWidth;
        // Held within 1 to 16: a driver value of 0 gives 1, and 32 gives 16.
        k.MaxAnisotropy = DWORD(std::min(std::max(c->max_anisotropy, 1), 16));
        k.MaxVertexW = 1e10f;
        k.StencilCaps = 0x1FF;
        k.FVFCaps = 8;
        // Every stage operation but the bump-mapping pair.
        k.TextureOpCaps = 0x03FFFFFFu & ~(D3DTEXOPCAPS_FOR(D3DTOP_BUMPENVMAP) | D3DTEXOPCAPS_FOR(D3DTOP_BUMPENVMAPLUMINANCE) |
                                         D3DTEXOPCAPS_FOR(D3DTOP_PREMODULATE));
        k.MaxTextureBlendStages = 8;
        // The fixed-function stages number eight, so more texture units in the driver are not
        // reported, while fewer are.
        k.MaxSimultaneousTextures = DWORD(std::min(c->max_texture_units, 8));
        k.VertexProcessingCaps = D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                 D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
        k.MaxActiveLights = 8;
        k.MaxUserClipPlanes = DWORD(std::min(c->max_clip_distances, 6));
        k.MaxPointSize = 64.0f;
        k.MaxPrimitiveCount = 0xFFFFF;
        k.MaxVertexIndex = 0xFFFFFF;
        k.MaxStreams = 8;
        k.MaxStreamStride = 255;
        k.VertexShaderVersion = D3DVS_VERSION(2, 0);
        k.MaxVertexShaderConst = 256;
        k.PixelShaderVersion = D3DPS_VERSION(2, 0);
        k.PixelShader1xMaxValue = 8.0f;
        k.NumberOfAdaptersInGroup = 1;
        k.NumSimultaneousRTs = 1;
        *caps = k;
        return D3D_OK;
    }

    // The handle is only a non-null marker, not a pointer to anything, and must not be
    // dereferenced.
    HMONITOR GetAdapterMonitor(UINT adapter) override {
        return adapter == 0 ? reinterpret_cast<HMONITOR>(uintptr_t(1)) : nullptr;
    }

    // Checks the request, fills its gaps in a local copy and builds the device from that. The
    // caller's parameters are written back, completed, only on success; once the output pointer is
    // known to be valid, every failure leaves null in it.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != 0 || !params || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        // Exactly one of the three flags must be set. Hardware (0x40) together with software
        // (0x20) gives 0x60, which equals none of them and is refused, as is 0.
        DWORD vp = behavior & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                               D3DCREATE_MIXED_VERTEXPROCESSING);
        if (vp != D3DCREATE_HARDWARE_VERTEXPROCESSING && vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
            vp != D3DCREATE_MIXED_VERTEXPROCESSING)
            return D3DERR_INVALIDCALL;
        GLContext* c = AcquireContext();
        if (!c) return D3DERR_NOTAVAILABLE;
        // A GL context is current on one thread at a time, and the device takes the creating
        // thread as its own, so creation from another thread is refused.
        if (std::this_thread::get_id() != c->thread) return D3DERR_INVALIDCALL;
        SDL_Window* window = backend::ResolveSdlWindow(params->hDeviceWindow ? params->hDeviceWindow : focus);
        D3DPRESENT_PARAMETERS p = *params;
        // Only the missing side is taken from the window: a request of 0 x 600 in an 800 x 500
        // window gives 800 x 600. Full-screen requests must name both sides, and without a window
        // a zero stays and fails below.
        if (p.Windowed && (!p.BackBufferWidth || !p.BackBufferHeight) && window) {
            int w = 0, h = 0;
            SDL_GetWindowSize(window, &w, &h);
            if (!p.BackBufferWidth) p.BackBufferWidth = UINT(w);
            if (!p.BackBufferHeight) p.BackBufferHeight = UINT(h);
        }
        if (p.BackBufferFormat == D3DFMT_UNKNOWN && p.Windowed) {
            D3DDISPLAYMODE d;
            p.BackBufferFormat = SUCCEEDED(GetAdapterDisplayMode(0, &d)) ? d.Format : D3DFMT_X8R8G8B8;
        }
        GLFormat f;
        if (!p.BackBufferWidth || !p.BackBufferHeight || !GLFormatFor(p.BackBufferFormat, &f) || !f.renderable)
            return D3DERR_INVALIDCALL;
        if (p.EnableAutoDepthStencil && !GLDepthFormatFor(p.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
        // Colour and depth are drawn together, so an automatic depth buffer must support the
        // sample count as well.
        if (p.MultiSampleType != D3DMULTISAMPLE_NONE &&
            (!GLSamplesFor(p.BackBufferFormat, p.MultiSampleType) ||
             (p.EnableAutoDepthStencil && !GLSamplesFor(p.AutoDepthStencilFormat, p.MultiSampleType))))
            return D3DERR_INVALIDCALL;
        if (p.BackBufferCount == 0) p.BackBufferCount = 1;
        D3DCAPS9 caps;
        GetDeviceCaps(adapter, type, &caps);
        auto* d = new GLDevice(this, adapter, type, focus, behavior, p, caps, window);
        // Init does the GL work that can fail. On failure the device is given up through Release,
        // being a reference-counted object, and the window has not been touched yet.
        HRESULT hr = d->Init();
        if (FAILED(hr)) {
            d->Release();
            return hr;
        }
        // The window covers the desktop at the desktop's own resolution; no display mode is
        // switched, so the back buffer may differ in size from the window.
        if (window && !p.Windowed) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        *params = p;
        *device = d;
        return D3D_OK;
    }

private:
};

class RealD3D9 final : public backend::D3D9 {
public:
    // Ignores the version asked for. Null tells the caller that there is no usable GL context.
    IDirect3D9* Create(UINT) override {
        if (!AcquireContext()) return nullptr;
        return new GLDirect3D();
    }
    // The figures can be read only on the context's thread with the context current. Elsewhere, or
    // with neither extension present, both are 0 and the call still succeeds.
    HRESULT AvailableVidMem(DWORD caps, DWORD* total, DWORD* free) override {
        GLContext* c = AcquireContext();
        DWORD t = 0, f = 0;
        if (c && std::this_thread::get_id() == c->thread && MakeCurrent(nullptr)) {
            if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
                GLint kb_total = 0, kb_free = 0;
                glGetIntegerv(0x9048, &kb_total);  // total available memory, KB
                glGetIntegerv(0x9049, &kb_free);   // current available memory, KB
                // Widened to 64 bits before the multiplication, then capped: 8388608 KB is 8 GB,
                // past what a DWORD holds, and is reported as 0xFFFFFFFF.
                t = DWORD(std::min<int64_t>(int64_t(kb_total) * 1024, 0xFFFFFFFFll));
                f = DWORD(std::min<int64_t>(int64_t(kb_free) * 1024, 0xFFFFFFFFll));
            } else if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
                // The query writes four integers, so the array needs all four though only the
                // first is used.
                GLint info[4] = {};
                glGetIntegerv(0x87FC, info);  // texture free memory, KB
                f = DWORD(std::min<int64_t>(int64_t(info[0]) * 1024, 0xFFFFFFFFll));
                // This extension tells no total, so the free amount stands in for it.
                t = f;
            }
        }
        (void)caps;
        if (total) *total = t;
        if (free) *free = f;
        return D3D_OK;
    }
};

}  // namespace
}  // namespace win::d3d9gl

namespace win::backend {
// Made at the first call, which keeps it independent of the order in which static objects are set
// up. The caller gets a reference and does not own it.
D3D9& real_d3d9() {
    static d3d9gl::RealD3D9 instance;
    return instance;
}
}  // namespace win::backend
