// Billboards: small textured quads whose position, size, pivot, rotation,
// colour, alpha and texture rectangle are animated over a duration by seven
// tracks. A billboard is not an effect: it is handed to the billboard
// manager of its kind (billboard_manager.h), which steps it, draws it in
// batches and deletes it when its tracks have run out. An effect that keeps a
// billboard for itself updates it and draws it with DrawSingle.
//
// The family:
//   CBillboard  camera-facing quad at a projected 3-D point (screen vertices)
//   CPrimitive  quad lying in 3-D space (world vertices)
//   CTriangle   one screen triangle with three corner points
//   C2DPlane    quad in screen pixels, or at a projected point with pixel size
//   CBBAfter    CBillboard that leaves still copies of itself behind (trail)
//   CBBSprite   CBillboard that plays the cells of a sprite sheet
//   CPRSprite   the same on a CPrimitive
#pragma once
#include <cstdint>

#include "effect/effect_table.h"
#include "effect/effect_tracks.h"
#include "media/d3d/d3d_texture.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// What every billboard starts from.
struct BillboardRecord {
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR2 size{0, 0};    // half-width, half-height
    D3DXVECTOR2 pivot{0, 0};   // -1..1: 0 centres the quad, 1 puts the position on its right / lower edge
    float rotation = 0;        // radians
    D3DCOLOR color = 0;        // ARGB; alpha / 255 is the initial alpha
    float rect[4] = {0, 0, 1, 1};  // U0, V0, U1, V1 in image units
};

// Fills a record with pivot (0, 0).
BillboardRecord* MakeBillboardRecord(BillboardRecord* out, const D3DXVECTOR3& position, const D3DXVECTOR2& size,
                                     float rotation, D3DCOLOR color, const float* rect);

// Track slots, in update order; a slot's bit in the persistence mask is 2 << slot.
enum BillboardTrack : int32_t {
    kTrackPosition = 0,  // 3 floats
    kTrackSize,          // 2
    kTrackPivot,         // 2
    kTrackRotation,      // 1
    kTrackColor,         // 4: red, green, blue, alpha 0..1 (skipped while constant)
    kTrackAlpha,         // 1: 0..1 (skipped while constant)
    kTrackRect,          // 4
    kTrackCount
};
constexpr uint32_t TrackBit(BillboardTrack slot) { return 2u << slot; }
// Floats of each slot's value (and of each of its two parameters).
int32_t TrackValueCount(BillboardTrack slot);

struct BillboardTrackSlot {
    track_fn_t fn = TrackConstant;
    track_easing_t easing{curve_t(nullptr)};
    float p1[4] = {};
    float p2[4] = {};
};

// Vertex formats and layouts.
inline constexpr DWORD kScreenVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;  // 0x1C4
inline constexpr DWORD kWorldVertexFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;     // 0x1C2
struct BillboardScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
struct BillboardWorldVertex {
    float x, y, z;
    D3DCOLOR diffuse, specular;
    float u, v;
};
static_assert(sizeof(BillboardScreenVertex) == 32 && sizeof(BillboardWorldVertex) == 28);
inline constexpr UINT kBillboardMaxStride = 32;

// Billboard flags (as for effects).
inline constexpr uint32_t kBillboardRegistered = kEffectRegistered;
inline constexpr uint32_t kBillboardStarted = kEffectStarted;
inline constexpr uint32_t kBillboardUnregisterOnly = kEffectUnregisterOnly;

// The billboard kind whose colours are premultiplied by alpha (the darkening pass).
inline constexpr int32_t kBillboardKindPremultiplied = 6;

class CBillboard {
public:
    CBillboard(const BillboardRecord& record, double duration, int32_t kind);
    // Copies every member; the texture without a reference of its own (the
    // caller adds one when it keeps the copy).
    CBillboard(const CBillboard& other) = default;
    CBillboard& operator=(const CBillboard&) = delete;
    // Releases the texture; a billboard still in a manager leaves it.
    virtual ~CBillboard();

    // Runs the tracks (the manager has already advanced the time); false = finished.
    virtual bool Update(double dt);
    // Writes its vertices to a local buffer and draws them with the caller's
    // states; false when nothing was written.
    virtual bool DrawSingle();
    // Writes its vertices at `memory`; the count written (0 when not visible).
    virtual int32_t WriteVertices(void* memory);
    virtual DWORD GetFVF() const { return kScreenVertexFVF; }
    virtual UINT GetStride() const { return sizeof(BillboardScreenVertex); }
    // The quad's rectangle around the current position (rotation ignored).
    EffectRect* GetScreenRect(EffectRect* out) const;

    // Sets the initial colour, the current colour and the initial alpha.
    void SetColor(D3DCOLOR argb);
    void SetDuration(double seconds) { duration = seconds; }
    // Installs a track: the parameters are copied (TrackValueCount floats each; null = zeros).
    void SetTrack(BillboardTrack slot, track_fn_t fn, const track_easing_t& easing, const float* p1 = nullptr,
                  const float* p2 = nullptr);

    bool registered() const { return (flags & kBillboardRegistered) != 0; }
    bool started() const { return (flags & kBillboardStarted) != 0; }

    int32_t manager_index = -1;
    int32_t kind = 0;                 // 0..15: its manager and draw pass
    BillboardRecord initial;          // what the tracks start from
    double duration = 0;
    float initial_alpha = 0;
    uint32_t flags = 0;
    uint32_t pause_group = 1;
    uint32_t draw_mask = 1;
    double time = 0;                  // < 0: start delay left
    double speed = 1.0;
    D3DTexture* texture = nullptr;    // one reference, released by the destructor
    uint8_t depth_test = 1;
    D3DXVECTOR3 position;
    D3DXVECTOR2 size;
    D3DXVECTOR2 pivot;
    float rotation = 0;
    D3DCOLOR color = 0;
    float rect[4] = {};
    BillboardTrackSlot tracks[kTrackCount];
    uint32_t persistence = 0;         // TrackBit()s of the tracks that run past the duration

protected:
    // The current colour as written into vertices (premultiplied for kind 6).
    D3DCOLOR VertexColor() const;
    // A colour premultiplied by its alpha for kind 6, else unchanged.
    D3DCOLOR ColorForKind(D3DCOLOR argb) const;
    // Writes its vertices locally and draws them with its format and texture.
    bool DrawOwnVertices(D3DPRIMITIVETYPE type, UINT primitives);
    // The current rectangle scaled to the image inside a padded texture.
    void TextureRect(float out[4]) const;

private:
    bool RunTrack(BillboardTrack slot);
};

// A quad lying in 3-D space.
class CPrimitive : public CBillboard {
public:
    CPrimitive(const BillboardRecord& record, double duration, int32_t kind, bool orient, const D3DXVECTOR3& axis,
               bool face_camera);
    int32_t WriteVertices(void* memory) override;
    DWORD GetFVF() const override { return kWorldVertexFVF; }
    UINT GetStride() const override { return sizeof(BillboardWorldVertex); }

    D3DXVECTOR3 axis;
    uint8_t orient = 0;       // the axis is the quad's normal
    uint8_t face_camera = 0;  // the quad turns about the axis towards the camera
};

// One screen triangle: three corners relative to the position.
class CTriangle : public CBillboard {
public:
    CTriangle(const BillboardRecord& record, double duration, int32_t kind, bool orient, const D3DXVECTOR3& axis);
    bool DrawSingle() override;
    int32_t WriteVertices(void* memory) override;

    D3DXVECTOR3 corners[3] = {};
    D3DXVECTOR2 uv_offsets[3] = {};
    D3DCOLOR corner_colors[3] = {};
    uint8_t orient = 0;
    D3DXVECTOR3 axis;
};

// A quad in screen pixels: the position is (x, y, depth), or, with project,
// a 3-D point projected like a CBillboard's. Size and pivot are in pixels.
class C2DPlane : public CBillboard {
public:
    C2DPlane(const BillboardRecord& record, double duration, int32_t kind, bool project_point = false);
    int32_t WriteVertices(void* memory) override;

    uint8_t project = 0;
};

// A CBillboard that leaves a still copy of itself every `interval` seconds,
// which replays its other tracks over `lifetime`.
class CBBAfter : public CBillboard {
public:
    CBBAfter(const BillboardRecord& record, double duration, int32_t kind) : CBillboard(record, duration, kind) {}
    bool Update(double dt) override;
    bool SpawnTrailCopy();

    double interval = 0;
    double lifetime = 0;
};

// Loop modes of a sprite sheet.
inline constexpr int32_t kSpriteLoopRepeat = 1;
inline constexpr int32_t kSpriteLoopHold = 2;

struct SpriteSheet {
    int32_t loop_mode = 0;      // 1 repeat, 2 hold the last cell, other: the first cell after the end
    double period = 1;          // seconds for one run through the cells
    float cell_width = 0, cell_height = 0;  // in texture-rectangle units
    uint32_t columns = 1;
    uint32_t rows = 1;          // not used for picking
    uint32_t cell_count = 1;
    uint32_t first_cell = 0;
    curve_t easing = nullptr;   // on time / period; null = linear
};

// The cell rectangle (U0, V0, U1, V1) shown at `time`.
void PickSpriteCell(const SpriteSheet& sheet, double time, float out[4]);

class CBBSprite : public CBillboard {
public:
    CBBSprite(const SpriteSheet& sheet, const BillboardRecord& record, double duration, int32_t kind);
    bool Update(double dt) override;

    SpriteSheet sheet;
};

class CPRSprite : public CPrimitive {
public:
    CPRSprite(const SpriteSheet& sheet, const BillboardRecord& record, double duration, int32_t kind, bool orient,
              const D3DXVECTOR3& axis);
    bool Update(double dt) override;

    SpriteSheet sheet;
};

// The placement of a world quad or triangle: rotation (about the axis, or
// about y and then turned onto the axis with `orient`) and the translation.
D3DXMATRIX* BillboardPlacement(D3DXMATRIX* out, const D3DXVECTOR3& position, float rotation, bool orient,
                               const D3DXVECTOR3& axis);

// The fire-ball building block: returns the ball (kind 5, not in a manager:
// the caller owns, updates and draws it) moving from `position` by
// `distance` in the direction `angle`, and hands a fading "smoke" trail
// (CBBAfter) to its manager.
CBillboard* MakeFireBallPair(double duration, const D3DXVECTOR3& position, float size, D3DCOLOR color, float angle,
                             float distance, curve_t easing);
