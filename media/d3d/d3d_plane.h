// D3DPlane: the 2-D drawing object, a small screen-space vertex list
// (usually one textured quad) with position, origin, scale, rotation and
// colour, drawn with alpha blending. The untransformed vertices stay in
// memory; transformed copies are written into a system-memory vertex buffer
// only when a dirty bit says something changed. A plane can instead hold an
// off-screen plain surface (surface mode).
#pragma once
#include <vector>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "platform/win32/windows.h"

class D3DPlane;

// Called once a frame by D3DPlane::UpdateAll; non-zero when all went well.
using PlaneUpdateCallback = int (*)(D3DPlane* plane, double elapsed, void* user_data);

// Vertex formats: 324 (XYZRHW | DIFFUSE | TEX1, 28 bytes), 580 (TEX2, 36 bytes).
inline constexpr DWORD kPlaneFVF1 = 324;
inline constexpr DWORD kPlaneFVF2 = 580;
struct PlaneVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
struct PlaneVertex2 {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v, s, t;
};
static_assert(sizeof(PlaneVertex) == 28 && sizeof(PlaneVertex2) == 36);

// PlaneFlags
inline constexpr DWORD kPlaneHasTexture = 0x1;
inline constexpr DWORD kPlaneSurfaceMode = 0x2;
inline constexpr DWORD kPlaneHasVB = 0x4;
inline constexpr DWORD kPlanePositionDirty = 0x10000;
inline constexpr DWORD kPlaneColorDirty = 0x20000;
inline constexpr DWORD kPlaneAlphaDirty = 0x40000;
inline constexpr DWORD kPlaneUpdateMark = 0x80000;
inline constexpr DWORD kPlaneDrawnByDrawAll = 0x100000;
inline constexpr DWORD kPlaneQuadFromCreateTexture = 0x200000;
inline constexpr DWORD kPlaneMirrored = 0x400000;
inline constexpr DWORD kPlaneDirtyBits = kPlanePositionDirty | kPlaneColorDirty | kPlaneAlphaDirty;

class D3DPlane : public D3DResource {
public:
    D3DPlane();
    ~D3DPlane() override;

    LONG AddRef() { return ++refs; }
    LONG Release() override;
    HRESULT SetName(const char* text);

    HRESULT CreateSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool);
    HRESULT LoadSurface(const resource_path_t& path, const RECT* source, const RECT* dest, D3DFORMAT format, D3DPOOL pool);
    HRESULT RestoreSurface();
    HRESULT CreateTexture(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT LoadTexture(const resource_path_t& path, DWORD flags, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT CreateVB(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, UINT count, DWORD usage, D3DPOOL pool);
    HRESULT RemakeVB_TVertex2();
    HRESULT Transform(bool full);
    int Retransform();
    // True when the position, origin, scale or rotation differ from those
    // the vertex buffer was last transformed with (or it never was).
    bool PlacementChanged() const;
    int SetTexture(D3DTexture* texture);
    int GetVertices(void** vertices, UINT* count);
    int ReleaseVB();
    void ReleaseSystemSurface();
    HRESULT Draw(bool apply_blend);
    // The states Draw sets before it draws (the filter, the blend with
    // apply_blend, the vertex stream, its format and the texture), set
    // without drawing.
    HRESULT ApplyDrawStates(IDirect3DDevice9* device, bool apply_blend);
    HRESULT Update(double elapsed);

    // Each frame: the update callbacks, and the planes marked
    // kPlaneDrawnByDrawAll drawn, of every plane that did not leave these
    // walks.
    static void UpdateAll(double elapsed);
    static void DrawAll(bool apply_blend);
    // For a plane its owner updates and draws itself: UpdateAll and DrawAll
    // pass it over from now on (neither its callback nor its mark counts).
    void LeaveFrameWalks();

    void OnLostDevice() override;
    HRESULT OnResetDevice() override;

    const char* display_name() const { return name ? name : "no name"; }

    // ---- fields in the order of the record
    std::atomic<LONG> refs{1};
    DWORD PlaneFlags = 0;
    char* name = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* system_surface = nullptr;
    PALETTEENTRY palette[256] = {};
    D3DPRIMITIVETYPE primitive_type = D3DPT_POINTLIST;
    UINT stride = 0;
    DWORD fvf = 0;
    std::vector<uint8_t> vertices;  // the untransformed copy
    IDirect3DVertexBuffer9* vertex_buffer = nullptr;
    UINT vertex_count = 0;
    D3DTexture* texture = nullptr;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    PlaneUpdateCallback update_callback = nullptr;
    void* update_user_data = nullptr;
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    float x = 0, y = 0, z = 0;
    UINT width = 0, height = 0;
    float origin_x = 0, origin_y = 0;
    float scale_x = 1.0f, scale_y = 1.0f;
    float rotation = 0;
    D3DCOLOR color = 0xFFFFFFFFu;
    D3DTEXTUREFILTERTYPE filter = D3DTEXF_NONE;
    D3DBLEND src_blend = D3DBLEND_SRCALPHA;
    D3DBLEND dest_blend = D3DBLEND_INVSRCALPHA;

private:
    void ReleaseSurfaces();
    void DropTexture();

    // What the vertex buffer's positions were last transformed with.
    struct Placement {
        float x, y, z, origin_x, origin_y, scale_x, scale_y, rotation;
        bool operator==(const Placement&) const = default;
    };
    Placement PlacementNow() const { return {x, y, z, origin_x, origin_y, scale_x, scale_y, rotation}; }
    Placement placed_{};
    bool placed_known_ = false;
    bool walked_ = true;  // UpdateAll and DrawAll look at it
};

// Each writes the plane (even when its loading step fails; the caller
// releases it) and returns the loading step's result.
HRESULT D3D_CreatePlane(const resource_path_t& path, D3DPlane** out, bool as_texture, DWORD flags, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool);
HRESULT D3D_CreateSurfacePlane(UINT width, UINT height, D3DPlane** out, D3DFORMAT format, D3DPOOL pool);
HRESULT D3D_CreateTexturePlane(UINT width, UINT height, D3DPlane** out, DWORD usage, D3DFORMAT format, D3DPOOL pool);
HRESULT D3D_CreateSubPlane(D3DTexture* texture, D3DPlane** out, const RECT* source, DWORD usage, D3DPOOL pool);

// Shared by planes and textures: the format search for a surface or texture
// of a candidate format (A8R8G8B8 -> A4R4G4B4 -> X8R8G8B8 -> R5G6B5).
HRESULT D3D_FindSupportedFormat(D3DRESOURCETYPE type, D3DFORMAT* candidate);
