/*
 * Draws one frame of a field map through a chain of render passes. RenderField first has
 * PrepareFieldResources create or drop targets, images and shaders to match the feature bits, then
 * runs the reflection pass, the under-water pass, the background, the main layers and the glare
 * composite, in that order because later passes can use what earlier ones drew. The passes share
 * the FieldRenderState from FieldState(): its texture slots decide which passes run, and passMask
 * is set before each DrawFieldLayers call. DrawSceneFieldFrame wraps this for a whole scene, with
 * a scoped callback and flat 2D states left behind at the end.
 */
#include "field/field_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/effect_table.h"
#include "field/field_constants.h"
#include "field/field_map.h"
#include "field/field_material.h"
#include "field/field_neighbours.h"
#include "field/field_shader.h"
#include "field/geometry.h"
#include "field/layer_draw.h"
#include "field/model.h"
#include "field/shadow_map.h"
#include "field/vector_utils.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"

namespace field {

namespace {

// Upper bound on the side that ReflectTargetSize returns, since each quality level doubles the
// size.
constexpr uint32_t kMaxTargetSide = 4096;

// Falls back to X8R8G8B8 without an application, or when the format is D3DFMT_UNKNOWN, which
// Direct3D 9 allows for a windowed swap chain but not for creating a texture.
D3DFORMAT BackBufferFormat() {
    D3DApplication* app = D3DApplication::Get();
    return app && app->params.BackBufferFormat != D3DFMT_UNKNOWN ? app->params.BackBufferFormat : D3DFMT_X8R8G8B8;
}

// Gives 0 by 0 without an application; MakeTarget then refuses the size, so the failure reaches
// the caller as a null target.
void BackBufferSize(UINT* w, UINT* h) {
    D3DApplication* app = D3DApplication::Get();
    *w = app ? app->params.BackBufferWidth : 0;
    *h = app ? app->params.BackBufferHeight : 0;
}

// A render-target texture of the back-buffer format, named; null on failure.
D3DTexture* MakeTarget(UINT w, UINT h, const char* name) {
    if (w == 0 || h == 0) return nullptr;
    D3DTexture* t = nullptr;
    // Render targets have to live in the default pool, so they must be released before the device
    // can be reset.
    if (FAILED(D3D_CreateTexture(&t, w, h, D3DUSAGE_RENDERTARGET, BackBufferFormat(), D3DPOOL_DEFAULT))) return nullptr;
    t->SetName(name);
    return t;
}

// Keeps `slot` when its width is `side`, else makes it anew; false on failure.
bool KeepOrMake(D3DTexture*& slot, UINT w, UINT h, const char* name) {
    if (slot && slot->texture_width == w && slot->texture_height == h) return true;
    // The old texture goes before the new one is made, so both never take video memory at once. On
    // failure the slot is left null, and the render passes read that as switched off.
    SafeRelease(slot);
    slot = MakeTarget(w, h, name);
    return slot != nullptr;
}

// Returns null when the path cannot be resolved or the file cannot be loaded; otherwise the caller
// owns the texture. The managed pool lets Direct3D restore the image after a device reset, unlike
// the targets from MakeTarget.
D3DTexture* LoadImage(const std::string& name) {
    resource_path_t path = resource_path_t::from_key(26, name.c_str());
    if (path.empty()) return nullptr;
    D3DTexture* t = nullptr;
    if (FAILED(D3D_CreateTextureFromFile(path, &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0)))
        return nullptr;
    return t;
}

// The box over the receiver materials of the opaque layers.
struct ReceiverBox {
    // Starts inside out, so the first material's bounds replace both corners. If no receiver is
    // found, lo stays above hi.
    D3DXVECTOR3 lo{kFloatMax, kFloatMax, kFloatMax};
    D3DXVECTOR3 hi{-kFloatMax, -kFloatMax, -kFloatMax};
};

// Material callback that grows the ReceiverBox passed as argument. It returns 1 on every path, so
// a skipped material or a failed bounding box gives the enumeration the same answer as a counted
// one.
int CollectReceiver(CModel*, D3DFrame*, D3DMesh* c, SModelMaterial* r, void* argument) {
    if (!c || !r) return 1;
    int32_t l = r->layer;
    // Only these layers count; a material flagged as a receiver in another layer does not enlarge
    // the shadow box.
    bool layer = l == kBlendCopy || l == kBlendCopyA || l == kBlendCopyM || l == kBlendMask || l == kBlendAnti;
    if (!(r->flags & MF_RECEIVER) || !layer) return 1;
    D3DXVECTOR3 lo, hi;
    if (FAILED(IndexedBoundingBox(c, r->vertices, &lo, &hi))) return 1;
    auto* box = static_cast<ReceiverBox*>(argument);
    box->lo = D3DXVECTOR3(std::min(box->lo.x, lo.x), std::min(box->lo.y, lo.y), std::min(box->lo.z, lo.z));
    box->hi = D3DXVECTOR3(std::max(box->hi.x, hi.x), std::max(box->hi.y, hi.y), std::max(box->hi.z, hi.z));
    return 1;
}

// The frame's clear colour: bgColor, or the fog colour with fog on, else black.
D3DCOLOR ClearColor(const SFieldMapInfo* info, DWORD fog_on, DWORD fog_color) {
    // A bgColor of 0 counts as not set, so black as a chosen background needs a nonzero alpha,
    // such as 0xFF000000.
    if (info && info->bgColor) return info->bgColor;
    return fog_on ? fog_color : 0xFF000000u;
}

// Stencil is added only when the buffer has one, because Direct3D 9 fails the whole Clear call if
// asked to clear a stencil that does not exist.
DWORD ClearFlags(bool colour) {
    DWORD f = D3DCLEAR_ZBUFFER | (colour ? D3DCLEAR_TARGET : 0);
    if (HasStencilBuffer()) f |= D3DCLEAR_STENCIL;
    return f;
}

void SetWholeViewport(UINT w, UINT h) {
    D3DVIEWPORT9 vp{0, 0, w, h, 0.0f, 1.0f};
    D3D_SetViewport(&vp);
}

// Field order must follow the Direct3D vertex layout named by kScreenFvf: transformed position
// with rhw, diffuse colour, then one texture coordinate pair.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Draws a pretransformed quad as a strip in the order top left, top right, bottom left, bottom
// right. The half-pixel shift lines texels up with pixels, as Direct3D 9 puts pixel centres on
// whole coordinates.
void DrawScreenQuad(D3DTexture* texture, const D3DRectF& r, D3DCOLOR color, float u0, float u1, float v0, float v1) {
    const ScreenVertex v[4] = {
        {r.left - 0.5f, r.top - 0.5f, 0, 1, color, u0, v0},
        {r.right - 0.5f, r.top - 0.5f, 0, 1, color, u1, v0},
        {r.left - 0.5f, r.bottom - 0.5f, 0, 1, color, u0, v1},
        {r.right - 0.5f, r.bottom - 0.5f, 0, 1, color, u1, v1},
    };
    D3DTexture::DrawPrimitive(texture, D3DPT_TRIANGLESTRIP, kScreenFvf, 2, v, sizeof(ScreenVertex));
}

// Heading of the view in radians: 0 when looking along +z and a quarter turn when looking along
// +x. Height plays no part.
float CameraYaw(const D3DApplication* app) {
    return std::atan2(app->target.x - app->eye.x, app->target.z - app->eye.z);
}

// Forces alpha to FF whatever ScaleFieldColor does to it, so the level acts on the colour channels
// alone.
D3DCOLOR Grey(float level) {
    D3DCOLOR g = ScaleFieldColor(0xFFFFFFFFu, level);
    return 0xFF000000u | (g & 0x00FFFFFFu);
}

// The sky plane of the reflection pass, a strip above the water.
void DrawSky(IDirect3DDevice9* dev, FieldRenderState& s, const SFieldMapInfo& info, CFieldMap* map,
             D3DCOLOR light_color, DWORD ambient, DWORD fog_on, DWORD fog_color, const D3DXVECTOR3& axis,
             float angle) {
    // Averages light and ambient channel by channel, alpha included. For example, FF and 40 give
    // (255 + 64) / 2 = 159, and the halving keeps each sum within its byte.
    D3DCOLOR colour = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        DWORD a = (light_color >> shift) & 0xFF, b = (ambient >> shift) & 0xFF;
        colour |= ((a + b) / 2) << shift;
    }
    // The scroll follows the field model's clock, so the sky stands still when there is no map or
    // model. The product is taken in double and narrowed afterwards.
    double t = map && map->fieldModel ? map->fieldModel->clock : 0.0;
    float w = info.skyHalfWidth, h = info.skyHeight, d = info.skyHalfDepth, r = info.skyRepeat;
    float su = float(info.skyScrollU * t), sv = float(info.skyScrollV * t);
    struct SkyVertex {
        float x, y, z;
        D3DCOLOR color;
        float u, v;
    };
    SkyVertex v[4] = {{-w, h, -d, colour, su, sv},
                      {w, h, -d, colour, su + r, sv},
                      {-w, h, d, colour, su, sv + r},
                      {w, h, d, colour, su + r, sv + r}};
    // Tilts the strip with the same axis and angle that RenderField found between the y axis and
    // the water normal, then moves it to waterBottom. Rotation comes first so that the strip turns
    // about its own origin.
    D3DXMATRIX turn, move, world;
    D3DXMatrixRotationAxis(&turn, &axis, angle);
    D3DXMatrixTranslation(&move, s.waterBottom.x, s.waterBottom.y, s.waterBottom.z);
    D3DXMatrixMultiply(&world, &turn, &move);
    D3D_SetTransform(D3DTS_WORLD, &world);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Lighting, ambient and fog are left changed here; RenderField sets all three again straight
    // after this call. Depth testing is off so that the layers drawn next cover the sky.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    D3DTexture::DrawPrimitive(s.sky, D3DPT_TRIANGLESTRIP, fvf, 2, v, sizeof(SkyVertex));
    // Device fog is off for the strip, so fog is imitated by a second untextured draw of the same
    // quad in the fog colour at alpha 80, about half strength. The blend states are read first and
    // put back, as the caller does not reset them.
    if (fog_on) {
        for (auto& x : v) x.color = (fog_color & 0x00FFFFFFu) | 0x80000000u;
        DWORD blend = 0, src = 0, dst = 0;
        dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        dev->GetRenderState(D3DRS_SRCBLEND, &src);
        dev->GetRenderState(D3DRS_DESTBLEND, &dst);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        D3DTexture::DrawPrimitive(nullptr, D3DPT_TRIANGLESTRIP, fvf, 2, v, sizeof(SkyVertex));
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        dev->SetRenderState(D3DRS_SRCBLEND, src);
        dev->SetRenderState(D3DRS_DESTBLEND, dst);
    }
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
}

// Shared by all callers in the process. CallRenderCallback reads it at call time, so it has to
// change together with drawHook and drawHookContext.
FieldRenderCallback g_render_callback = nullptr;

// Adapts the hook signature to the public callback: the map argument is dropped and the stored
// context is passed instead. Without a callback it answers 1.
int CallRenderCallback(int stage, uint32_t mask, CFieldMap*) {
    FieldRenderState& s = FieldState();
    return g_render_callback ? g_render_callback(stage, mask, s.drawHookContext) : 1;
}

}  // namespace

// Installs the callback with its context, or clears hook and context together when callback is
// null, so that no old user pointer is left behind.
void SetFieldRenderCallback(FieldRenderCallback callback, void* user) {
    FieldRenderState& s = FieldState();
    g_render_callback = callback;
    s.drawHook = callback ? CallRenderCallback : nullptr;
    s.drawHookContext = callback ? user : nullptr;
}

// The initialisers copy the callback, hook and context before the body overwrites them. The hook
// is saved separately because it may be something other than CallRenderCallback.
ScopedFieldRenderCallback::ScopedFieldRenderCallback(FieldRenderCallback callback, void* user)
    : saved_callback_(g_render_callback),
      saved_hook_(FieldState().drawHook),
      saved_context_(FieldState().drawHookContext) {
    SetFieldRenderCallback(callback, user);
}

// Writes the three values back directly. Going through SetFieldRenderCallback would replace a
// foreign hook with CallRenderCallback or with null. Nested scopes unwind correctly because each
// one restores what it found.
ScopedFieldRenderCallback::~ScopedFieldRenderCallback() {
    FieldRenderState& s = FieldState();
    g_render_callback = saved_callback_;
    s.drawHook = saved_hook_;
    s.drawHookContext = saved_context_;
}

// Smallest power of two, at least 256, that holds the shorter side. For 1024 by 768 the side is
// 768 and the base doubles from 256 through 512 to 1024. The limit of 1 << 30 keeps the shift from
// overflowing.
uint32_t FieldBaseSize(uint32_t width, uint32_t height) {
    uint32_t side = std::min(width, height), base = 256;
    while (base < side && base < (1u << 30)) base <<= 1;
    return base;
}

// Side of the square water targets: a quarter of the base at level 1, or half of it for the
// under-water target, doubled per level. Level 2 with base 1024 and divisor 1 gives 2 * 256 = 512,
// or 1024 under water. Level 0 or a zero divisor gives 0, which MakeTarget rejects.
uint32_t ReflectTargetSize(int level, uint32_t base, uint32_t divisor, bool under) {
    if (level <= 0 || divisor == 0) return 0;
    // The level is capped at 12 doublings and the product taken in 64 bits, since 4096 times a
    // large base would not fit in 32.
    uint64_t scale = uint64_t(1) << std::min(level - 1, 12);
    uint64_t side = scale * (under ? base / 2 : base / 4) / divisor;
    return uint32_t(std::min<uint64_t>(side, kMaxTargetSide));
}

// Brings the shared slots into line with the settings and feature bits. It only ever clears
// feature bits, so something that failed to load is not tried again until the bit is set
// elsewhere. Slots that still fit are kept from frame to frame.
void PrepareFieldResources(SFieldMapInfo* info, CFieldMap* map) {
    FieldRenderState& s = FieldState();
    // Divisor and base size.
    UINT divisor = 1u << std::min(std::max(FieldReduceLevel(), 0), 8);
    // The divisor is global and is put back to 1 on the last line, so an early return added in
    // between would leave it in force for later textures.
    D3D_SetTextureDivisor(divisor);
    UINT bw, bh;
    BackBufferSize(&bw, &bh);
    uint32_t base = FieldBaseSize(bw, bh);
    // Compared before baseSize is overwritten; the shadow map below is rebuilt when the base
    // changes.
    bool base_changed = base != s.baseSize;
    s.baseSize = base;

    // What the device cannot draw.
    if (!PixelShader2()) s.features &= 0xCBFFF6DFu;
    // This mask clears a subset of the bits that the pixel shader mask above clears, so the order
    // of the two tests does not matter.
    if (!VertexShader2()) s.features &= 0xFBFFF6DFu;
    if (!HasStencilBuffer()) s.features &= ~uint32_t(MF_POKET | MF_CLIP);

    // Reflection.
    int r = BumpEnabled() ? ReflectLevel() : 0;
    if (r != 0 && (s.features & MF_REFLECT)) {
        if ((s.features & kFeatureSky) && info && !info->skyImage.empty() && !s.sky) {
            s.sky = LoadImage(info->skyImage);
            if (!s.sky) s.features &= ~uint32_t(kFeatureSky);
        }
        UINT side = ReflectTargetSize(r, base, divisor, false);
        if (!KeepOrMake(s.reflection, side, side, "REFLECT")) s.features &= ~uint32_t(MF_REFLECT);
    }
    // Tests the bit again because the block above may just have cleared it. A failed reflection
    // target thus also frees the sky image, which is used only in that pass.
    if (r == 0 || !(s.features & MF_REFLECT)) {
        SafeRelease(s.sky);
        SafeRelease(s.reflection);
    }
    // Under-water target.
    if (r != 0 && (s.features & MF_UNDER)) {
        UINT side = ReflectTargetSize(r, base, divisor, true);
        if (!KeepOrMake(s.under, side, side, "UNDER")) s.features &= ~uint32_t(MF_UNDER);
    }
    if (r == 0 || !(s.features & MF_UNDER)) SafeRelease(s.under);

    // Glare.
    if (info && (info->glareDirections == 0 || info->glareSteps == 0)) s.features &= ~uint32_t(kFeatureGlare);
    if (GlareEnabled() && (s.features & kFeatureGlare) && info) {
        // The glare target is an eighth of the base, so a base of 1024 with divisor 1 gives 128.
        // Stretching so small a copy back over the screen is what softens it.
        UINT side = (base / 8) / divisor;
        if (!KeepOrMake(s.scene, bw, bh, "SCENE") || !KeepOrMake(s.glare, side, side, "GLARE")) {
            // Scene and glare stand or fall together: a lone scene target would cost a full-screen
            // copy without any effect to show for it.
            s.features &= ~uint32_t(kFeatureGlare);
            SafeRelease(s.scene);
            SafeRelease(s.glare);
        }
    } else {
        SafeRelease(s.scene);
        SafeRelease(s.glare);
    }

    // Background image.
    if ((s.features & kFeatureBackground) && info && !info->bgImage.empty() && !s.background) {
        s.background = LoadImage(info->bgImage);
        if (!s.background) s.features &= ~uint32_t(kFeatureBackground);
    }

    // Shadow map.
    if (info && info->shadowMapDarkness == 0) s.features &= ~kShadowBits;
    if (ShadowEnabled() && (s.features & kShadowBits)) {
        if (!s.shadowMap || base_changed) {
            // Drops the old map before its successor is allocated. If the new one then fails, the
            // slot is already empty and the shadow bits are cleared.
            s.shadowMap.reset();
            auto shadow = std::make_shared<ShadowMap>();
            UINT side = base / divisor;
            if (FAILED(shadow->LoadEffect(nullptr)) ||
                FAILED(shadow->CreateTargets(side, side, D3DFMT_R16F, D3DFMT_D16))) {
                s.features &= ~kShadowBits;
            } else {
                ReceiverBox box;
                // Receiver bounds are gathered only when the shadow map is created, not on each
                // frame, and come from one map: the given one, or else the first.
                if (CFieldMap* m = map ? map : FirstFieldMap())
                    if (m->fieldModel) m->fieldModel->EnumMaterials(CollectReceiver, &box);
                shadow->SetBox(box.lo, box.hi);
                s.shadowMap = std::move(shadow);
            }
        }
    }
    if (ShadowEnabled() && (s.features & kShadowBits) && s.shadowMap) {
        if (info) {
            // Refreshed on each call, so changes to darkness or bias take effect without
            // rebuilding the map.
            s.shadowMap->darkness = info->shadowMapDarkness;
            s.shadowMap->bias = info->shadowMapBias;
        }
    } else {
        s.shadowMap.reset();
    }

    // Field shader.
    if ((BumpEnabled() && (s.features & MF_NORMALMAP)) || s.shadowMap) {
        if (!s.fieldShader) {
            auto shader = std::make_shared<FieldShader>();
            if (SUCCEEDED(shader->Load(nullptr))) s.fieldShader = std::move(shader);
            else s.features &= ~uint32_t(MF_NORMALMAP);
        }
        if (s.fieldShader) s.fieldShader->SetProjection();
    } else {
        s.fieldShader.reset();
    }
    D3D_SetTextureDivisor(1);
}

// Emits the rectangles of the additive glare copies and leaves the drawing to emit. The intensity
// is split evenly over the copies, so their levels add up to glareIntensity whatever the number of
// steps and directions.
void GlareCopies(const SFieldMapInfo& info, float left, float top, float right, float bottom, float width,
                 float height, void (*emit)(const float rect[4], float level, void* user), void* user) {
    int k = info.glareSteps, n = info.glareDirections;
    if (k <= 0 || n == 0) return;
    float a = info.glareSpread;
    // With a single direction the copies grow evenly about the centre. Width 800, spread 0.1 and 4
    // steps widen the last copy by 800 * 0.1 * 0.5 = 40 on each side.
    if (n < 2) {
        float g = info.glareIntensity / float(k);
        for (int i = 1; i <= k; ++i) {
            float dx = width * a * float(i) / float(k) * 0.5f, dy = height * a * float(i) / float(k) * 0.5f;
            const float r[4] = {left - dx, top - dy, right + dx, bottom + dy};
            emit(r, g, user);
        }
        return;
    }
    float g = info.glareIntensity / float(n * k);
    for (int j = 0; j < n; ++j) {
        // The half step keeps the directions off the axes for even splits: four directions give
        // 45, 135, 225 and 315 degrees.
        float angle = (float(j) + 0.5f) * kTwoPi / float(n);
        float c = std::cos(angle), sn = std::sin(angle);
        for (int i = 1; i <= k; ++i) {
            float dx = width * a * (float(i) / float(k)) * c, dy = height * a * (float(i) / float(k)) * sn;
            float r[4] = {left, top, right, bottom};
            // Only the edge facing the direction moves, so the copy is stretched that way rather
            // than shifted, and it still covers the whole original rectangle.
            if (dx < 0) r[0] += dx;
            else r[2] += dx;
            if (dy < 0) r[1] += dy;
            else r[3] += dy;
            emit(r, g, user);
        }
    }
}

// Wraps the image round the viewer like a cylinder: the heading picks the left edge and the field
// of view the width. With a field of view of 90 degrees the quad spans a quarter of e. Pitch has
// no influence.
void DrawBackgroundPipe(const D3DRectF& rect, D3DTexture* texture, D3DCOLOR color, const SFieldMapInfo& info) {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !texture || texture->texture_width == 0) return;
    // The texture can be larger than the image it holds, so coordinates are scaled to the used
    // part: 640 pixels in a 1024 texture give 0.625 before bgScaleU.
    float e = float(texture->image_width) / float(texture->texture_width) * info.bgScaleU;
    float u0 = CameraYaw(app) / kTwoPi * e;
    float u1 = u0 + info.fov / kTwoPi * e;
    DrawScreenQuad(texture, rect, color, u0, u1, 0, 1);
}

void DrawBackgroundSphere(const D3DRectF& rect, D3DTexture* texture, D3DCOLOR color, const SFieldMapInfo& info) {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !texture || texture->texture_width == 0 || texture->texture_height == 0) return;
    D3DXVECTOR3 d = app->target - app->eye;
    float length = D3DXVec3Length(&d);
    float yaw = CameraYaw(app);
    // Positive when looking down. The clamp keeps rounding from pushing the ratio outside the
    // domain of asin, and an eye that sits on the target counts as level.
    float pitch = length > 0 ? std::asin(std::max(-1.0f, std::min(1.0f, -d.y / length))) : 0.0f;
    float A = float(texture->image_width) / float(texture->texture_width) * info.bgScaleU;
    float B = info.fov / kTwoPi;
    float t = float(texture->image_height) / float(texture->texture_height) * info.bgScaleV;
    // Maps pitch to the image height: straight up gives 0, level gives t / 2 and straight down
    // gives t.
    float centre = t * ((pitch / kHalfPi + 1) * 0.5f);
    float half = t * info.aspect * B;
    DrawScreenQuad(texture, rect, color, A * (yaw / kTwoPi - B), A * (yaw / kTwoPi + B), centre - half,
                   centre + half);
}

// Lays the image on the horizontal plane y = bgFormParam by casting a ray through each screen
// corner and texturing the quad with the world positions it hits. It reads the device's view,
// projection and viewport, so these must already be set for the final target.
void DrawBackgroundLandscape(const D3DRectF& rect_in, D3DTexture* texture, D3DCOLOR color,
                             const SFieldMapInfo& info) {
    D3DApplication* app = D3DApplication::Get();
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!app || !dev) return;
    D3DRectF rect = rect_in;
    D3DXMATRIX view, projection, vp, identity;
    D3DXMatrixIdentity(&identity);
    dev->GetTransform(D3DTS_VIEW, &view);
    dev->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&vp, &view, &projection);
    D3DVIEWPORT9 viewport{};
    dev->GetViewport(&viewport);

    // The horizon: the far point along the view (a point at infinity without fog).
    D3DXVECTOR3 d = app->target - app->eye;
    D3DXVec3Normalize(&d, &d);
    D3DXVECTOR4 far_point = info.fogEnable ? D3DXVECTOR4(app->target.x + d.x * info.fogEnd,
                                                         app->target.y + d.y * info.fogEnd,
                                                         app->target.z + d.z * info.fogEnd, 1)
                                           : D3DXVECTOR4(d.x, d.y, d.z, 0);
    D3DXVECTOR4 clip;
    D3DXVec4Transform(&clip, &far_point, &vp);
    if (clip.w > 0) {
        // Turns clip-space y into a pixel row: 0 lands in the middle, row 300 of a 600 high
        // viewport at Y 0. The quad is cut to start at that row, and nothing is drawn if the row
        // is at or below the bottom edge.
        float horizon = float(viewport.Y) + (1 - clip.y / clip.w) * 0.5f * float(viewport.Height);
        if (horizon >= rect.bottom) return;
        if (horizon > rect.top) rect.top = horizon;
    }

    // The corners' rays onto the ground plane.
    // The rays are taken in world space (world := identity for the pick).
    D3DXMATRIX world = app->world;
    app->world = identity;
    POINT origin{LONG(viewport.X), LONG(viewport.Y)};
    SIZE size{LONG(viewport.Width), LONG(viewport.Height)};
    const float xs[4] = {rect.left, rect.right, rect.left, rect.right};
    const float ys[4] = {rect.top, rect.top, rect.bottom, rect.bottom};
    FieldFogState fog;
    ReadFogState(&fog);
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse, specular;
        float u, v;
    } v[4];
    for (int i = 0; i < 4; ++i) {
        D3DXVECTOR3 dir, from;
        PickRay(&dir, &from, xs[i], ys[i], &origin, &size);
        // Distance along the ray to the plane. From height 10 to a plane at 0 with dir.y of -0.5
        // it is 20; with dir.y of 0.5 it is -20, which means no hit ahead and becomes the far
        // limit below. The negated test also catches a NaN.
        float t = dir.y != 0 ? (info.bgFormParam - from.y) / dir.y : -1.0f;
        if (!(t > 0) || t > 1e7f) t = 1e7f;  // at or past the horizon: far away on the plane
        D3DXVECTOR3 hit = from + dir * t;
        D3DXVECTOR4 h(hit.x, hit.y, hit.z, 1), p;
        D3DXVec4Transform(&p, &h, &vp);
        // Keeps the divisions by w below finite.
        float w = p.w != 0 ? p.w : 1e-6f;
        float f = fog.enabled ? FogFactor(fog, w) : 1.0f;
        // Passing 1 / w as rhw makes the texture perspective correct although the quad is flat on
        // screen. The fog factor travels in the specular alpha, where Direct3D looks for it on
        // pretransformed vertices. Texture coordinates are the world x and z over the scale, so
        // the image stays fixed to the ground.
        v[i] = Vertex{xs[i] - 0.5f, ys[i] - 0.5f, std::min(1.0f, std::max(0.0f, p.z / w)), 1 / w, color,
                      DWORD(f * 255.0f) << 24, hit.x / info.bgScaleU, -hit.z / info.bgScaleV};
    }
    // The loop has no early exit, so the world matrix always comes back; a return added between
    // the swap and this line would have to restore it too.
    app->world = world;
    D3DTexture::DrawPrimitive(texture, D3DPT_TRIANGLESTRIP,
                              D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, 2, v, sizeof(Vertex));
}

// Draws the field into target. A null map means the first one, and a null info skips resource
// preparation, the clears of the final target, the background and the glare copies. The result is
// 0 on every path.
int RenderField(D3DTexture* target, SFieldMapInfo* info, const RECT* viewport, CFieldMap* map) {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    D3DApplication* app = D3DApplication::Get();
    if (!dev || !app) return 0;
    FieldRenderState& s = FieldState();
    if (!map) map = FirstFieldMap();
    if (info) PrepareFieldResources(info, map);

    // The target in force, and the final target.
    IDirect3DSurface9* saved_target = nullptr;
    dev->GetRenderTarget(0, &saved_target);
    // Read only after PrepareFieldResources, which may have made or released s.scene. With a scene
    // target the layers go there first, and the glare step carries the picture on to target.
    D3DTexture* final_target = s.scene ? s.scene : target;

    // Device setup.
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    dev->SetRenderState(D3DRS_ALPHAREF, 96);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    for (DWORD stage = 0; stage < 2; ++stage) {
        // Stage 0 multiplies the texture by the vertex colour, which is what CURRENT means in the
        // first stage. Disabling stage 1 ends the chain there.
        dev->SetTextureStageState(stage, D3DTSS_COLOROP, stage ? D3DTOP_DISABLE : D3DTOP_MODULATE);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAOP, stage ? D3DTOP_DISABLE : D3DTOP_MODULATE);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    }
    // Kept because the sky, the background and their fog handling switch these states off and need
    // the caller's values back.
    DWORD lighting = 0, ambient = 0, fog_on = 0, fog_color = 0;
    dev->GetRenderState(D3DRS_LIGHTING, &lighting);
    dev->GetRenderState(D3DRS_AMBIENT, &ambient);
    dev->GetRenderState(D3DRS_FOGENABLE, &fog_on);
    dev->GetRenderState(D3DRS_FOGCOLOR, &fog_color);
    D3DCOLOR light_color = 0xFFFFFFFFu;
    BOOL light0 = FALSE;
    D3DLIGHT9 l0{};
    if (lighting && SUCCEEDED(dev->GetLightEnable(0, &light0)) && light0 && SUCCEEDED(dev->GetLight(0, &l0))) {
        // Clamps and rounds to a byte, so 0.5 gives 128. Light values may exceed 1 and would
        // otherwise spill into the neighbouring channel.
        auto byte = [](float c) { return DWORD(std::min(1.0f, std::max(0.0f, c)) * 255.0f + 0.5f); };
        light_color = (byte(l0.Diffuse.a) << 24) | (byte(l0.Diffuse.r) << 16) | (byte(l0.Diffuse.g) << 8) |
                      byte(l0.Diffuse.b);
    }

    // The viewport rectangle.
    UINT bw, bh;
    BackBufferSize(&bw, &bh);
    RECT rect{0, 0, LONG(bw), LONG(bh)};
    // A rectangle from the caller wins, then the size of the final target, then the back buffer.
    if (viewport) rect = *viewport;
    else if (final_target) rect = RECT{0, 0, LONG(final_target->texture_width), LONG(final_target->texture_height)};
    const D3DCOLOR clear = ClearColor(info, fog_on, fog_color);
    // Copied before the reflection pass sets a mirrored camera, and handed back to
    // D3D_SetViewLookAt after it.
    D3DXVECTOR3 eye = app->eye, look = app->target, up = app->up;

    // Reflection pass: the scene mirrored in the water plane.
    if (s.reflection) {
        D3D_SetRenderTarget(s.reflection);
        SetWholeViewport(s.reflection->texture_width, s.reflection->texture_height);
        dev->Clear(0, nullptr, ClearFlags(true), clear, 1.0f, 0);
        D3DXVECTOR3 n;
        D3DXVec3Normalize(&n, &s.waterNormal);
        // Drops a perpendicular from p onto the water plane and goes the same distance beyond it.
        // With the plane at y = 0 an eye at height 5 ends up at -5. A line that misses the plane
        // leaves the point where it is.
        auto mirror = [&](const D3DXVECTOR3& p) {
            D3DXVECTOR3 foot, below = p - n;
            if (!D3DXPlaneIntersectLine(&foot, &s.waterPlane, &p, &below)) return p;
            return foot * 2.0f - p;
        };
        const D3DXVECTOR3 y_axis(0, 1, 0);
        D3DXVECTOR3 axis;
        float angle = 0;
        AxisAngleBetween(&axis, &angle, y_axis, n);
        D3DXMATRIX twice;
        // Tilting a mirror turns the reflection by twice the tilt, hence the doubled angle. Level
        // water gives 0, and the up vector stays on the y axis.
        D3DXMatrixRotationAxis(&twice, &axis, 2 * angle);
        D3DXVECTOR3 mirrored_up;
        D3DXVec3TransformNormal(&mirrored_up, &y_axis, &twice);
        D3DXVECTOR3 e2 = mirror(eye), t2 = mirror(look);
        D3DXMATRIX saved_view, saved_projection, projection;
        dev->GetTransform(D3DTS_VIEW, &saved_view);
        dev->GetTransform(D3DTS_PROJECTION, &saved_projection);
        D3D_SetViewLookAt(&e2, &t2, &mirrored_up);
        projection = saved_projection;
        // A look-at camera can only rotate, so the mirroring itself comes from flipping the image
        // vertically here. That also reverses the winding of triangles on screen, which matters to
        // any culling in this pass.
        projection._22 = -projection._22;
        D3D_SetTransform(D3DTS_PROJECTION, &projection);
        if (s.sky && info)
            DrawSky(dev, s, *info, map, light_color, ambient, fog_on, fog_color, axis, angle);
        // Needed after DrawSky, which turns lighting and fog off and sets ambient to white.
        dev->SetRenderState(D3DRS_LIGHTING, lighting);
        dev->SetRenderState(D3DRS_AMBIENT, ambient);
        dev->SetRenderState(D3DRS_FOGENABLE, fog_on);
        // Keeps only geometry on the positive side of the water plane; otherwise things on the far
        // side would stand between the mirrored camera and the water. The enable state is a bit
        // mask, so 1 means plane 0.
        dev->SetClipPlane(0, &s.waterPlane.a);
        dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
        s.passMask = kPassReflect;
        DrawFieldLayers(map);
        D3D_SetViewLookAt(&eye, &look, &up);
        // Puts back the exact matrices read earlier, as the caller's view need not equal the one
        // built from eye, target and up.
        D3D_SetTransform(D3DTS_VIEW, &saved_view);
        D3D_SetTransform(D3DTS_PROJECTION, &saved_projection);
        dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    }

    // Under-water pass.
    if (s.under) {
        D3D_SetRenderTarget(s.under);
        SetWholeViewport(s.under->texture_width, s.under->texture_height);
        // Uses the normal camera, restored above, and starts from white rather than the frame's
        // clear colour.
        dev->Clear(0, nullptr, ClearFlags(true), 0xFFFFFFFFu, 1.0f, 0);
        s.passMask = kPassUnder;
        DrawFieldLayers(map);
    }

    // The final target.
    D3D_SetRenderTarget(final_target);
    // Negative values are raised to 0 first, because converted to DWORD they would become huge.
    D3DVIEWPORT9 vp{DWORD(std::max<LONG>(rect.left, 0)), DWORD(std::max<LONG>(rect.top, 0)),
                    DWORD(std::max<LONG>(rect.right - rect.left, 0)), DWORD(std::max<LONG>(rect.bottom - rect.top, 0)),
                    0.0f, 1.0f};
    // Must follow the target switch, since setting a render target in Direct3D 9 resets the
    // viewport to the full surface.
    D3D_SetViewport(&vp);
    D3DRectF frect{float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)};

    // Background.
    D3DCOLOR c = clear;
    if (info && info->brightness != 1.0f) c = ScaleFieldColor(c, info->brightness);
    if (s.background && info) {
        D3DCOLOR draw = c;
        // The landscape covers only part of the rectangle, so the colour is cleared first and also
        // tints the image. The other forms skip the colour clear and tint with bgColor instead.
        if (info->bgForm == 3) {
            dev->Clear(0, nullptr, ClearFlags(true), c, 1.0f, 0);
        } else {
            dev->Clear(0, nullptr, ClearFlags(false), 0, 1.0f, 0);
            draw = info->brightness != 1.0f ? ScaleFieldColor(info->bgColor, info->brightness) : info->bgColor;
        }
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        auto address = [&](DWORD u, DWORD v) {
            dev->SetSamplerState(0, D3DSAMP_ADDRESSU, u);
            dev->SetSamplerState(0, D3DSAMP_ADDRESSV, v);
        };
        switch (info->bgForm) {
            case 0: {
                address(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
                D3DRectF source{0, 0, float(s.background->image_width) * info->bgScaleU,
                                float(s.background->image_height) * info->bgScaleV};
                D3DTexture::DrawRect(s.background, frect, &source, draw);
                break;
            }
            case 1:
                address(D3DTADDRESS_MIRROR, D3DTADDRESS_WRAP);
                DrawBackgroundPipe(frect, s.background, draw, *info);
                break;
            case 2:
                address(D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR);
                DrawBackgroundSphere(frect, s.background, draw, *info);
                break;
            case 3:
                address(D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR);
                // The landscape alone wants fog, because its vertices carry their own fog factor.
                dev->SetRenderState(D3DRS_FOGENABLE, fog_on);
                DrawBackgroundLandscape(frect, s.background, draw, *info);
                break;
            default: break;
        }
        address(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
        dev->SetRenderState(D3DRS_LIGHTING, lighting);
        dev->SetRenderState(D3DRS_FOGENABLE, fog_on);
        dev->SetRenderState(D3DRS_ZENABLE, TRUE);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    } else if (info) {
        dev->Clear(0, nullptr, ClearFlags(true), c, 1.0f, 0);
    }

    // The scene.
    s.passMask = 0;
    DrawFieldLayers(map);

    // Glare.
    if (s.scene) {
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        // The scene target has the size of the back buffer, so the screen rectangle also serves as
        // the source rectangle.
        D3DRectF scene_source = frect;
        // Shrinks the finished scene into the small glare target. This has to happen before target
        // is bound, since the copies below read from the result.
        if (s.glare) {
            D3D_SetRenderTarget(s.glare);
            SetWholeViewport(s.glare->texture_width, s.glare->texture_height);
            D3DRectF whole{0, 0, float(s.glare->texture_width), float(s.glare->texture_height)};
            D3DTexture::DrawRect(s.scene, whole, &scene_source, 0xFFFFFFFFu);
        }
        D3D_SetRenderTarget(target);
        D3D_SetViewport(&vp);
        if (s.glare && info) {
            // Lays the scene down at D9, 217 of 255 or about 85 percent, leaving headroom for the
            // copies added on top.
            D3DTexture::DrawRect(s.scene, frect, &scene_source, 0xFFD9D9D9u);
            dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            // GlareCopies takes a plain function pointer, which a capturing lambda cannot become,
            // so the texture travels through the user pointer.
            struct Emit {
                D3DTexture* glare;
            } emit{s.glare};
            GlareCopies(*info, frect.left, frect.top, frect.right, frect.bottom, float(bw), float(bh),
                        [](const float r[4], float level, void* user) {
                            D3DRectF d{r[0], r[1], r[2], r[3]};
                            D3DTexture::DrawRect(static_cast<Emit*>(user)->glare, d, nullptr, Grey(level));
                        },
                        &emit);
            dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            // Blends the sharp scene over the glare to win back detail. An alpha of 0.5 becomes
            // 128, and values above 1 stop at 255.
            if (info->glareSceneAlpha > 0) {
                DWORD alpha = DWORD(std::min(255.0f, float(int(info->glareSceneAlpha * 255.0f + 0.5f))));
                D3DTexture::DrawRect(s.scene, frect, &scene_source, (alpha << 24) | 0x00FFFFFFu);
            }
        } else {
            D3DTexture::DrawRect(s.scene, frect, &scene_source, 0xFFFFFFFFu);
        }
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }

    // The closing hook, then the target found at the start.
    if (s.drawHook) s.drawHook(15, 0, nullptr);
    if (saved_target) {
        dev->SetRenderTarget(0, saved_target);
        // GetRenderTarget added a reference, which is given back here once the surface is bound
        // again.
        saved_target->Release();
    }
    return 0;
}

// Sets up flat 2D drawing after the field: ordinary alpha blending, with no depth, fog or
// lighting. A null device is ignored.
void ResetFieldFlatStates(IDirect3DDevice9* dev) {
    if (!dev) return;
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
}

// Draws a scene's field, or a black screen when no map exists, and ends in the flat states either
// way unless there is no device.
void DrawSceneFieldFrame(SFieldMapInfo* info, const RECT& rect, FieldRenderCallback callback, void* user) {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev) return;
    if (FirstFieldMap()) {
        BeginEffectFrame();
        {
            ScopedFieldRenderCallback scoped(callback, user);
            RenderField(nullptr, info, &rect, nullptr);
        }
        EndEffectFrame();
    } else {
        IDirect3DSurface9* back = nullptr;
        if (SUCCEEDED(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
            dev->SetRenderTarget(0, back);
            // The device holds its own reference to the bound target, so the one from
            // GetBackBuffer can be dropped at once.
            back->Release();
        }
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    }
    ResetFieldFlatStates(dev);
}

}  // namespace field
