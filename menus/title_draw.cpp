// Drawing the title's item list: the 2-D state, the layers 0-15 (the
// scenario's effects before layer 8), then the hovered and the pressed item
// with their animations, overlays, drop shadows and the hover balloon.
#include <algorithm>
#include <cmath>

#include "contracts/effects.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "menus/title_data.h"
#include "menus/title_items.h"
#include "menus/title_screen.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "ui/balloon.h"

namespace menus {

namespace {

// The field order and the 28-byte size have to match kTitleFvf: position, then diffuse colour,
// then one texture coordinate pair.
struct TitleVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
// XYZRHW positions are already in screen pixels, so Direct3D applies no transform to them.
constexpr DWORD kTitleFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The shadow colour is taken once, the first time a shadow is drawn.
bool g_shadow_colour_taken = false;
D3DCOLOR g_shadow_colour = 0;
const foundation::StateReset kTitleShadowReset("menus.title_draw", foundation::kSubsystemLayer, [] {
    g_shadow_colour_taken = false;
    g_shadow_colour = 0;
});

BYTE TitleColourByte(float factor) {
    if (factor >= 1) return 255;
    if (!(factor > 0)) return 0;
    return BYTE(factor * 255 + 0.5f);
}

D3DCOLOR TitleColour(float a, float r, float g, float b) {
    // Widened before shifting, because 255 << 24 would overflow a signed int.
    return D3DCOLOR(uint32_t(TitleColourByte(a)) << 24 | uint32_t(TitleColourByte(r)) << 16 |
                    uint32_t(TitleColourByte(g)) << 8 | TitleColourByte(b));
}

double TitleScale() {
    const double s = shell::shell_state().view_scale;
    return s > 0 ? s : 1.0;
}

// The source rectangle is in texture pixels, and null means the whole texture. A null texture
// draws a plain coloured quad. Scaling and rotation are about the centre of dest.
void DrawTitleQuad(D3DTexture* texture, const D3DRectF& dest, const win::RECT* source, D3DCOLOR colour, float sx,
                   float sy, float angle) {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (texture && source) {
        // A zero size is replaced by 1 to avoid dividing by zero.
        const float w = float(texture->texture_width ? texture->texture_width : 1);
        const float h = float(texture->texture_height ? texture->texture_height : 1);
        u0 = float(source->left) / w, v0 = float(source->top) / h;
        u1 = float(source->right) / w, v1 = float(source->bottom) / h;
    }
    float xs[4], ys[4];
    if (sx == 1 && sy == 1 && angle == 0) {
        // Direct3D 9 puts pixel centres on whole coordinates and texel centres on halves, so
        // moving the quad by half a pixel lines them up and keeps an unscaled picture sharp.
        xs[0] = xs[2] = dest.left - 0.5f, xs[1] = xs[3] = dest.right - 0.5f;
        ys[0] = ys[1] = dest.top - 0.5f, ys[2] = ys[3] = dest.bottom - 0.5f;
    } else {
        // Corners are placed around the centre: a 100 by 40 quad with sx 1.5 reaches 75 pixels to
        // each side and 20 up and down. As y grows downward, a positive angle turns it clockwise.
        const float cx = (dest.left + dest.right) / 2 - 0.5f, cy = (dest.top + dest.bottom) / 2 - 0.5f;
        const float hw = (dest.right - dest.left) / 2 * sx, hh = (dest.bottom - dest.top) / 2 * sy;
        const float c = std::cos(angle), s = std::sin(angle);
        const float px[4] = {-hw, hw, -hw, hw}, py[4] = {-hh, -hh, hh, hh};
        for (int k = 0; k < 4; ++k) xs[k] = cx + px[k] * c - py[k] * s, ys[k] = cy + px[k] * s + py[k] * c;
    }
    // Strip order is top left, top right, bottom left, bottom right, so that two triangles fill
    // the rectangle.
    const TitleVertex q[4] = {{xs[0], ys[0], 0, 1, colour, u0, v0},
                              {xs[1], ys[1], 0, 1, colour, u1, v0},
                              {xs[2], ys[2], 0, 1, colour, u0, v1},
                              {xs[3], ys[3], 0, 1, colour, u1, v1}};
    D3DTexture::DrawPrimitive(texture, D3DPT_TRIANGLESTRIP, kTitleFvf, 2, q, sizeof(TitleVertex));
}

}  // namespace

void SetTitleDrawState(IDirect3DDevice9* d, bool exact) {
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    d->SetTransform(D3DTS_WORLD, &identity);
    // Point sampling copies texels unchanged at scale 1; at other scales linear filtering smooths
    // the stretching.
    const DWORD filter = exact ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    d->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // Texture times vertex colour, so the colour from the animation tints the picture and its
    // alpha fades it.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Without depth testing, whatever is drawn later covers what came before, so the order of the
    // calls decides what is on top.
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHAREF, 0);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Ordinary alpha blending is the resting state. DrawTitleItem changes the blend factors for
    // shadows and overlays and has to put these back.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

namespace {

void DrawTitleItem(IDirect3DDevice9* d, CTitleItem& item, int state, int overlay_alpha, double time) {
    // Falls back to the nearest lower state that has a texture; an item with none draws nothing.
    // The animations still use the requested state, not k.
    int k = state;
    while (k >= 0 && !item.textures[k]) --k;
    if (k < 0) return;
    const STitleAnimValues v = EvaluateTitleAnimations(item.animations, state, time);
    const double scale = TitleScale();
    // Only the animation offset is multiplied by the view scale, while the item's rectangle is
    // used as it is: at scale 2 an offset of 10 moves the picture 20 pixels.
    D3DRectF dest{float(item.rect.left + v.offsetX * scale), float(item.rect.top + v.offsetY * scale),
                  float(item.rect.right + v.offsetX * scale), float(item.rect.bottom + v.offsetY * scale)};
    if (scale != 1.0) dest.right += 0.5f, dest.bottom += 0.5f;
    // Flag 4 halves the colours of an item at rest and leaves its alpha alone.
    const bool half = state == 0 && (item.flags & 4);
    const float hf = half ? 0.5f : 1.0f;
    const D3DCOLOR colour = TitleColour(v.alpha, v.red * hf, v.green * hf, v.blue * hf);
    if (item.flags & 1) {
        // Cut to whole pixels: scale 1.5 gives a shadow 9 wide, and a scale below 1/6 gives none.
        const float sd = float(int(scale * 6));
        if (sd != 0) {
            if (!g_shadow_colour_taken) {
                g_shadow_colour = TitleColour(v.alpha, 0.625f * v.red, 0.625f * v.green, 0.625f * v.blue);
                g_shadow_colour_taken = true;
            }
            // These factors multiply the screen by the shadow colour, so 0.625 darkens what lies
            // beneath to about 62 percent and the shadow's alpha has no effect on the colour.
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
            // The right strip ends at the item's bottom edge and the lower strip takes the corner.
            // They do not overlap, as a shared area would be darkened twice.
            DrawTitleQuad(nullptr, {dest.right, dest.top + sd, dest.right + sd, dest.bottom}, nullptr, g_shadow_colour,
                          1, 1, 0);
            DrawTitleQuad(nullptr, {dest.left + sd, dest.bottom, dest.right + sd, dest.bottom + sd}, nullptr,
                          g_shadow_colour, 1, 1, 0);
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
    }
    DrawTitleQuad(item.textures[k], dest, &item.sourceRects[k], colour, v.scaleX, v.scaleY, v.angle);
    // Adds a blue glow on top of a hovered or pressed picture. Its strength is overlay_alpha times
    // the animated alpha, so it fades with the item.
    if ((item.flags & 2) && state != 0) {
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        const D3DCOLOR overlay = TitleColour(float(overlay_alpha) / 255 * v.alpha, 0, 0, 0.625f * v.blue);
        DrawTitleQuad(nullptr, dest, nullptr, overlay, v.scaleX, v.scaleY, v.angle);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    STitleState& s = title_state();
    const STitleData& data = title_data();
    // One balloon is made per hover, once the item has been lit long enough: a time of 0.5
    // compares as 500 with BalloonTime.
    if (k == 1 && item.flagIndex != -1 && !data.balloons.empty() && !s.hoverBalloon &&
        int(time * 1000) >= shell::game_settings().BalloonTime) {
        // An index outside the table becomes "*", the mark for no balloon.
        const std::string text =
            size_t(item.flagIndex) < data.balloons.size() ? data.balloons[size_t(item.flagIndex)] : "*";
        if (!text.empty() && text[0] != '*')
            s.hoverBalloon = CBalloon::CreateText(int((dest.left + dest.right) / 2), int(dest.top), nullptr,
                                                  text.c_str(), nullptr, nullptr, nullptr, nullptr,
                                                  CBalloon::kOwnerDraws);
    }
}

}  // namespace

void DrawTitle(bool balloon) {
    STitleState& s = title_state();
    // Drops the pointer once the balloon is no longer listed, before anything uses it; a null
    // pointer also lets DrawTitleItem make a new one.
    if (s.hoverBalloon && !CBalloon::IsListed(s.hoverBalloon)) s.hoverBalloon = nullptr;
    CTitleItemList* list = s.items;
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!list || !d) return;
    SetTitleDrawState(d, TitleScale() == 1.0);
    IDirect3DSurface9* back = nullptr;
    // GetBackBuffer adds a reference, which is released once the surface is set as target. This
    // comes before the viewport call because SetRenderTarget resets the viewport to the whole
    // surface.
    if (SUCCEEDED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && back) {
        d->SetRenderTarget(0, back);
        back->Release();
    }
    const win::RECT view = shell::shell_state().view_rect;
    // Cleared before the viewport is narrowed, since Clear is confined to the viewport and the
    // borders around the view would keep old pixels.
    if (view.left > 0 || view.top > 0) d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    if (view.right > view.left && view.bottom > view.top) {
        D3DVIEWPORT9 vp{DWORD(view.left), DWORD(view.top), DWORD(view.right - view.left),
                        DWORD(view.bottom - view.top), 0.0f, 1.0f};
        d->SetViewport(&vp);
    }
    auto has = [&](int index, int state) {
        return index >= 0 && size_t(index) < list->items.size() && list->items[size_t(index)]->textures[state];
    };
    // A hovered or pressed item lacking a picture for that state is not lifted out of the layers:
    // the loop draws it as at rest.
    const bool hover_drawn = has(list->hover, 1);
    const bool pressed_drawn = has(list->pressed, 2);
    for (int layer = 0; layer < 16; ++layer) {
        if (layer == 8) {
            contracts::effects().DrawScenarioEffects();
            // The effects may leave other device states behind, so the title's own are set again
            // for layers 8 to 15.
            SetTitleDrawState(d, TitleScale() == 1.0);
        }
        // Items of one layer are drawn in list order, later ones on top.
        for (size_t i = 0; i < list->items.size(); ++i) {
            CTitleItem& item = *list->items[i];
            if (item.layer != layer) continue;
            if (hover_drawn && int(i) == list->hover) continue;
            if (pressed_drawn && int(i) == list->pressed) continue;
            DrawTitleItem(d, item, 0, 255, 0);
        }
    }
    // Comes after the layers, so the hovered item is above them whatever its own layer. It is
    // skipped when the same item is about to be drawn as pressed.
    if (list->hover >= 0 && hover_drawn && !(list->hover == list->pressed && pressed_drawn)) {
        // The glow pulses: 255 at time 0, down to 0 at about 0.52 and back to full at about 1.05.
        const int alpha = int(std::fabs(std::cos(3 * list->time)) * 255);
        DrawTitleItem(d, *list->items[size_t(list->hover)], 1, alpha, list->time);
    }
    if (pressed_drawn) DrawTitleItem(d, *list->items[size_t(list->pressed)], 2, 255, 0);
    // Last, so that the balloon covers the items. It may have been created by the hovered item
    // just above.
    if (balloon && s.hoverBalloon) s.hoverBalloon->Draw();
}

}  // namespace menus
