#include "scenario/message_draw.h"

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_plane.h"
#include "scenario/message_window.h"
#include "scenario/scenario_state.h"
#include "sprite/sprite_object.h"

namespace scenario {

namespace {

void DrawPlane(D3DPlane* plane) {
    if (plane) plane->Draw(true);
}

}  // namespace

void DrawMessageWindows() {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return;
    win::IDirect3DDevice9* dev = app->device;
    ScenarioState& s = scenario_state();
    // Device states of the message windows.
    dev->SetSamplerState(0, win::D3DSAMP_ADDRESSU, win::D3DTADDRESS_CLAMP);
    dev->SetSamplerState(0, win::D3DSAMP_ADDRESSV, win::D3DTADDRESS_CLAMP);
    dev->SetSamplerState(0, win::D3DSAMP_MINFILTER, win::D3DTEXF_POINT);
    dev->SetSamplerState(0, win::D3DSAMP_MAGFILTER, win::D3DTEXF_POINT);
    dev->SetRenderState(win::D3DRS_ALPHATESTENABLE, FALSE);
    dev->SetRenderState(win::D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(win::D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(win::D3DRS_ZWRITEENABLE, FALSE);
    // Backgrounds and frames, the window that is not current first.
    bool drawn[2] = {false, false};
    const int current = s.currentWindow == 1 ? 1 : 0;
    for (int k = 0; k < 2; ++k) {
        const int i = k == 0 ? 1 - current : current;
        MessageWindow& w = message_window(i);
        if (!(s.bothWindows || s.windows[i].line_count > 0) || !w.textTexture) continue;
        if (s.windows[i].display_state == 0 && !s.bothWindows) continue;
        DrawPlane(w.backPlane);
        if (w.frameSprite) w.frameSprite->Draw(true);
        drawn[i] = true;
    }
    // Faces, then the text: shadow, mask, word.
    for (int i = 0; i < 2; ++i)
        if (drawn[i]) DrawPlane(message_window(i).facePlane);
    const win::D3DTEXTUREFILTERTYPE filter = s.fadeTimer != 0 ? win::D3DTEXF_LINEAR : win::D3DTEXF_POINT;
    dev->SetSamplerState(0, win::D3DSAMP_MINFILTER, filter);
    dev->SetSamplerState(0, win::D3DSAMP_MAGFILTER, filter);
    for (int i = 0; i < 2; ++i) {
        if (!drawn[i]) continue;
        MessageWindow& w = message_window(i);
        DrawPlane(w.shadowPlane);
        DrawPlane(w.maskPlane);
        DrawPlane(w.wordPlane);
    }
    // The click-wait mark.
    dev->SetRenderState(win::D3DRS_SRCBLEND, win::D3DBLEND_SRCALPHA);
    dev->SetRenderState(win::D3DRS_DESTBLEND, win::D3DBLEND_INVSRCALPHA);
    DrawWaitMark();
}

}  // namespace scenario
