// Sprite drawing: 2-D screen cells, camera-facing 3-D quads (optionally lit
// by the device's lights) and ground shadows.
#include <algorithm>
#include <cmath>

#include "foundation/system/start_values.h"
#include "foundation/values/numeric.h"
#include "media/settings_view.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "platform/d3dx/d3dx9math.h"
#include "sprite/sprite_object.h"

using namespace win;

namespace {

// The field order has to follow the vertex formats below: Direct3D expects position, normal,
// diffuse, specular and texture coordinates in that order, without padding.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);
struct LitVertex {
    float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(LitVertex) == 32);
struct GroundVertex {
    float x, y, z;
    D3DCOLOR diffuse, specular;
    float u, v;
};
static_assert(sizeof(GroundVertex) == 28);

constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr DWORD kGroundFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// A cell's extents relative to the sprite origin in unscaled pixels, with
// the mirrors applied, and its source rectangle (left/right or top/bottom
// swapped under a mirror).
struct CellPlace {
    float x0, y0, x1, y1;
    float sl, st, sr, sb;
};

// Mirrors about the sprite origin, not the cell's own middle: offset_x 5 and width 20 cover 5 to
// 25, and -25 to -5 under the X mirror. x0 stays the left edge; the swapped source edges flip the
// picture.
CellPlace PlaceCell(const SpriteCell& c, uint32_t flags) {
    const float w = float(c.right - c.left), h = float(c.bottom - c.top);
    CellPlace p{float(c.offset_x), float(c.offset_y), float(c.offset_x) + w, float(c.offset_y) + h,
                float(c.left), float(c.top), float(c.right), float(c.bottom)};
    if (flags & kSpriteMirrorX) {
        std::swap(p.sl, p.sr);
        p.x0 = -w - float(c.offset_x);
        p.x1 = -float(c.offset_x);
    }
    if (flags & kSpriteMirrorY) {
        std::swap(p.st, p.sb);
        p.y0 = -h - float(c.offset_y);
        p.y1 = -float(c.offset_y);
    }
    return p;
}

// Texture coordinates of an image-pixel position, scaled as D3DTexture::DrawRect does.
void SourceUV(const D3DTexture* t, float x, float y, float* u, float* v) {
    if (!t) {
        *u = x, *v = y;
        return;
    }
    // Source positions are in pixels of the file, while the image may have another size. With a
    // file 256 wide and both image and texture 128 wide, x = 64 becomes 32 and u = 0.25.
    if (t->file_width && t->image_width != t->file_width) x *= float(t->image_width) / float(t->file_width);
    if (t->file_height && t->image_height != t->file_height) y *= float(t->image_height) / float(t->file_height);
    *u = x / float(t->texture_width ? t->texture_width : 1);
    *v = y / float(t->texture_height ? t->texture_height : 1);
}

bool HasCellRotation(const SpriteCell& c) { return c.rotation[0] != 0 || c.rotation[1] != 0 || c.rotation[2] != 0; }

// The rotation of a cell's own (yaw, pitch, roll) with the mirror rules.
D3DXMATRIX CellRotation(const SpriteCell& c, uint32_t flags) {
    // rotation[1] is the yaw about y, rotation[0] the pitch about x and rotation[2] the roll about
    // z. One mirror reverses the sense of a roll; two together amount to a half turn, which does
    // not, so the roll's sign depends on mx == my.
    const bool mx = (flags & kSpriteMirrorX) != 0, my = (flags & kSpriteMirrorY) != 0;
    const float yaw = my ? -c.rotation[1] : c.rotation[1];
    const float pitch = mx ? c.rotation[0] : -c.rotation[0];
    const float roll = (mx == my) ? -c.rotation[2] : c.rotation[2];
    D3DXMATRIX r;
    D3DXMatrixRotationYawPitchRoll(&r, yaw, pitch, roll);
    return r;
}

// m = move(-cx, -cy) * inner * move(cx, cy).
D3DXMATRIX About(float cx, float cy, float cz, const D3DXMATRIX& inner) {
    // D3DX transforms row vectors, so the product applies from left to right: centre to the
    // origin, inner, then back.
    D3DXMATRIX to, back;
    D3DXMatrixTranslation(&to, -cx, -cy, -cz);
    D3DXMatrixTranslation(&back, cx, cy, cz);
    return to * inner * back;
}

// The mip filter for a draw: point or linear when mip maps are on and the
// filter is above point, else none. Saves the device's to put it back.
class MipFilterScope {
public:
    MipFilterScope(IDirect3DDevice9* dev, DWORD filter, bool point) : dev_(dev) {
        if (!dev_) return;
        saved_ok_ = SUCCEEDED(dev_->GetSamplerState(0, D3DSAMP_MIPFILTER, &saved_));
        const DWORD mip = (media_settings().mip_maps && filter > 1) ? (point ? D3DTEXF_POINT : D3DTEXF_LINEAR) : D3DTEXF_NONE;
        dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, mip);
    }
    // In Draw the scope ends with each cell, in Draw3D with the whole sprite. Nothing is written
    // back if the old value could not be read.
    ~MipFilterScope() {
        if (dev_ && saved_ok_) dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, saved_);
    }

private:
    IDirect3DDevice9* dev_;
    DWORD saved_ = 0;
    bool saved_ok_ = false;
};

void SetBlend(IDirect3DDevice9* dev, int kind) {
    uint32_t source, destination;
    SpriteBlendFactors(kind, &source, &destination);
    dev->SetRenderState(D3DRS_SRCBLEND, source);
    dev->SetRenderState(D3DRS_DESTBLEND, destination);
}

// Decides whether a cell belongs to a pass. Pass 5 goes by the texture kind alone and takes those
// below 5; another pass takes cells whose effective blend equals it. Sprite kind 5 with texture
// kind 2 is therefore accepted in pass 2 and in pass 5.
bool PassesFilter(int pass, int sprite_kind, int texture_kind) {
    return pass == 5 ? texture_kind < 5 : SpriteEffectiveBlend(sprite_kind, texture_kind) == pass;
}

// The normal that turns a camera-facing quad toward the device's lights, as
// seen from point p.
D3DXVECTOR3 LightNormal(IDirect3DDevice9* dev, const D3DXVECTOR3& p, const D3DXVECTOR3& eye) {
    // Each usable light gives a unit vector halfway between the viewing ray and the light's ray.
    // These are merged by strength, and the negated result points back between eye and light.
    // Without a usable light the quad faces the eye.
    D3DXVECTOR3 e = eye - p;
    D3DXVec3Normalize(&e, &e);
    struct Light {
        float strength;
        D3DXVECTOR3 half;
    };
    Light lights[8];
    int count = 0;
    for (DWORD i = 0; i < 8; ++i) {
        BOOL enabled = FALSE;
        D3DLIGHT9 l;
        if (FAILED(dev->GetLightEnable(i, &enabled)) || !enabled || FAILED(dev->GetLight(i, &l))) continue;
        float attenuation = 1.0f;
        D3DXVECTOR3 direction(l.Direction.x, l.Direction.y, l.Direction.z);
        if (l.Type != D3DLIGHT_DIRECTIONAL) {
            direction = p - D3DXVECTOR3(l.Position.x, l.Position.y, l.Position.z);
            const float d = D3DXVec3Length(&direction);
            if (d > l.Range) continue;
            attenuation = 1.0f / (l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d * d);
            // The negated comparison also rejects a NaN.
            if (!(attenuation > 0)) continue;
        }
        const float hi = std::max({l.Diffuse.r, l.Diffuse.g, l.Diffuse.b});
        const float lo = std::min({l.Diffuse.r, l.Diffuse.g, l.Diffuse.b});
        const float strength = attenuation * (hi + lo) / 2.0f;
        if (!(strength > 0)) continue;
        D3DXVec3Normalize(&direction, &direction);
        D3DXVECTOR3 half = (-e + direction) * 0.5f;
        D3DXVec3Normalize(&half, &half);
        lights[count++] = {strength, half};
    }
    if (count == 0) return e;
    // The strongest light sets the starting direction and weaker ones bend it. Lights of equal
    // strength keep their device order.
    std::stable_sort(lights, lights + count, [](const Light& a, const Light& b) { return a.strength > b.strength; });
    D3DXVECTOR3 v = lights[0].half;
    float total = lights[0].strength;
    for (int i = 1; i < count; ++i) {
        // The weight is half the ratio to the running strength. After a light of 1, one of 0.5
        // gets w = 0.25 and total drops to 0.875; a second light of equal strength gets 0.5, the
        // middle.
        const float w = lights[i].strength / total * 0.5f;
        if (w <= 0) break;
        v += (lights[i].half - v) * w;
        total += (lights[i].strength - total) * w;
        D3DXVec3Normalize(&v, &v);
    }
    return -v;
}

// Transforms the x and y of four screen vertices.
void TransformCorners(ScreenVertex (&q)[4], const D3DXMATRIX& m) {
    // z and rhw stay as they were, so a rotation that tilts the quad changes its outline but not
    // its depth.
    for (ScreenVertex& v : q) {
        D3DXVECTOR3 p(v.x, v.y, 0), out;
        D3DXVec3TransformCoord(&out, &p, &m);
        v.x = out.x, v.y = out.y;
    }
}

}  // namespace

// Texture kinds 2 and 3 win over the sprite's kind, and sprite kind 5 leaves the choice to the
// texture. Sprite 4 with texture 1 gives 4, with texture 2 gives 2; sprite 5 with texture 1 gives
// 1.
int SpriteEffectiveBlend(int sprite_kind, int texture_kind) {
    return (sprite_kind == 5 || texture_kind == 2 || texture_kind == 3) ? texture_kind : sprite_kind;
}

// Kind 2 adds the source weighted by its alpha. Kind 3 multiplies the destination by one minus the
// source, so black leaves it unchanged and white turns it black. Kinds without a case, 5 included,
// get ordinary alpha blending.
void SpriteBlendFactors(int kind, uint32_t* source, uint32_t* destination) {
    switch (kind) {
        case 2: *source = D3DBLEND_SRCALPHA, *destination = D3DBLEND_ONE; break;
        case 3: *source = D3DBLEND_ZERO, *destination = D3DBLEND_INVSRCCOLOR; break;
        case 4: *source = D3DBLEND_ZERO, *destination = D3DBLEND_INVDESTCOLOR; break;
        default: *source = D3DBLEND_SRCALPHA, *destination = D3DBLEND_INVSRCALPHA; break;
    }
}

void ISprite::Draw(bool set_blend) {
    if (!data) return;
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    // Starts inside out, so that the first cell's edges replace all four sides. It stays that way
    // when the frame has no cells.
    rect = RECT{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
    const float depth = (flags & kSpriteOwnDepth) ? position[2] : 0.0f;
    bool centre_pending = angle != 0;
    float cx = 0, cy = 0;
    for (const SpriteCell& c : data->cells) {
        if (c.frame != frame || !dev) continue;
        D3DTexture* tex = data->textures[c.texture];
        if (set_blend) SetBlend(dev, SpriteEffectiveBlend(blend_kind, data->blend_kinds[c.texture]));
        const CellPlace p = PlaceCell(c, flags);
        const float x0 = p.x0 * scale[0] + position[0], x1 = p.x1 * scale[0] + position[0];
        const float y0 = p.y0 * scale[1] + position[1], y1 = p.y1 * scale[1] + position[1];
        if (filter != 0) {
            dev->SetSamplerState(0, D3DSAMP_MAGFILTER, DWORD(filter));
            dev->SetSamplerState(0, D3DSAMP_MINFILTER, DWORD(filter));
        }
        MipFilterScope mip(dev, DWORD(filter), (flags & kSpritePointMip) != 0);
        // The first cell drawn fixes the centre and later cells reuse it, so the sprite turns as
        // one piece. pivot_y counts unscaled pixels upward from the position, or downward under
        // the Y mirror: at y 300 with scale 2, a pivot of 40 gives 220 or 380. A NaN pivot_y means
        // the middle of that first cell.
        if (centre_pending) {
            centre_pending = false;
            cx = position[0];
            if (std::isnan(pivot_y)) cy = (y0 + y1) / 2;
            else cy = (flags & kSpriteMirrorY) ? position[1] + pivot_y * scale[1] : position[1] - pivot_y * scale[1];
        }
        if (angle == 0 && !HasCellRotation(c)) {
            // The draw depth is a shared setting, not an argument of DrawRect, so the old value is
            // put back for later draws.
            const float saved_depth = D3D_GetDrawDepth();
            D3D_SetDrawDepth(depth);
            const D3DRectF source{p.sl, p.st, p.sr, p.sb};
            D3DTexture::DrawRect(tex, D3DRectF{x0, y0, x1, y1}, &source, color);
            D3D_SetDrawDepth(saved_depth);
        } else {
            ScreenVertex q[4] = {{x0, y0, depth, 1, color, 0, 0},
                                 {x1, y0, depth, 1, color, 0, 0},
                                 {x0, y1, depth, 1, color, 0, 0},
                                 {x1, y1, depth, 1, color, 0, 0}};
            SourceUV(tex, p.sl, p.st, &q[0].u, &q[0].v);
            SourceUV(tex, p.sr, p.st, &q[1].u, &q[1].v);
            SourceUV(tex, p.sl, p.sb, &q[2].u, &q[2].v);
            SourceUV(tex, p.sr, p.sb, &q[3].u, &q[3].v);
            D3DXMATRIX m;
            D3DXMatrixIdentity(&m);
            if (HasCellRotation(c)) m = About((x0 + x1) / 2, (y0 + y1) / 2, 0, CellRotation(c, flags));
            if (angle != 0) {
                D3DXMATRIX r;
                D3DXMatrixRotationZ(&r, angle);
                // The cell turns about its own middle first, then together with the sprite about
                // the shared centre.
                m = m * About(cx, cy, 0, r);
            }
            TransformCorners(q, m);
            // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift lines
            // texels up with pixels. It comes after the rotation, which would otherwise turn the
            // shift too.
            for (ScreenVertex& v : q) v.x -= 0.5f, v.y -= 0.5f;
            D3DTexture::DrawPrimitive(tex, D3DPT_TRIANGLESTRIP, kScreenFvf, 2, q, sizeof(ScreenVertex));
        }
        // Taken from the unrotated edges, so rect does not follow angle or cell rotation. The
        // inner min and max put the edges in order when a negative scale has swapped them.
        rect.left = std::min<LONG>(rect.left, trunc_to_int32(std::min(x0, x1)));
        rect.top = std::min<LONG>(rect.top, trunc_to_int32(std::min(y0, y1)));
        rect.right = std::max<LONG>(rect.right, trunc_to_int32(std::max(x0, x1)));
        rect.bottom = std::max<LONG>(rect.bottom, trunc_to_int32(std::max(y0, y1)));
    }
    drawn = 1;
}

// Draws the cells belonging to one blend pass as quads that face the camera. Their place and size
// on screen come from projecting p, their depth from two further points at the top and bottom of
// the cell. The blend states are not set here, so the caller must have set those of the pass.
void ISprite::Draw3D(int pass) {
    if (!data) return;
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    D3DApplication* app = D3DApplication::Get();
    if (!dev || !app) return;
    const bool lit = (flags & kSpriteLit) != 0;
    const D3DXVECTOR3 p(world[0] + position[0], world[1] + position[1], world[2] + position[2]);

    D3DMATERIAL9 saved_material;
    bool material_saved = false;
    D3DVIEWPORT9 viewport;
    D3DXMATRIX projection, view, world_matrix;
    D3DXVECTOR3 normal(0, 0, 0);
    if (lit) {
        material_saved = SUCCEEDED(dev->GetMaterial(&saved_material));
        if (FAILED(dev->GetViewport(&viewport))) viewport = app->viewport;
        D3D_GetTransform(D3DTS_PROJECTION, &projection);
        D3D_GetTransform(D3DTS_VIEW, &view);
        D3D_GetTransform(D3DTS_WORLD, &world_matrix);
        // Colour bytes are scaled to 0..1 and multiplied by brightness: red 128 at brightness 1
        // gives about 0.5. Alpha does not take part in the brightness.
        const float k = brightness / 255.0f;
        D3DMATERIAL9 m;
        m.Diffuse = {float((color >> 16) & 0xFF) * k, float((color >> 8) & 0xFF) * k, float(color & 0xFF) * k,
                     float(color >> 24) / 255.0f};
        m.Ambient = m.Diffuse;
        dev->SetMaterial(&m);
        normal = LightNormal(dev, p, app->eye);
    }
    DWORD min_filter = 0;
    dev->GetSamplerState(0, D3DSAMP_MINFILTER, &min_filter);
    MipFilterScope mip(dev, min_filter, (flags & kSpritePointMip) != 0);
    DWORD saved_cull = 0;
    const bool cull_saved = SUCCEEDED(dev->GetRenderState(D3DRS_CULLMODE, &saved_cull));
    // A rotated or negatively scaled quad can reverse its winding and would then be culled.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    const bool clip = (flags & kSpriteNoClip) == 0;
    // Shifts the depth points against the view direction by scale[2]. The place on screen is
    // unaffected, as it comes from p.
    const D3DXVECTOR3 a = p - app->view_direction * scale[2];
    const float height_factor = 0.15f * depth_step;
    bool centre_pending = angle != 0;
    float cx = 0, cy = 0;
    int index = -1;
    for (const SpriteCell& c : data->cells) {
        if (c.frame != frame || !PassesFilter(pass, blend_kind, data->blend_kinds[c.texture])) continue;
        ++index;
        D3DXVECTOR4 anchor;
        if (!D3D_ProjectPoint(&anchor, &p, nullptr, clip)) continue;
        // Spaces the cells of the pass in depth: the third one, index 2, moves by -3.5 *
        // depth_step along z. Without this, overlapping cells would compete for the same depth.
        const float bias = float(index) * -1.75f * depth_step;
        const CellPlace place = PlaceCell(c, flags);
        // Pixels become world units, with image y running down and world y up: y0 = -100 at scale
        // 1 and 50 pixels per unit gives top = -2, a point 2 units above a.
        const float top = place.y0 * scale[1] / unit_pixels, bottom = place.y1 * scale[1] / unit_pixels;
        D3DXVECTOR3 top_point(a.x, a.y - top, a.z + bias + (a.y - top) * height_factor);
        D3DXVECTOR3 bottom_point;
        D3DXVECTOR4 top_screen, bottom_screen;
        if (!(flags & kSpriteFeetDepth)) {
            bottom_point = D3DXVECTOR3(a.x, a.y - bottom, a.z + bias + (a.y - bottom) * height_factor);
            if (!D3D_ProjectPoint(&top_screen, &top_point, nullptr, clip) ||
                !D3D_ProjectPoint(&bottom_screen, &bottom_point, nullptr, clip))
                continue;
        } else {
            // Puts the lower depth point at the height of the sprite's position instead of the
            // cell's lower edge, so all cells of the frame share that foot height.
            bottom_point = D3DXVECTOR3(a.x, a.y, a.z + bias + a.y * height_factor);
            if (c.scale[0] != 1 || c.scale[1] != 1) {
                // Scaled about the cell's horizontal centre and the middle of the two points.
                const float mid_x = a.x + (place.x0 + place.x1) / 2 * scale[0] / unit_pixels;
                const float mid_y = (top_point.y + bottom_point.y) / 2;
                for (D3DXVECTOR3* q : {&top_point, &bottom_point}) {
                    q->x = mid_x + (q->x - mid_x) * c.scale[0];
                    q->y = mid_y + (q->y - mid_y) * c.scale[1];
                }
            }
            D3D_ProjectPoint(&top_screen, &top_point, nullptr, false);
            D3D_ProjectPoint(&bottom_screen, &bottom_point, nullptr, false);
        }
        // Screen pixels per image pixel at this distance. With pixel_scale 600, anchor.w 0.1 and
        // unit_pixels 50 it is 1.2, so a cell 100 pixels wide covers 120 at scale 1.
        const float f = app->pixel_scale * anchor.w / unit_pixels;
        const float x0 = anchor.x + place.x0 * f * scale[0], x1 = anchor.x + place.x1 * f * scale[0];
        const float y0 = anchor.y + place.y0 * f * scale[1], y1 = anchor.y + place.y1 * f * scale[1];
        if (centre_pending) {
            centre_pending = false;
            cx = anchor.x;
            if (std::isnan(pivot_y)) cy = (y0 + y1) / 2;
            else cy = (flags & kSpriteMirrorY) ? anchor.y + pivot_y * scale[1] * f : anchor.y - pivot_y * scale[1] * f;
        }
        D3DTexture* tex = data->textures[c.texture];
        // The four corners carry the same rhw, so the texture is stretched evenly without
        // perspective, while z differs between the top and bottom pairs.
        ScreenVertex q[4] = {{x0, y0, top_screen.z, top_screen.w, color, 0, 0},
                             {x1, y0, top_screen.z, top_screen.w, color, 0, 0},
                             {x0, y1, bottom_screen.z, top_screen.w, color, 0, 0},
                             {x1, y1, bottom_screen.z, top_screen.w, color, 0, 0}};
        SourceUV(tex, place.sl, place.st, &q[0].u, &q[0].v);
        SourceUV(tex, place.sr, place.st, &q[1].u, &q[1].v);
        SourceUV(tex, place.sl, place.sb, &q[2].u, &q[2].v);
        SourceUV(tex, place.sr, place.sb, &q[3].u, &q[3].v);
        const bool cell_scaled = c.scale[0] != 1 || c.scale[1] != 1;
        if (angle != 0 || HasCellRotation(c) || cell_scaled) {
            D3DXMATRIX m, s;
            D3DXMatrixScaling(&s, c.scale[0], c.scale[1], 1);
            m = About((x0 + x1) / 2, (y0 + y1) / 2, 0, s * CellRotation(c, flags));
            if (angle != 0) {
                D3DXMATRIX r;
                D3DXMatrixRotationZ(&r, angle);
                m = m * About(cx, cy, 0, r);
            }
            TransformCorners(q, m);
        }
        if ((color >> 24) == 0) continue;
        if (lit) {
            // Device lighting needs untransformed vertices, so the finished screen corners are
            // taken back through the viewport and matrices; the pipeline then projects them to the
            // same place. One failed corner drops the cell.
            LitVertex l[4];
            bool ok = true;
            for (int i = 0; i < 4; ++i) {
                D3DXVECTOR3 s(q[i].x, q[i].y, q[i].z), w;
                ok = ok && D3DXVec3Unproject(&w, &s, &viewport, &projection, &view, &world_matrix) != nullptr;
                l[i] = {w.x, w.y, w.z, normal.x, normal.y, normal.z, q[i].u, q[i].v};
            }
            if (ok) D3DTexture::DrawPrimitive(tex, D3DPT_TRIANGLESTRIP, kLitFvf, 2, l, sizeof(LitVertex));
        } else {
            // Screen vertices keep the half-pixel corners of every 2-D quad.
            for (ScreenVertex& v : q) v.x -= 0.5f, v.y -= 0.5f;
            D3DTexture::DrawPrimitive(tex, D3DPT_TRIANGLESTRIP, kScreenFvf, 2, q, sizeof(ScreenVertex));
        }
    }
    // Cells are skipped by continue; a return inside the loop would leave culling off and the
    // sprite's material set.
    if (cull_saved) dev->SetRenderState(D3DRS_CULLMODE, saved_cull);
    if (lit && material_saved) dev->SetMaterial(&saved_material);
    drawn = 1;
}

// Lays the cells of one pass flat on the plane y = ground, with black vertex colour and image y
// running along world z. As in Draw3D, the caller sets the blend states.
void ISprite::DrawByBlend(int pass, float alpha, float ground) {
    if (!data) return;
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev) return;
    const float height = std::max(0.0f, world[1] + position[1] - ground);
    const float base_x = world[0] + position[0], base_z = world[2] + position[2];
    // The two alphas multiply: alpha 128 with a colour alpha of 128 gives 64.
    const int shade = std::clamp(trunc_to_int32(double(alpha) * double(color >> 24) / 255.0), 0, 255);
    const D3DCOLOR diffuse = D3DCOLOR(shade) << 24;
    const int mirrors = ((flags & kSpriteMirrorX) ? 1 : 0) + ((flags & kSpriteMirrorY) ? 1 : 0);
    for (const SpriteCell& c : data->cells) {
        if (c.frame != frame || !PassesFilter(pass, blend_kind, data->blend_kinds[c.texture])) continue;
        const CellPlace place = PlaceCell(c, flags);
        const float x0 = base_x + place.x0 * scale[0] / unit_pixels, x1 = base_x + place.x1 * scale[0] / unit_pixels;
        const float z0 = base_z + place.y0 * scale[1] / unit_pixels, z1 = base_z + place.y1 * scale[1] / unit_pixels;
        D3DTexture* tex = data->textures[c.texture];
        GroundVertex q[4] = {{x0, ground, z0, diffuse, 0, 0, 0},
                             {x1, ground, z0, diffuse, 0, 0, 0},
                             {x0, ground, z1, diffuse, 0, 0, 0},
                             {x1, ground, z1, diffuse, 0, 0, 0}};
        SourceUV(tex, place.sl, place.st, &q[0].u, &q[0].v);
        SourceUV(tex, place.sr, place.st, &q[1].u, &q[1].v);
        SourceUV(tex, place.sl, place.sb, &q[2].u, &q[2].v);
        SourceUV(tex, place.sr, place.sb, &q[3].u, &q[3].v);
        // A turn on screen becomes a turn about the vertical axis here. Sprite angle and cell roll
        // are combined and act about the cell's own middle; one mirror reverses the sense, two
        // cancel out.
        float yaw = angle - c.rotation[2];
        if (yaw != 0 || c.rotation[0] != 0 || c.rotation[1] != 0 || c.scale[0] != 1 || c.scale[1] != 1) {
            if (mirrors == 1) yaw = -yaw;
            D3DXMATRIX s, r;
            // The quad lies in x and z, so the cell's y scale goes to z.
            D3DXMatrixScaling(&s, c.scale[0], 1, c.scale[1]);
            D3DXMatrixRotationYawPitchRoll(&r, yaw, c.rotation[0], c.rotation[1]);
            const D3DXMATRIX m = About((x0 + x1) / 2, ground, (z0 + z1) / 2, s * r);
            for (GroundVertex& v : q) {
                D3DXVECTOR3 in(v.x, v.y, v.z), out;
                D3DXVec3TransformCoord(&out, &in, &m);
                v.x = out.x, v.y = out.y, v.z = out.z;
            }
        }
        // Slides the shadow along -z by a fifth of the height above the ground, so height 10 gives
        // 2. A sprite at or below the ground has height 0 and no shift.
        for (GroundVertex& v : q) v.z -= height / 5.0f;
        if ((color >> 24) == 0) continue;
        D3DTexture::DrawPrimitive(tex, D3DPT_TRIANGLESTRIP, kGroundFvf, 2, q, sizeof(GroundVertex));
    }
}

// Draws the visible sprites of one layer in list order. A sprite whose drawn flag was set by Draw
// or Draw3D is passed over until the flag is cleared, which does not happen here.
void DrawSprites(int layer, int set_blend) {
    for (auto it = ISprite::GetListBegin(); it != ISprite::GetListEnd(); ++it) {
        ISprite* s = *it;
        if (s->layer == layer && s->data && (s->flags & kSpriteVisible) && !s->drawn) s->Draw(set_blend != 0);
    }
}

// Does not test drawn, because the cells of one sprite can belong to different passes and the
// first pass already sets the flag.
void DrawSprites3D(int pass, int layer) {
    for (auto it = ISprite::GetListBegin(); it != ISprite::GetListEnd(); ++it) {
        ISprite* s = *it;
        if (s->layer == layer && s->data && (s->flags & kSpriteVisible)) s->Draw3D(pass);
    }
}
