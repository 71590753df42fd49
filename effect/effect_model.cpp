/*
 * Builds grid meshes in managed Direct3D 9 buffers, animates them as effects, and breaks them into
 * loose triangles when their life ends. A shape is built first, because the colour writes, drawing
 * and shattering all work on the buffers that the build creates. On an update the effect evaluates
 * its tracks from the base values in its parameters and passes changed colours to the mesh;
 * drawing then derives the world and texture matrices from the current values. Once the time
 * reaches the duration, an end callback can use the same two matrices to spawn the pieces where
 * the mesh last stood. The vertex layout, rows of columns + 1 vertices, is shared by the index
 * builder, the shape builder and the row-wise colour writers.
 */
#include "effect/effect_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "effect/billboard.h"
#include "effect/billboard_manager.h"
#include "effect/effect_builders.h"
#include "effect/effect_files.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/state_guards.h"

namespace {

using namespace effect_math;

D3DCOLOR Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// A channel of a ramp: >= 1 gives 255, <= 0 gives 0, else rounded.
uint32_t RampByte(double v) {
    if (v >= 1) return 255;
    if (v <= 0) return 0;
    // Adding 0.5 before the cast rounds to nearest: 0.5 gives 128 here, while PackByte truncates
    // the same value to 127.
    return uint32_t(v * 255 + 0.5);
}

// A track's channel packed to a byte: trunc(value x 255), kept within a byte.
uint32_t PackByte(float v) { return uint32_t(std::clamp(std::trunc(double(v) * 255.0), 0.0, 255.0)); }

// The output order is r, g, b, a, although alpha is the top byte of the packed colour. The colour
// tracks and SetColorRamp use this order; Argb takes alpha first.
void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

// A null curve means linear. The result is not clamped here, so a curve may overshoot 0..1 and the
// callers clamp the final channel instead.
float Ease(curve_t easing, double x) { return easing ? easing(x) : float(x); }

// The file part of a path without folder and extension (at most 511 characters).
void BareName(const char* path, char (&out)[512]) {
    out[0] = 0;
    if (!path) return;
    const char* start = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') start = p + 1;
    size_t n = strnlen(start, sizeof out - 1);
    // The first dot ends the name, not the last one: "ice.v2.dds" becomes "ice". The search covers
    // just the n characters kept, so it stays within the cut-off name.
    if (const char* dot = static_cast<const char*>(std::memchr(start, '.', n))) n = size_t(dot - start);
    std::memcpy(out, start, n);
    out[n] = 0;
}

}  // namespace

// ---- buffers

template <class Interface>
bool CBuffer<Interface>::Resize(UINT new_count, bool keep) {
    if (new_count == count) return true;
    if (new_count == 0) {
        ReleaseBuffer();
        return true;
    }
    Interface* made = Create(new_count);
    if (!made) return false;
    // On a first build there is no old buffer, so `keep` has no effect and the new contents stay
    // unwritten until the caller fills them.
    if (keep && buffer) {
        void* from = nullptr;
        void* to = nullptr;
        bool copied = SUCCEEDED(buffer->Lock(0, 0, &from, D3DLOCK_NOSYSLOCK));
        // If the second lock fails, the old buffer must be unlocked again, because it remains in
        // use after the failure.
        if (copied && FAILED(made->Lock(0, 0, &to, D3DLOCK_NOSYSLOCK))) {
            buffer->Unlock();
            copied = false;
        }
        if (!copied) {
            made->Release();
            return false;
        }
        // The smaller count bounds the copy on both sides: going from 27 to 10 elements copies 10,
        // going from 10 to 27 copies 10 and leaves the last 17 unset.
        std::memcpy(to, from, size_t(std::min(new_count, count)) * stride);
        made->Unlock();
        buffer->Unlock();
    }
    // The old buffer is let go after the new one is complete, which is what lets every failure
    // above leave the object unchanged.
    ReleaseBuffer();
    buffer = made;
    count = new_count;
    return true;
}

// A non-null result has to be matched by Unlock before the buffer is drawn. After a null result
// there is nothing to unlock.
template <class Interface>
void* CBuffer<Interface>::Lock() {
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK))) return nullptr;
    return data;
}

template <class Interface>
void CBuffer<Interface>::Unlock() {
    if (buffer) buffer->Unlock();
}

template <class Interface>
void CBuffer<Interface>::ReleaseBuffer() {
    if (buffer) buffer->Release();
    buffer = nullptr;
    count = 0;
}

// The member bodies live in this source file, so the two interface types in use are instantiated
// here for other files to link against. A further buffer type would need its own line.
template class CBuffer<IDirect3DVertexBuffer9>;
template class CBuffer<IDirect3DIndexBuffer9>;

// The managed pool keeps a system-memory copy, so the contents outlive a device reset without
// being rebuilt. Usage 0 rather than write-only matters too: Resize, SetAlpha and Shatter read
// vertices back through the lock. The caller receives the one reference.
IDirect3DVertexBuffer9* CBasicVertexBuffer::Create(UINT n) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    IDirect3DVertexBuffer9* made = nullptr;
    if (!device || FAILED(device->CreateVertexBuffer(n * stride, 0, format, D3DPOOL_MANAGED, &made, nullptr)))
        return nullptr;
    return made;
}

IDirect3DIndexBuffer9* CBasicIndexBuffer::Create(UINT n) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    IDirect3DIndexBuffer9* made = nullptr;
    if (!device ||
        FAILED(device->CreateIndexBuffer(n * stride, 0, D3DFORMAT(format), D3DPOOL_MANAGED, &made, nullptr)))
        return nullptr;
    return made;
}

// ---- C3DModel

C3DModel::~C3DModel() { ReleaseBuffers(); }

// Deleting the block runs both buffer destructors, which drop the device references. Clearing the
// pointer makes a repeated call harmless and marks the model as having no shape.
void C3DModel::ReleaseBuffers() {
    delete buffers;
    buffers = nullptr;
}

// Lays out the topology and writes the indices; the vertices stay unset until BuildShape fills
// them. The old shape goes first, so a refused size or a failed buffer leaves the model with none.
bool C3DModel::CreateGrid(uint32_t columns_, uint32_t rows_) {
    ReleaseBuffers();
    // 16-bit indices address at most 65536 vertices.
    if (columns_ == 0 || rows_ == 0 || uint64_t(columns_ + 1) * (rows_ + 1) > 65536u) return false;
    columns = columns_;
    rows = rows_;
    buffers = new ModelBuffers;
    // One vertex more than the columns, because the seam needs two vertices at the same place with
    // u = 0 and u = 1. A grid of 8 x 2 has 9 * 3 = 27 vertices and 8 * 2 * 6 = 96 indices.
    const uint32_t per_row = columns + 1;
    if (!buffers->vertices.Resize(per_row * (rows + 1), true) || !buffers->indices.Resize(columns * rows * 6, true)) {
        ReleaseBuffers();
        return false;
    }
    auto* index = static_cast<uint16_t*>(buffers->indices.Lock());
    if (!index) {
        ReleaseBuffers();
        return false;
    }
    for (uint32_t c = 0; c < rows; ++c) {
        for (uint32_t j = 0; j < columns; ++j) {
            // `a` is a cell's corner in row c and `b` the one below it in the next row. With 9
            // vertices per row the first cell gives the triangles 0, 1, 9 and 1, 10, 9. The 16-bit
            // casts lose nothing, since the size check keeps the highest index at 65535.
            const uint16_t a = uint16_t(c * per_row + j), b = uint16_t((c + 1) * per_row + j);
            const uint16_t tri[6] = {a, uint16_t(a + 1), b, uint16_t(a + 1), uint16_t(b + 1), b};
            std::memcpy(index, tri, sizeof tri);
            index += 6;
        }
    }
    buffers->indices.Unlock();
    return true;
}

// Calls `at` for every grid vertex, with the angle around the y axis and the fraction e from first
// row (0) to last row (1). New vertices take the current `color`, so a colour stored before the
// build applies to the whole mesh.
bool C3DModel::BuildShape(uint32_t columns_, uint32_t rows_,
                          const std::function<D3DXVECTOR3(float angle, float e)>& at) {
    if (!CreateGrid(columns_, rows_)) return false;
    auto* v = static_cast<EffectModelVertex*>(buffers->vertices.Lock());
    if (!v) {
        ReleaseBuffers();
        return false;
    }
    for (uint32_t i = 0; i <= rows; ++i) {
        const float e = float(i) / float(rows);
        for (uint32_t j = 0; j <= columns; ++j) {
            const float f = float(j) / float(columns);
            // The angle runs from -pi/2 to 3pi/2, a full turn. With 4 columns, j = 1 gives f =
            // 0.25 and angle 0.
            const D3DXVECTOR3 p = at(f * kTwoPi - kHalfPi, e);
            *v++ = EffectModelVertex{p.x, p.y, p.z, color, f, e};
        }
    }
    buffers->vertices.Unlock();
    return true;
}

bool C3DModel::BuildCylinder(uint32_t columns_, uint32_t rows_, float r0, float r1) {
    return BuildShape(columns_, rows_, [&](float angle, float e) {
        // The radius is linear in e: r0 = 1 and r1 = 3 give radius 2 at height 0.5. A zero radius
        // collapses that row to a point and makes a cone.
        const float radius = r0 + (r1 - r0) * e;
        return D3DXVECTOR3(std::cos(angle) * radius, 1 - e, std::sin(angle) * radius);
    });
}

bool C3DModel::BuildSphere(uint32_t columns_, uint32_t rows_, float theta0, float theta1) {
    return BuildShape(columns_, rows_, [&](float angle, float e) {
        // The quarter turn makes sin(phi) the cosine of the polar angle, so 0 lands at y = 1 and
        // pi at y = -1. In between cos(phi) is negative, which turns the band half way round: its
        // seam lies at +z, where the cylinder's lies at -z.
        const float phi = theta0 + (theta1 - theta0) * e + kHalfPi;
        return D3DXVECTOR3(std::cos(angle) * std::cos(phi), std::sin(phi), std::sin(angle) * std::cos(phi));
    });
}

// Vertices are stored row after row, so integer division recovers the row: with 9 per row, vertex
// 20 is in row 2. The buffer is locked during the callbacks, so `write` must not resize or release
// it.
bool C3DModel::WriteRows(const std::function<void(uint32_t row, EffectModelVertex& v)>& write) {
    if (!buffers) return false;
    auto* v = static_cast<EffectModelVertex*>(buffers->vertices.Lock());
    if (!v) return false;
    const uint32_t per_row = columns + 1;
    for (uint32_t k = 0; k < buffers->vertices.count; ++k) write(k / per_row, v[k]);
    buffers->vertices.Unlock();
    return true;
}

bool C3DModel::SetColor(D3DCOLOR argb) {
    // `color` is updated after the vertices were written. On a model without a shape this returns
    // false and the stored colour stays as it was.
    if (!WriteRows([&](uint32_t, EffectModelVertex& v) { v.color = argb; })) return false;
    color = argb;
    return true;
}

bool C3DModel::SetColorRamp(float r0, float g0, float b0, float a0, float r1, float g1, float b1, float a1,
                            curve_t easing) {
    // Blends the channels at weight w and packs them. Red from 0.2 to 1 at w = 0.5 is 0.6, stored
    // as 153. A weight outside 0..1 is caught by RampByte.
    auto at = [&](double w) {
        auto ch = [&](float p, float q) { return RampByte(double(p) + double(q - p) * w); };
        return Argb(ch(a0, a1), ch(r0, r1), ch(g0, g1), ch(b0, b1));
    };
    if (!WriteRows([&](uint32_t row, EffectModelVertex& v) {
            v.color = at(double(Ease(easing, rows ? double(row) / double(rows) : 0.0)));
        }))
        return false;
    // One stored colour cannot hold a ramp, so the start colour at weight 0 is kept, without
    // easing. A shape built later gets it on all rows.
    color = at(0);
    return true;
}

bool C3DModel::SetAlpha(int32_t alpha) {
    // Clamping first keeps the shifted value inside the top byte, so the colour channels below it
    // are not disturbed.
    const uint32_t a = uint32_t(std::clamp(alpha, 0, 255));
    if (!WriteRows([&](uint32_t, EffectModelVertex& v) { v.color = (v.color & 0x00FFFFFFu) | a << 24; }))
        return false;
    color = (color & 0x00FFFFFFu) | a << 24;
    return true;
}

bool C3DModel::SetAlphaRamp(int32_t a0, int32_t a1, curve_t easing) {
    return WriteRows([&](uint32_t row, EffectModelVertex& v) {
        const double w = double(Ease(easing, rows ? double(row) / double(rows) : 0.0));
        // The eased difference is truncated toward zero before it is added: from 200 to 50 at w =
        // 0.33 gives 200 - 49 = 151. The wide type and the clamp absorb curves that overshoot.
        // `color` is not touched by this ramp.
        const int64_t a = std::clamp<int64_t>(a0 + int64_t(std::trunc(w * double(a1 - a0))), 0, 255);
        v.color = (v.color & 0x00FFFFFFu) | uint32_t(a) << 24;
    });
}

void C3DModel::DrawPrimitives() {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device || !buffers || !buffers->vertices.buffer || !buffers->indices.buffer) return;
    device->SetIndices(buffers->indices.buffer);
    device->SetStreamSource(0, buffers->vertices.buffer, 0, buffers->vertices.stride);
    device->SetFVF(buffers->vertices.format);
    // Three indices make one triangle of the list, so the 96 indices of an 8 x 2 grid draw 32
    // triangles.
    device->DrawIndexedPrimitive(buffers->primitive, 0, 0, buffers->vertices.count, 0, buffers->indices.count / 3);
}

void C3DModel::Draw() {
    if (!buffers) return;
    // Vertices without normals cannot be lit and carry their own colour, so lighting is off unless
    // the format has normals. The guard has to stay in scope across the draw.
    RenderStateGuard lighting(D3DRS_LIGHTING, FALSE, (buffers->vertices.format & D3DFVF_NORMAL) == 0);
    DrawPrimitives();
}

// Reads the mesh under both locks, moves its corners through `world` and its coordinates through
// `texture`, then spawns a billboard per triangle. The pieces hold their own copies, so they do
// not depend on this model afterwards. A null matrix leaves the stored values as they are.
bool C3DModel::Shatter(const char* texture_name, double life_factor, float speed, int32_t kind,
                       const D3DXMATRIX* world, const D3DXMATRIX* texture) {
    if (!buffers) return false;
    auto* v = static_cast<EffectModelVertex*>(buffers->vertices.Lock());
    if (!v) return false;
    auto* index = static_cast<const uint16_t*>(buffers->indices.Lock());
    if (!index) {
        buffers->vertices.Unlock();
        return false;
    }
    const uint32_t n = buffers->vertices.count;
    std::vector<D3DXVECTOR3> pos(n);
    std::vector<D3DXVECTOR2> uv(n);
    D3DXVECTOR3 centre(0, 0, 0);
    for (uint32_t k = 0; k < n; ++k) {
        pos[k] = D3DXVECTOR3(v[k].x, v[k].y, v[k].z);
        if (world) D3DXVec3TransformCoord(&pos[k], &pos[k], world);
        uv[k] = D3DXVECTOR2(v[k].u, v[k].v);
        if (texture) {
            const D3DXMATRIX& m = *texture;
            // Multiplies (u, v, 1) by the first three rows, matching the layout GetTextureMatrix
            // writes. For a rectangle from u 0.25 to 0.75, _11 is 0.5 and _31 is 0.25, so u = 1
            // becomes 0.75.
            uv[k] = D3DXVECTOR2(v[k].u * m._11 + v[k].v * m._21 + m._31, v[k].u * m._12 + v[k].v * m._22 + m._32);
        }
        centre += pos[k];
    }
    if (n) centre = centre * (1.0f / float(n));

    for (uint32_t t = 0; t + 2 < buffers->indices.count + 0u; t += 3) {
        const uint16_t c[3] = {index[t], index[t + 1], index[t + 2]};
        if (c[0] >= n || c[1] >= n || c[2] >= n) continue;
        const D3DXVECTOR3 centroid = (pos[c[0]] + pos[c[1]] + pos[c[2]]) * 0.33333334f;
        BillboardRecord record;
        MakeBillboardRecord(&record, centroid, D3DXVECTOR2(1, 1), 0, 0xFFFFFFFFu, nullptr);
        D3DXVECTOR3 axis;
        RandomDirection(&axis);
        const double life = double(RandomFloat(0.7f, 1.3f)) * life_factor;
        auto* tri = static_cast<CTriangle*>(
            AddBillboard(texture_name, new (std::nothrow) CTriangle(record, life, kind, false, axis), false));
        // A piece that could not be added is skipped; the remaining triangles still fly.
        if (!tri) continue;
        for (int i = 0; i < 3; ++i) {
            // Corners are stored relative to the centroid, which is the position in the record, so
            // the piece can move and spin about its own middle. The vertex colours go along and
            // preserve a ramp or fade in progress.
            tri->corners[i] = pos[c[i]] - centroid;
            tri->uv_offsets[i] = uv[c[i]];
            tri->corner_colors[i] = v[c[i]].color;
        }
        D3DXVECTOR3 out = centroid - centre;
        D3DXVec3Normalize(&out, &out);
        // Pieces fly away from the average of all vertices, with the speed varied by 30 percent: a
        // speed of 13 gives 9.1 to 16.9.
        const D3DXVECTOR3 velocity = out * (RandomFloat(0.7f, 1.3f) * speed);
        tri->SetTrack(kTrackPosition, TrackRateVec3, t_sqrt, &velocity.x);
        const float rate = RandomFloat(-kPi, kPi);
        tri->SetTrack(kTrackRotation, TrackRateFloat, t_lerp, &rate);
        const float fade_in = 0, fade_out = 0.7f;
        tri->SetTrack(kTrackAlpha, TrackFadeEnvelope, t_lerp, &fade_in, &fade_out);
    }
    buffers->indices.Unlock();
    buffers->vertices.Unlock();
    return true;
}

// ---- CEffectModel

CEffectModel::CEffectModel(const EffectModelParams& params_, double duration_, int kind_)
    : CEffect(kind_, 1, 1, 0, kRegisterByKind),
      params(params_),
      duration(duration_),
      position(params_.position),
      scale(params_.scale),
      angle(params_.angle),
      color0(params_.color0),
      color1(params_.color1) {
    std::memcpy(rect, params_.rect, sizeof rect);
    // The build reads this colour, so all rows start with color0 even when color1 differs.
    model.color = params_.color0;
}

CEffectModel::~CEffectModel() {
    if (texture) texture->Release();
}

void CEffectModel::SetTrack(ModelTrack slot, track_fn_t fn, const track_easing_t& easing, const float* p1,
                            const float* p2) {
    if (slot < 0 || slot >= kModelTrackCount) return;
    ModelTrackSlot& s = tracks[slot];
    // Storing TrackConstant for null lets Update call through the pointer without a test, and it
    // also makes active() false.
    s.fn = fn ? fn : TrackConstant;
    s.easing = easing;
    std::fill(std::begin(s.p1), std::end(s.p1), 0.0f);
    std::fill(std::begin(s.p2), std::end(s.p2), 0.0f);
    // Floats per track, in the order of ModelTrack; the two must change together. A caller's p1 or
    // p2 must supply at least this many, 3 for the position and 4 for the rectangle. Unused
    // entries stay zero from the fill above.
    static constexpr int kCounts[kModelTrackCount] = {3, 3, 1, 4, 4, 4, 1};
    if (p1) std::copy(p1, p1 + kCounts[slot], s.p1);
    if (p2) std::copy(p2, p2 + kCounts[slot], s.p2);
}

bool CEffectModel::SetTexture(const char* name) {
    D3DTexture* loaded = nullptr;
    // The new texture is loaded before the old one is released, so a failed load leaves the effect
    // with its current texture.
    if (!LoadEffectTexture(&loaded, name, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE)) return false;
    if (texture) texture->Release();
    texture = loaded;
    return true;
}

// Compares `time` with the duration but does not advance it; `dt` is merely handed to the frame
// callback. Past the end no track is evaluated, and an end callback that returns true is called
// again on the next update.
bool CEffectModel::Update(double dt) {
    if (time >= duration) return end_callback ? end_callback(this) : false;
    // The base comes from `params`, which the tracks do not modify, so results do not build up
    // from frame to frame.
    auto run = [&](ModelTrack slot, float* out, const float* base) {
        const ModelTrackSlot& s = tracks[slot];
        s.fn(out, base, time, duration, s.easing, s.p1, s.p2);
    };
    run(kModelPosition, &position.x, &params.position.x);
    run(kModelScale, &scale.x, &params.scale.x);
    run(kModelAngle, &angle, &params.angle);
    run(kModelRect, rect, params.rect);

    // With both colour tracks inactive this block is skipped, and colours written straight to the
    // mesh are left alone.
    if (tracks[kModelColor0].active() || tracks[kModelColor1].active()) {
        float base0[4], base1[4], c0[4], c1[4];
        ColorToFloats(params.color0, base0);
        ColorToFloats(params.color1, base1);
        // Starting from the base values gives both ends a defined colour when one of the two
        // tracks is inactive.
        std::copy(base0, base0 + 4, c0);
        std::copy(base1, base1 + 4, c1);
        run(kModelColor0, c0, base0);
        run(kModelColor1, c1, base1);
        const D3DCOLOR p0 = Argb(PackByte(c0[3]), PackByte(c0[0]), PackByte(c0[1]), PackByte(c0[2]));
        const D3DCOLOR p1 = Argb(PackByte(c1[3]), PackByte(c1[0]), PackByte(c1[1]), PackByte(c1[2]));
        // Comparing the packed colours avoids locking the vertex buffer when the change is too
        // small to alter a byte.
        if (p0 != color0 || p1 != color1) {
            if (p0 == p1) {
                model.SetColor(p0);
            } else {
                float f0[4], f1[4];
                ColorToFloats(p0, f0);
                ColorToFloats(p1, f1);
                model.SetColorRamp(f0[0], f0[1], f0[2], f0[3], f1[0], f1[1], f1[2], f1[3], color_easing);
            }
        }
        color0 = p0;
        color1 = p1;
    }

    // Runs after the colour tracks, so its alpha replaces theirs. The factor applies to the
    // parameter alpha, not to last frame's: 200 at a factor of 0.5 is 100 however many frames have
    // passed.
    if (tracks[kModelAlpha].active()) {
        const float one = 1.0f;
        float f = 1.0f;
        run(kModelAlpha, &f, &one);
        const int32_t a0 = int32_t(std::trunc(double(AlphaOf(params.color0)) * double(f)));
        const int32_t a1 = int32_t(std::trunc(double(AlphaOf(params.color1)) * double(f)));
        if (a0 != int32_t(AlphaOf(color0)) || a1 != int32_t(AlphaOf(color1))) {
            if (a0 == a1) model.SetAlpha(a0);
            else model.SetAlphaRamp(a0, a1, alpha_easing);
        }
        color0 = (color0 & 0x00FFFFFFu) | uint32_t(std::clamp(a0, 0, 255)) << 24;
        color1 = (color1 & 0x00FFFFFFu) | uint32_t(std::clamp(a1, 0, 255)) << 24;
    }
    // Coming last, the callback sees this frame's track results and can override them before the
    // draw.
    if (frame_callback) frame_callback(*this, dt);
    return true;
}

// Combines scale, rotation and translation for row vectors, where the left matrix acts first. With
// `aim` the model spins by `angle` about its own y axis and is then tilted so that y points along
// `axis`; otherwise it turns by `angle` about `axis` itself.
D3DXMATRIX* CEffectModel::GetWorldMatrix(D3DXMATRIX* out) const {
    static const D3DXVECTOR3 kUp(0, 1, 0);
    D3DXMATRIX rotation, turn;
    if (aim) {
        if (angle == 0) D3DXMatrixIdentity(&rotation);
        else D3DXMatrixRotationAxis(&rotation, &kUp, angle);
        D3DXQUATERNION q;
        RotationBetween(&q, &kUp, &axis);
        D3DXMatrixRotationQuaternion(&turn, &q);
        D3DXMatrixMultiply(&rotation, &rotation, &turn);
    } else {
        D3DXQUATERNION q;
        D3DXQuaternionRotationAxis(&q, &axis, angle);
        D3DXMatrixRotationQuaternion(&rotation, &q);
    }
    if (face_viewer) {
        // The view direction points away from the viewer, so its negative is the target for the y
        // axis. This turn is applied after the model's own rotation.
        const D3DXVECTOR3 toward = -EffectView().view_direction;
        D3DXQUATERNION q;
        RotationBetween(&q, &kUp, &toward);
        D3DXMatrixRotationQuaternion(&turn, &q);
        D3DXMatrixMultiply(&rotation, &rotation, &turn);
    }
    D3DXMATRIX scaling, translation;
    D3DXMatrixScaling(&scaling, scale.x, scale.y, scale.z);
    D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
    // Scaling comes before rotation, so scale.y stretches the model along its own height even when
    // it is tilted.
    D3DXMatrixMultiply(out, &scaling, &rotation);
    D3DXMatrixMultiply(out, out, &translation);
    return out;
}

D3DXMATRIX* CEffectModel::GetTextureMatrix(D3DXMATRIX* out) const {
    // Maps the unit square onto the rectangle: the extent becomes the scale and the minimum corner
    // the offset.
    D3DXMatrixScaling(out, rect[2] - rect[0], rect[3] - rect[1], 0);
    // 2-D texture coordinates take their offset from the third row.
    out->_31 = rect[0];
    out->_32 = rect[1];
    out->_33 = 0;
    out->_34 = 1;
    out->_41 = rect[0];
    out->_42 = rect[1];
    return out;
}

// Sets the world transform and leaves it set, while the texture transform is saved and put back.
// Both paths return true, also without a device.
bool CEffectModel::Draw() {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return true;
    D3DXMATRIX world, tex, saved_tex;
    GetWorldMatrix(&world);
    GetTextureMatrix(&tex);
    D3D_SetTransform(D3DTS_WORLD, &world);
    const bool tex_saved = SUCCEEDED(device->GetTransform(D3DTS_TEXTURE0, &saved_tex));
    // The stage ignores its texture matrix unless this flag enables a two-component transform.
    TextureStageGuard ttf(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetTransform(D3DTS_TEXTURE0, &tex);
    D3D_SetTexture(0, texture);
    {
        RenderStateGuard cull(D3DRS_CULLMODE, cull_back ? D3DCULL_CCW : D3DCULL_NONE);
        RenderStateGuard z(D3DRS_ZENABLE, depth_test ? TRUE : FALSE);
        SamplerStateGuard u(0, D3DSAMP_ADDRESSU, address_mode);
        SamplerStateGuard v(0, D3DSAMP_ADDRESSV, address_mode);
        if (clip) device->SetClipPlane(0, clip_plane);
        // The value 1 is the bit for clip plane 0, the plane set just before.
        RenderStateGuard clipping(D3DRS_CLIPPLANEENABLE, 1, clip);
        model.Draw();
    }
    if (tex_saved) device->SetTransform(D3DTS_TEXTURE0, &saved_tex);
    return true;
}

// ---- end callbacks

namespace {

// The shatter both end callbacks begin with.
void ShatterOf(CEffectModel* effect) {
    char name[512];
    // The pieces look up their texture by bare name, so folder and extension are stripped from the
    // source path. An effect without a texture passes an empty name.
    BareName(effect->texture ? effect->texture->source_path : nullptr, name);
    D3DXMATRIX world, tex;
    effect->GetWorldMatrix(&world);
    effect->GetTextureMatrix(&tex);
    effect->model.Shatter(name, 1.0, 13.0f, effect->kind, &world, &tex);
}

void Spark(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float life, float width, uint32_t alpha) {
    CBillboard* trail = SpawnSparkTrail("cross_00", double(life), &from, &to, width, alpha << 24 | 0x6464C8u,
                                        EasePulse10);
    // The cast yields null both for a null trail and for another billboard type, so the field is
    // set just where it exists. A life of 0.9 gives 0.3.
    if (auto* after = dynamic_cast<CBBAfter*>(trail)) after->lifetime = double(life) / 3;
}

}  // namespace

bool ShatterModelEnd(CEffectModel* effect) {
    if (!effect) return false;
    ShatterOf(effect);
    if (effect->spark_radius == 0) return false;
    for (int i = 0; i < 2; ++i) {
        const float life = RandomFloat(0.7f, 1.1f);
        const float width = RandomFloat(0.6f, 1.2f);
        // A radius of 10 puts the end of the spark 7 to 13 units away.
        const float distance = RandomFloat(0.7f, 1.3f) * float(effect->spark_radius);
        const uint32_t alpha = RandomUintRange(80, 180);
        D3DXVECTOR3 d;
        RandomDirection(&d);
        const D3DXVECTOR3 to = effect->position + d * distance;
        Spark(effect->position, to, life, width, alpha);
    }
    return false;
}

bool ShatterModelEndIce(CEffectModel* effect) {
    if (!effect) return false;
    ShatterOf(effect);
    if (effect->spark_radius == 0) return false;
    const float radius = float(effect->spark_radius);
    for (int i = 0; i < 2; ++i) {
        const float life = RandomFloat(0.7f, 1.1f);
        const float width = RandomFloat(0.6f, 1.2f);
        const uint32_t alpha = RandomUintRange(80, 180);
        const float distance = RandomFloat(0.7f, 1.3f) * radius;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        D3DXVECTOR3 to = effect->position + d * distance;
        // Raising the end point by the full distance turns the sparks upward: for a unit
        // direction, even one straight down ends level with the effect.
        to.y += distance;
        Spark(effect->position, to, life, width, alpha);
    }
    // Four shards, two thrown steeply and two flatter. The lift is multiplied by the distance
    // below, so 2 at distance 10 adds 20 to the height.
    static constexpr float kLift[4] = {2, 2, 1, 1};
    for (float lift : kLift) {
        const float size = RandomFloat(0.1f, 0.04f) * radius;
        const double life = RandomDouble(0.4, 0.5);
        const float angle = RandomFloat(0, kTwoPi);
        BillboardRecord record;
        MakeBillboardRecord(&record, effect->position, D3DXVECTOR2(size, size), angle, 0xC86464C8u, nullptr);
        CBillboard* shard = AddBillboard("ice_01", new (std::nothrow) CBillboard(record, life, 5), false);
        if (!shard) continue;
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const float distance = RandomFloat(0.7f * radius, 1.3f * radius);
        const D3DXVECTOR3 to = effect->position + D3DXVECTOR3(d.x, d.y + lift, d.z) * distance;
        shard->SetTrack(kTrackPosition, TrackBlendVec3, t_sqrt, &to.x);
        const float fade_in = 0.1f, fade_out = 0.7f;
        shard->SetTrack(kTrackAlpha, TrackFadeEnvelope, t_lerp, &fade_in, &fade_out);
        // Start times at or below zero, down to -0.15, keep the four shards from running in step.
        shard->time = RandomDouble(0, -0.15);
    }
    return false;
}

// ---- colour sets

D3DCOLOR TypeParticleColor(int type) {
    switch (type) {
        case 1: return 0xC8C85032u;
        case 2: return 0xC86464C8u;
        case 3: return 0xC832C832u;
        case 4: return 0xC8969632u;
        case 5: return 0xC8643296u;
        default: return 0xC8C86432u;
    }
}

// The alpha byte is zero here, so a caller that needs an opaque or fading colour has to add its
// own alpha.
D3DCOLOR TypeFlashColorA(int type) {
    switch (type) {
        case 1: return 0xC85032u;
        case 2: return 0x6464C8u;
        case 3: return 0x32C832u;
        case 4: return 0x969632u;
        case 5: return 0xC86496u;
        default: return 0xC86432u;
    }
}

// Has no alpha either. This set alone lists type 6, whose colour equals the default of
// TypeFlashColorA; its own default is a different one.
D3DCOLOR TypeFlashColorB(int type) {
    switch (type) {
        case 1: return 0xC83232u;
        case 2: return 0x3232C8u;
        case 3: return 0x145014u;
        case 4: return 0x969632u;
        case 5: return 0x28143Cu;
        case 6: return 0xC86432u;
        default: return 0xC85032u;
    }
}
