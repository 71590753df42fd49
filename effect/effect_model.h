// Effect 3-D models: the procedural mesh C3DModel (a grid of columns x rows
// bent into a frustum or a spherical band, drawn from a managed vertex and
// index buffer), the effect CEffectModel that grows, turns, recolours and
// fades it over its life, the end callbacks that shatter it into flying
// triangles, and the colour sets by effect type.
#pragma once
#include <cstdint>
#include <functional>

#include "effect/effect_table.h"
#include "effect/effect_tracks.h"
#include "media/d3d/d3d_texture.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// One device buffer with its element count. Create (the vertex or the index
// form) makes a managed buffer for `count` elements, or returns null.
template <class Interface>
class CBuffer {
public:
    CBuffer(DWORD format_, UINT stride_) : format(format_), stride(stride_) {}
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;
    virtual Interface* Create(UINT count) = 0;
    virtual ~CBuffer() { ReleaseBuffer(); }

    // A count equal to the current one succeeds at once; 0 releases the
    // buffer; otherwise a new buffer replaces the old one, with the old
    // contents copied (as far as they fit) when `keep` is set. False, the old
    // buffer kept, when the new one cannot be made or filled.
    bool Resize(UINT new_count, bool keep);
    // The whole buffer (D3DLOCK_NOSYSLOCK); null when there is none or the lock fails.
    void* Lock();
    void Unlock();
    void ReleaseBuffer();

    Interface* buffer = nullptr;  // owned reference
    UINT count = 0;
    DWORD format;                 // vertex FVF or index format
    UINT stride;                  // bytes per element
};

// Vertex of the effect models: position, diffuse colour, one 2-D texture coordinate.
struct EffectModelVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(EffectModelVertex) == 24);
inline constexpr DWORD kEffectModelFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x142

class CBasicVertexBuffer final : public CBuffer<IDirect3DVertexBuffer9> {
public:
    CBasicVertexBuffer() : CBuffer(kEffectModelFVF, sizeof(EffectModelVertex)) {}
    IDirect3DVertexBuffer9* Create(UINT n) override;
};

class CBasicIndexBuffer final : public CBuffer<IDirect3DIndexBuffer9> {
public:
    CBasicIndexBuffer() : CBuffer(D3DFMT_INDEX16, sizeof(uint16_t)) {}
    IDirect3DIndexBuffer9* Create(UINT n) override;
};

// The buffers of one model, made on demand.
struct ModelBuffers {
    D3DPRIMITIVETYPE primitive = D3DPT_TRIANGLELIST;
    CBasicVertexBuffer vertices;
    CBasicIndexBuffer indices;
};

class C3DModel {
public:
    C3DModel() = default;
    C3DModel(const C3DModel&) = delete;
    C3DModel& operator=(const C3DModel&) = delete;
    virtual ~C3DModel();

    // A frustum: the top row (y = 1) of radius r0, the bottom row (y = 0) of
    // radius r1, the seam at angle -pi/2. False when a buffer cannot be made
    // or locked (the model is then left without a shape).
    bool BuildCylinder(uint32_t columns, uint32_t rows, float r0, float r1);
    // A band of the unit sphere: row i lies at the angle theta0 + (theta1 -
    // theta0) i / rows from the top pole (0 is the top, pi the bottom).
    bool BuildSphere(uint32_t columns, uint32_t rows, float theta0, float theta1);

    // Vertex colour writes; each false when the vertex buffer cannot be locked.
    bool SetColor(D3DCOLOR argb);
    bool SetColorRamp(float r0, float g0, float b0, float a0, float r1, float g1, float b1, float a1, curve_t easing);
    bool SetAlpha(int32_t alpha);
    bool SetAlphaRamp(int32_t a0, int32_t a1, curve_t easing);

    // Draws with the caller's transforms and texture (lighting off for the call).
    void Draw();
    // Breaks the mesh into one flying CTriangle per triangle (see the .cpp).
    // False, nothing made, when a buffer cannot be locked.
    bool Shatter(const char* texture_name, double life_factor, float speed, int32_t kind, const D3DXMATRIX* world,
                 const D3DXMATRIX* texture);

    uint32_t vertex_count() const { return buffers ? buffers->vertices.count : 0; }
    uint32_t index_count() const { return buffers ? buffers->indices.count : 0; }

    ModelBuffers* buffers = nullptr;  // owned; null until a shape is built
    uint32_t columns = 0;
    uint32_t rows = 0;
    D3DCOLOR color = 0;

private:
    bool CreateGrid(uint32_t columns, uint32_t rows);
    bool BuildShape(uint32_t columns, uint32_t rows, const std::function<D3DXVECTOR3(float angle, float e)>& at);
    void ReleaseBuffers();
    void DrawPrimitives();
    // Calls write(row, vertex) for every vertex under a lock.
    bool WriteRows(const std::function<void(uint32_t row, EffectModelVertex& v)>& write);
};

// The parameter block of a CEffectModel: the base values of its tracks.
struct EffectModelParams {
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 scale{1, 1, 1};
    float angle = 0;              // radians
    D3DCOLOR color0 = 0xFFFFFFFF; // first row
    D3DCOLOR color1 = 0xFFFFFFFF; // last row
    float rect[4] = {0, 0, 1, 1}; // uMin, vMin, uMax, vMax
};

// The tracks of a model, in evaluation order.
enum ModelTrack : int32_t {
    kModelPosition = 0,  // 3 floats
    kModelScale,         // 3
    kModelAngle,         // 1
    kModelRect,          // 4
    kModelColor0,        // 4: r, g, b, a 0..1
    kModelColor1,        // 4
    kModelAlpha,         // 1: factor on the parameter alphas
    kModelTrackCount
};

struct ModelTrackSlot {
    track_fn_t fn = TrackConstant;  // the constant track: inactive
    track_easing_t easing{curve_t(nullptr)};
    float p1[4] = {};
    float p2[4] = {};
    bool active() const { return fn != TrackConstant; }
};

class CEffectModel : public CEffect {
public:
    // Kind = draw pass; pause group 1, draw mask 1, registered at once.
    CEffectModel(const EffectModelParams& params, double duration, int kind);
    ~CEffectModel() override;

    bool Update(double dt) override;
    bool Draw() override;

    // Installs a track (parameters copied; null = zeros).
    void SetTrack(ModelTrack slot, track_fn_t fn, const track_easing_t& easing, const float* p1 = nullptr,
                  const float* p2 = nullptr);
    // Loads the effect texture by name in place of the current one; false when it does not load.
    bool SetTexture(const char* name);
    D3DXMATRIX* GetWorldMatrix(D3DXMATRIX* out) const;
    D3DXMATRIX* GetTextureMatrix(D3DXMATRIX* out) const;

    // At the end of the life: whether the effect stays (null: it ends).
    using EndCallback = bool (*)(CEffectModel* effect);
    // Once a frame after the tracks were evaluated, before Update returns true.
    using FrameCallback = std::function<void(CEffectModel& effect, double dt)>;

    EffectModelParams params;
    double duration;
    C3DModel model;
    D3DTexture* texture = nullptr;  // owned reference
    D3DXVECTOR3 position;
    D3DXVECTOR3 scale;
    D3DXVECTOR3 axis{0, 1, 0};      // rotation axis, or the aim direction with `aim`
    float angle;
    D3DCOLOR color0;
    D3DCOLOR color1;
    float rect[4];
    curve_t color_easing = nullptr;  // null = linear
    curve_t alpha_easing = nullptr;
    bool face_viewer = false;
    bool aim = false;
    bool cull_back = false;
    bool depth_test = true;
    bool clip = false;
    float clip_plane[4] = {};
    DWORD address_mode = D3DTADDRESS_WRAP;
    EndCallback end_callback = nullptr;
    FrameCallback frame_callback;
    uint32_t spark_radius = 0;
    ModelTrackSlot tracks[kModelTrackCount];
};

// End callbacks: shatter the mesh (and, with a spark radius, add sparks,
// for the ice form also shards); always false so the effect ends.
bool ShatterModelEnd(CEffectModel* effect);
bool ShatterModelEndIce(CEffectModel* effect);

// Colour sets by effect type.
D3DCOLOR TypeParticleColor(int type);
D3DCOLOR TypeFlashColorA(int type);
D3DCOLOR TypeFlashColorB(int type);
