// The one drawing device of the program: the Direct3D object and device, the
// presentation parameters, caps and adapter identity, the camera and viewport
// copies, and the registry of device resources that survive a lost device.
#pragma once
#include <list>
#include <mutex>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The four kinds of device resource, in the order the reset protocol treats them.
enum class D3DResourceKind { Effect, Surface, Plane, Texture };

// Base of D3DEffect, D3DSurface, D3DPlane and D3DTexture: construction links
// the object into the list of its kind (creation order), destruction unlinks
// it, both under ResourceLock. The lists hold no references.
class D3DResource {
public:
    explicit D3DResource(D3DResourceKind kind);
    virtual ~D3DResource();
    D3DResource(const D3DResource&) = delete;
    D3DResource& operator=(const D3DResource&) = delete;

    D3DResourceKind resource_kind() const { return kind_; }

    // Drops one reference; destroys the object at 0; returns the remaining count.
    virtual LONG Release() = 0;
    // Before the device reset: effects tell their effect it is lost; surfaces,
    // plane surfaces and textures release what lives in the default pool
    // (textures keep a CPU copy of contents that matter first).
    virtual void OnLostDevice() {}
    // After a successful device reset: effects are told the device is back
    // (the result is not looked at); the others recreate and refill their
    // default-pool objects. The first failing restore stops the restoring.
    virtual HRESULT OnResetDevice() { return S_OK; }

private:
    D3DResourceKind kind_;
};

// Called with phase 0 (success 0) before anything is released and phase 1
// after the reset, with success 1 only when the reset and every restore succeeded.
using LostDeviceCallback = void (*)(int phase, int success, void* user_data);

void D3D_AddLostDeviceCallback(LostDeviceCallback function, void* user_data);
// 1 when the first equal pair was removed, 0 when there was none.
int D3D_RemoveLostDeviceCallback(LostDeviceCallback function, void* user_data);

// Guards the resource lists, the reset protocol and the image cache; recursive.
std::recursive_mutex& ResourceLock();

// Run by Destroy before the resource lists are emptied (fonts, meshes) and
// after (image cache, imaging factory), in registration order.
using D3DTeardownHook = void (*)();
void D3D_AddTeardownHook(D3DTeardownHook before_resources, D3DTeardownHook after_resources);

// The instance's device; null without an instance or before SetDevice.
IDirect3DDevice9* D3D_CurrentDevice();
// Logs a call's result: "op: RESULT", with a name "op: RESULT \"name\"".
void D3D_LogResult(const char* op, HRESULT hr);
void D3D_LogResult(const char* op, HRESULT hr, const char* what);

class D3DApplication {
public:
    // Destroys an existing instance first; false (and no instance) when the
    // Direct3D object cannot be made.
    static bool Create();
    // The instance, or null.
    static D3DApplication* Get();
    // Deletes the instance (Destroy runs first).
    static void Delete();

    HRESULT ProbeCaps(UINT adapter, D3DDEVTYPE device_type);
    HRESULT SetDevice(HWND focus_window, const D3DPRESENT_PARAMETERS* params, UINT adapter, D3DDEVTYPE device_type,
                      DWORD behavior);
    HRESULT Present(const RECT* source, const RECT* dest, HWND override_window, const RGNDATA* dirty);
    HRESULT Reset(const D3DPRESENT_PARAMETERS* params);
    void LogDisplayMode();
    void Report(DWORD flags);
    void Destroy();

    // ---- state read by the rest of the program
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    UINT adapter = 0;
    D3DPRESENT_PARAMETERS params;
    D3DDEVTYPE device_type = D3DDEVTYPE(0);
    DWORD ModeSupport = 0;  // bit 0: full screen X8R8G8B8; bit 1: windowed in the desktop format
    D3DCAPS9 caps;
    D3DADAPTER_IDENTIFIER9 identifier;

    // Camera and viewport copies (see d3d_transforms.h).
    float fov = 0, aspect = 0, znear = 0, zfar = 0;
    D3DXVECTOR3 eye, target, up;
    D3DXMATRIX world, view, projection;
    D3DVIEWPORT9 viewport{0, 0, 0, 0, 0, 0};
    D3DXVECTOR3 view_direction;
    float pixel_scale = 0;
    D3DXMATRIX viewport_matrix, view_projection, screen_matrix;

private:
    D3DApplication() = default;
    void ReportMemory();
    ~D3DApplication();
};

// The process-wide resource list of a kind, in creation order; walk it under ResourceLock.
std::list<D3DResource*>& D3D_ResourceList(D3DResourceKind kind);

HRESULT D3D_TestCooperativeLevel();
UINT D3D_NextPowerOfTwo(UINT n);
// Total and free video memory for a DDSCAPS mask; both 0 (and a log line) on failure.
HRESULT D3D_QueryVideoMemory(DWORD caps, DWORD* total, DWORD* free);
