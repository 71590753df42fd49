// The Direct3D 9 shaped object and device interfaces. The real backend draws
// with OpenGL; tests install the fake (platform/d3d9/fake).
#pragma once
#include "platform/d3d9/d3d9types.h"
#include "platform/win32/unknown.h"

namespace win {

// Declared ahead because resources hand out their device through GetDevice while the device's own
// methods take and return resources, so neither side can be defined first.
struct IDirect3DDevice9;

// The shared base of surfaces, textures and buffers. Vertex declarations and pixel shaders derive
// from IUnknown directly and repeat GetDevice, so they cannot be passed where a resource is
// expected.
struct IDirect3DResource9 : IUnknown {
    // By the COM rule the returned pointer carries a reference of its own, which the caller must
    // release. The same holds for the other getters here that hand out an interface.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual DWORD SetPriority(DWORD priority) = 0;
    virtual DWORD GetPriority() = 0;
    virtual void PreLoad() = 0;
    virtual D3DRESOURCETYPE GetType() = 0;
};

// One picture: a texture level, a cube face, a back buffer, a render target, a depth buffer or a
// plain offscreen surface. Holders use it the same way whichever of the device's or texture's
// methods gave it out.
struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT GetContainer(REFIID riid, void** container) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // A null `rect` locks the whole surface. Step from row to row by the pitch in `locked`, not by
    // width times pixel size, since rows may be padded; in block-compressed formats a row is a row
    // of blocks.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
    // The device context must go back through ReleaseDC before the surface is used for anything
    // else. It is the kind of context BitBlt below copies between.
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
};

// What SetTexture and UpdateTexture take, so flat and cube textures pass through the same calls.
// Code that needs the derived type back can look at GetType before casting.
struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual DWORD SetLOD(DWORD lod) = 0;
    virtual DWORD GetLOD() = 0;
    virtual DWORD GetLevelCount() = 0;
    virtual HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE type) = 0;
    virtual D3DTEXTUREFILTERTYPE GetAutoGenFilterType() = 0;
    virtual void GenerateMipSubLevels() = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // Level 0 is the largest and each further level halves both sides, stopping at 1: a 256 by 64
    // texture has 64 by 16 at level 2 and 4 by 1 at level 6.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    // Widens the region the next UpdateTexture from this texture has to copy; a null `rect` marks
    // the whole of it.
    virtual HRESULT AddDirtyRect(const RECT* rect) = 0;
};

// Six square faces with a mip chain each, so a picture is named by face and level together, and
// CreateCubeTexture takes a single edge length.
struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                             DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
    virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // `offset` and `size` count bytes, not vertices. Offset 0 with size 0 locks the whole buffer,
    // and the pointer is good only until Unlock.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DVertexDeclaration9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Used in two steps: with null `elements` it gives just the count, then it fills an array of
    // that size. The count includes the closing end marker, so the array needs room for it.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;
};

struct IDirect3DPixelShader9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Works in two steps like GetDeclaration, but `size` counts bytes rather than DWORDs.
    virtual HRESULT GetFunction(void* data, UINT* size) = 0;
};

// Declared ahead for GetDirect3D; the full type comes after the device because its CreateDevice
// needs the device in turn.
struct IDirect3D9;

// Nearly everything here sets state that stays in force until it is changed, and the draw calls
// read whatever is set at that moment. A draw's result therefore depends on the calls before it,
// not just on its own arguments.
struct IDirect3DDevice9 : IUnknown {
    // Tells a lost device (D3DERR_DEVICELOST: wait and ask again) from one that can be brought
    // back (D3DERR_DEVICENOTRESET: call Reset). A frame loop polls this after Present reports a
    // loss.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT EvictManagedResources() = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** d3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetDisplayMode(UINT swap_chain, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT SetCursorProperties(UINT x_hot, UINT y_hot, IDirect3DSurface9* bitmap) = 0;
    virtual void SetCursorPosition(int x, int y, DWORD flags) = 0;
    virtual BOOL ShowCursor(BOOL show) = 0;
    // Direct3D 9 wants default-pool resources released before this call, and states return to
    // their defaults after it, so both must be set up again. `params` is not const because sizes
    // left at zero for a window can be filled in.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    // Belongs after EndScene, not inside a scene. D3DERR_DEVICELOST here is a normal outcome that
    // sends the caller to TestCooperativeLevel.
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND override_window, const RGNDATA* dirty) = 0;
    virtual HRESULT GetBackBuffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDialogBoxMode(BOOL enable) = 0;
    // `levels` 0 asks for the full chain down to 1 by 1, which is 9 levels for 256 by 256; 1 asks
    // for the top picture alone.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                       DWORD quality, BOOL lockable, IDirect3DSurface9** surface,
                                       HANDLE* shared) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                              DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                              HANDLE* shared) = 0;
    // Copies without scaling or format conversion, from system memory to the default pool.
    // GetRenderTargetData goes the opposite way, and StretchRect is the one that can scale.
    virtual HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                                  const POINT* dest_point) = 0;
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) = 0;
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                                const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* shared) = 0;
    // Setting target 0 also puts the viewport back to the full size of the new target, so a
    // viewport of one's own must be set after this call, not before.
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    // Draws belong between this and EndScene, and the two must pair up: a second BeginScene
    // without an EndScene fails.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Count 0 with null `rects` clears the whole viewport, not the whole target, so a small
    // viewport limits the clear as well.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
    virtual HRESULT SetClipPlane(DWORD index, const float* plane) = 0;
    virtual HRESULT GetClipPlane(DWORD index, float* plane) = 0;
    // Values are raw 32-bit patterns. States that hold a float, such as fog start or depth bias,
    // take the float's bits and not a converted number: 1.0f goes in as 0x3F800000.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT GetScissorRect(RECT* rect) = 0;
    // `primitive_count` counts primitives, not vertices: 10 triangles read 30 vertices as a list
    // but 12 as a strip.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) = 0;
    // `base_vertex` is added to each index after it is read, so index 5 with base 100 fetches
    // vertex 105. `min_index` and `num_vertices` describe the range of indices before that
    // addition.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_index, UINT num_vertices,
                                         UINT start_index, UINT primitive_count) = 0;
    // Reads the vertices straight from the caller's memory, with no buffer bound. Direct3D 9
    // leaves stream 0 unset afterwards, so a later DrawPrimitive needs SetStreamSource again.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* data,
                                    UINT stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT num_vertices,
                                           UINT primitive_count, const void* indices, D3DFORMAT index_format,
                                           const void* data, UINT stride) = 0;
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** decl) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) = 0;
    // The vertex format code and the vertex declaration share one slot: setting either replaces
    // the other.
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD* fvf) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;
    // `count4` counts registers of four floats: start 2 with count4 3 reads 12 floats into
    // registers 2, 3 and 4.
    virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count4) = 0;
    virtual HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count4) = 0;
    virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count4) = 0;
    virtual HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count4) = 0;
};

struct IDirect3D9 : IUnknown {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // Pairs with EnumAdapterModes, whose `mode` runs from 0 to this count less one, for the same
    // format; the index does not carry over between formats.
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                    D3DFORMAT back_buffer_format, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                                      D3DRESOURCETYPE rtype, D3DFORMAT format) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE ms, DWORD* quality_levels) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                           D3DFORMAT render_target_format, D3DFORMAT depth_format) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HMONITOR GetAdapterMonitor(UINT adapter) = 0;
    // `params` goes in and out: zero sizes of a windowed request come back as the ones chosen, so
    // read the back buffer size from it after success.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// Interface ids handed back by QueryInterface and GetContainer.
extern const IID IID_IUnknown;
extern const IID IID_IDirect3D9;
extern const IID IID_IDirect3DDevice9;
extern const IID IID_IDirect3DTexture9;
extern const IID IID_IDirect3DCubeTexture9;
extern const IID IID_IDirect3DSurface9;
extern const IID IID_IDirect3DBaseTexture9;

// Null when the graphics system cannot be opened.
IDirect3D9* Direct3DCreate9(UINT sdk_version);

// The DirectDraw video-memory query of the start-up report: total and free
// bytes for a DDSCAPS capability mask (0x4000 video, 0x10000000 local,
// 0x20000000 non-local, 0x1000 texture).
HRESULT DDGetAvailableVidMem(DWORD caps, DWORD* total, DWORD* free);
// The bits are combined with |: local video memory for textures is 0x4000 | 0x10000000 | 0x1000 =
// 0x10005000.
inline constexpr DWORD DDSCAPS_TEXTURE = 0x1000;
inline constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;
inline constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
inline constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;

// GDI's BitBlt as far as this system serves it: a plain copy (SRCCOPY)
// between two device contexts of surfaces (IDirect3DSurface9::GetDC) of the
// same pixel format. Other raster operations, other device contexts and
// differing formats fail; the rectangle is clipped to both surfaces.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop);

namespace backend {

// The Direct3D family's backend: makes the object Direct3DCreate9 returns.
struct D3D9 {
    virtual ~D3D9() = default;
    // May return null, which Direct3DCreate9 documents as its own failure result; the fake does so
    // when told to fail creation.
    virtual IDirect3D9* Create(UINT sdk_version) = 0;
    virtual HRESULT AvailableVidMem(DWORD caps, DWORD* total, DWORD* free) = 0;
};
D3D9& d3d9();
// A plain pointer that passes no ownership, so the backend must outlive its time as the installed
// one; the fake serves from a static instance.
void set_d3d9(D3D9* b);  // nullptr restores the real backend
D3D9& real_d3d9();

// The program's start calls this once, before the first Direct3D object: the
// first OpenGL context, once made, has the driver's shader compiler warmed on
// a second context of a thread of its own while the start-up goes on. Without
// it (tests) the context is made as before, with nothing in the background.
void PrepareGraphics();

}  // namespace backend
}  // namespace win
