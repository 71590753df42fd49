#include "scenario/message_draw.h"

#include <algorithm>
#include <cmath>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_plane.h"
#include "scenario/message_text.h"
#include "scenario/message_window.h"
#include "scenario/scenario_state.h"
#include "sprite/sprite_object.h"
#include "ui/balloon.h"

namespace scenario {

namespace {

void DrawPlane(D3DPlane* plane) {
    if (plane) plane->Draw(true);
}

// Draws a sprite with its colour's alpha replaced for this draw.
void DrawSpriteWithAlpha(ISprite* sprite, int alpha) {
    const uint32_t keep = sprite->color;
    sprite->color = uint32_t(std::clamp(alpha, 0, 255)) << 24 | (keep & 0xFFFFFFu);
    sprite->Draw(true);
    sprite->color = keep;
}

// The word plane of the window that is not current shows its text at half
// brightness; the alpha stays.
uint32_t Dimmed(uint32_t colour) {
    const uint32_t r = (colour >> 16 & 0xFF) / 2, g = (colour >> 8 & 0xFF) / 2, b = (colour & 0xFF) / 2;
    return (colour & 0xFF000000u) | r << 16 | g << 8 | b;
}

// Where the text plane would show `ink` (coordinates in its source half) on
// the screen, a pixel wider each way (a text plane maps its source one texel
// to a pixel); false when the plane is scaled or turned, so that the
// rectangle is not known.
bool InkOnScreen(D3DPlane* plane, const win::RECT& ink, win::RECT* out) {
    if (plane->rotation != 0 || plane->scale_x != 1.0f || plane->scale_y != 1.0f) return false;
    if ((plane->PlaneFlags & kPlaneDirtyBits) && FAILED(plane->Transform(false))) return false;
    const LONG left = LONG(std::floor(plane->min_x + 0.5f)), top = LONG(std::floor(plane->min_y + 0.5f));
    *out = win::RECT{left + ink.left - 1, top + ink.top - 1, left + ink.right + 1, top + ink.bottom + 1};
    return true;
}

// Draws a text plane, dimmed when asked (its colour put back after). Only
// the part of the screen under the drawn text is touched: elsewhere the text
// texture is black, which none of the three passes changes anything with.
void DrawTextPlane(D3DPlane* plane, bool dim, const win::RECT& ink) {
    if (!plane) return;
    if (ink.right <= ink.left || ink.bottom <= ink.top) return;  // no text drawn: nothing shows
    win::IDirect3DDevice9* dev = D3DApplication::Get()->device;
    win::RECT area{};
    win::DWORD scissor_was = 0;
    win::RECT rect_was{};
    const bool clip = InkOnScreen(plane, ink, &area) &&
                      SUCCEEDED(dev->GetRenderState(win::D3DRS_SCISSORTESTENABLE, &scissor_was)) &&
                      SUCCEEDED(dev->GetScissorRect(&rect_was));
    if (clip) {
        if (scissor_was) {
            area.left = std::max(area.left, rect_was.left), area.top = std::max(area.top, rect_was.top);
            area.right = std::min(area.right, rect_was.right), area.bottom = std::min(area.bottom, rect_was.bottom);
            if (area.right < area.left) area.right = area.left;
            if (area.bottom < area.top) area.bottom = area.top;
        }
        dev->SetScissorRect(&area);
        dev->SetRenderState(win::D3DRS_SCISSORTESTENABLE, TRUE);
    }
    const uint32_t keep = plane->color;
    if (dim) {
        plane->color = Dimmed(keep);
        plane->PlaneFlags |= kPlaneColorDirty;
    }
    plane->Draw(true);
    if (dim) {
        plane->color = keep;
        plane->PlaneFlags |= kPlaneColorDirty;
    }
    if (clip) {
        dev->SetScissorRect(&rect_was);
        dev->SetRenderState(win::D3DRS_SCISSORTESTENABLE, scissor_was);
    }
}

// Draws a text plane moved for this draw to the text's draw point.
void DrawPlaneAt(D3DPlane* plane, float x, float y, bool dim, const win::RECT& ink) {
    if (!plane) return;
    const float keep_x = plane->x, keep_y = plane->y;
    plane->x = x;
    plane->y = y;
    plane->PlaneFlags |= kPlanePositionDirty;
    plane->Update(0);
    DrawTextPlane(plane, dim, ink);
    plane->x = keep_x;
    plane->y = keep_y;
    plane->PlaneFlags |= kPlanePositionDirty;
    plane->Update(0);
}

// Device states of the message windows, sampling with `filter`.
void SetWindowStates(win::IDirect3DDevice9* dev, win::D3DTEXTUREFILTERTYPE filter) {
    dev->SetSamplerState(0, win::D3DSAMP_ADDRESSU, win::D3DTADDRESS_CLAMP);
    dev->SetSamplerState(0, win::D3DSAMP_ADDRESSV, win::D3DTADDRESS_CLAMP);
    dev->SetSamplerState(0, win::D3DSAMP_MINFILTER, filter);
    dev->SetSamplerState(0, win::D3DSAMP_MAGFILTER, filter);
    dev->SetTextureStageState(0, win::D3DTSS_COLOROP, win::D3DTOP_MODULATE);
    dev->SetTextureStageState(0, win::D3DTSS_COLORARG1, win::D3DTA_TEXTURE);
    dev->SetTextureStageState(0, win::D3DTSS_COLORARG2, win::D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, win::D3DTSS_ALPHAOP, win::D3DTOP_MODULATE);
    dev->SetTextureStageState(0, win::D3DTSS_ALPHAARG1, win::D3DTA_TEXTURE);
    dev->SetTextureStageState(0, win::D3DTSS_ALPHAARG2, win::D3DTA_DIFFUSE);
    dev->SetRenderState(win::D3DRS_ALPHATESTENABLE, FALSE);
    dev->SetRenderState(win::D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(win::D3DRS_FOGENABLE, FALSE);
    dev->SetRenderState(win::D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(win::D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(win::D3DRS_ZWRITEENABLE, FALSE);
}

}  // namespace

void DrawMessageWindows() {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return;
    win::IDirect3DDevice9* dev = app->device;
    ScenarioState& s = scenario_state();
    MessageWindowGlobals& g = message_globals();
    SetWindowStates(dev, win::D3DTEXF_POINT);

    // Backgrounds and frames, the window that is not current first. A window
    // is drawn while both stay visible or it has lines, once it has its text
    // texture; each fades by its own show or hide.
    bool drawn[2] = {false, false};
    const int current = s.currentWindow == 1 ? 1 : 0;
    for (int k = 0; k < 2; ++k) {
        const int i = k == 0 ? 1 - current : current;
        MessageWindow& w = message_window(i);
        if (!(s.bothWindows || s.windows[i].line_count > 0) || !w.textTexture) continue;
        if (EnsureMessageBackground(i)) DrawPlane(w.backPlane);
        const int alpha = MessageFrameAlpha(i);
        if (w.frameSprite && !(alpha == 0 && s.bothWindows)) DrawSpriteWithAlpha(w.frameSprite, alpha);
        drawn[i] = true;
    }
    // Faces, with the texture clamped at its edges.
    {
        win::DWORD keep_u = 0, keep_v = 0;
        dev->GetSamplerState(0, win::D3DSAMP_ADDRESSU, &keep_u);
        dev->GetSamplerState(0, win::D3DSAMP_ADDRESSV, &keep_v);
        dev->SetSamplerState(0, win::D3DSAMP_ADDRESSU, win::D3DTADDRESS_CLAMP);
        dev->SetSamplerState(0, win::D3DSAMP_ADDRESSV, win::D3DTADDRESS_CLAMP);
        for (int i = 0; i < 2; ++i)
            if (drawn[i]) DrawPlane(message_window(i).facePlane);
        dev->SetSamplerState(0, win::D3DSAMP_ADDRESSU, keep_u);
        dev->SetSamplerState(0, win::D3DSAMP_ADDRESSV, keep_v);
    }
    // The window buttons fade with the current window and with the bar's own
    // show; the eighth is drawn first.
    if (drawn[0] || drawn[1]) {
        const int alpha = MessageButtonAlpha();
        for (int b = kWindowButtons - 1; b >= 0; --b)
            if (ISprite* sprite = g.buttonSprites[b]) DrawSpriteWithAlpha(sprite, alpha);
    }
    // The text: shadow, mask, word.
    const win::D3DTEXTUREFILTERTYPE filter = s.fadeTimer != 0 ? win::D3DTEXF_LINEAR : win::D3DTEXF_POINT;
    dev->SetSamplerState(0, win::D3DSAMP_MINFILTER, filter);
    dev->SetSamplerState(0, win::D3DSAMP_MAGFILTER, filter);
    const TextQueue& q = text_queue();
    const bool at_point = q.drawPointX != kNoDrawPoint && q.drawPointY != kNoDrawPoint;
    const MessageMetrics m = message_metrics();
    for (int i = 0; i < 2; ++i) {
        if (!drawn[i]) continue;
        MessageWindow& w = message_window(i);
        const bool dim = i != current;
        if (!at_point) {
            DrawTextPlane(w.shadowPlane, false, w.textInk);
            DrawTextPlane(w.maskPlane, false, w.textInk);
            DrawTextPlane(w.wordPlane, dim, w.textInk);
        } else {
            const int inset = int(1.25 * m.S);
            const float x = float(int(q.drawPointX * m.S + m.left) - inset);
            const float y = float(int(q.drawPointY * m.S + m.top) - 4 * m.L / 9 - inset);
            DrawPlaneAt(w.shadowPlane, x + 2, y + 2, false, w.textInk);
            DrawPlaneAt(w.maskPlane, x, y, false, w.textInk);
            DrawPlaneAt(w.wordPlane, x, y, dim, w.textInk);
        }
    }
    // The message balloon; one whose callback let it go is forgotten.
    if (CBalloon* balloon = g.messageBalloon) {
        balloon->Draw();
        if (!CBalloon::IsListed(balloon)) g.messageBalloon = nullptr;
    }
    // The click-wait mark.
    dev->SetRenderState(win::D3DRS_SRCBLEND, win::D3DBLEND_SRCALPHA);
    dev->SetRenderState(win::D3DRS_DESTBLEND, win::D3DBLEND_INVSRCALPHA);
    DrawWaitMark();
}

void RehearseMessageTextFade() {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return;
    win::IDirect3DDevice9* dev = app->device;
    // The text planes as DrawMessageWindows draws them while the windows
    // fade out: filtered, and where they are (drawn texel for pixel) and
    // between pixels (filtered indeed). The rehearsal puts every state back.
    SetWindowStates(dev, win::D3DTEXF_LINEAR);
    for (int i = 0; i < 2; ++i) {
        MessageWindow& w = message_window(i);
        if (!w.textTexture) continue;
        for (D3DPlane* p : {w.shadowPlane, w.maskPlane, w.wordPlane}) {
            if (!p) continue;
            DrawTextPlane(p, false, w.textInk);
            DrawPlaneAt(p, p->x + 0.5f, p->y + 0.5f, false, w.textInk);
        }
    }
}

}  // namespace scenario
