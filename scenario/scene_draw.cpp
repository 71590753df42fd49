// Drawing the scenario scene: the mode below or the background, the sorted
// layers and sprites with their rule wipes and transitions, the scenario
// effects and the letterbox curtain.
#include <algorithm>
#include <cmath>

#include "contracts/effects.h"
#include "platform/d3dx/d3dx9effect.h"
#include "platform/win32/debug.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "shell/process.h"
#include "shell/process_names.h"

namespace scenario {

namespace {

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};

void fill_rect(IDirect3DDevice9* device, float x0, float y0, float x1, float y1, D3DCOLOR colour) {
    if (x1 <= x0 || y1 <= y0) return;
    const ScreenVertex q[4] = {{x0, y0, 0, 1, colour}, {x1, y0, 0, 1, colour}, {x0, y1, 0, 1, colour}, {x1, y1, 0, 1, colour}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex));
}

bool back_buffer_size(IDirect3DDevice9* device, UINT* w, UINT* h) {
    IDirect3DSurface9* bb = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb))) return false;
    D3DSURFACE_DESC d{};
    const bool ok = SUCCEEDED(bb->GetDesc(&d));
    bb->Release();
    *w = d.Width, *h = d.Height;
    return ok;
}

// Second texture coordinates that make the rule texture cover the screen,
// widened where the back buffer is not 16:9.
void prepare_rule_coordinates(CLayer* layer, const D3DTexture* rule, float aspect) {
    float u0 = 0, v0 = 0;
    float u1 = rule->texture_width ? float(rule->image_width) / float(rule->texture_width) : 1;
    float v1 = rule->texture_height ? float(rule->image_height) / float(rule->texture_height) : 1;
    const float wide = 16.0f / 9.0f;
    if (aspect > wide) {
        const float d = (aspect / wide - 1) / 2;
        u0 -= d, u1 += d;
    } else if (aspect < wide) {
        const float d = ((1 - aspect / wide) / 2) / aspect;
        v0 -= d, v1 += d;
    }
    for (UINT i = 0; i < layer->vertex_count; ++i) {
        auto* v = reinterpret_cast<PlaneVertex2*>(layer->vertices.data() + size_t(i) * layer->stride);
        v->s = (i & 1) ? u1 : u0;
        v->t = (i & 2) ? v1 : v0;
    }
    layer->Retransform();
    layer->rule_state = -1;
}

void draw_curtain(IDirect3DDevice9* device, UINT W, UINT H) {
    const ScenarioState& s = scenario_state();
    if (s.curtainTime == 0 && s.curtainState == 0) return;
    const double c = s.curtainTime;
    const double t = s.curtainState == 1 ? 1 - 2 * c : 2 * c;
    const int alpha = std::clamp(int(std::lround(255 * t)), 0, 255);
    const D3DCOLOR colour = D3DCOLOR(uint32_t(alpha) << 24);
    const float k = float(std::min(2 * t, 1.0));
    const win::RECT view = scene_view().rect;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTexture(0, nullptr);
    const float w = float(W), h = float(H);
    if (view.left > 0) {
        fill_rect(device, 0, 0, float(view.left) * k, h, colour);
        fill_rect(device, w - (w - float(view.right)) * k, 0, w, h, colour);
    } else if (view.top > 0) {
        fill_rect(device, 0, 0, w, float(view.top) * k, colour);
        fill_rect(device, 0, h - (h - float(view.bottom)) * k, w, h, colour);
    }
}

void draw_entry(IDirect3DDevice9* device, SceneEntry& e, float aspect) {
    if (e.sprite) {
        e.sprite->Draw(true);
        return;
    }
    CLayer* layer = e.layer;
    if (!layer) return;
    if (!e.rule) {
        layer->Draw(true);
        return;
    }
    const D3DCOLOR colour = layer->color;
    if (layer->fvf == kPlaneFVF2 && layer->rule_state != -1) prepare_rule_coordinates(layer, e.rule, aspect);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, layer->rule_state == -1 ? 1 : 0);
    ID3DXEffect* fx = e.transition && e.technique ? e.transition->effect : nullptr;
    if (fx) {
        fx->SetTechnique(e.technique);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        fx->SetMatrix("mWVP", &identity);
        fx->SetFloat("Smooth", e.smoothness);
        UINT passes = 0;
        fx->Begin(&passes, 0);
        fx->BeginPass(0);
    } else {
        const int ref = RuleWipeReference(int(colour >> 24));
        if (ref < 0) return;  // nothing of the entry shows yet
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHAREF, DWORD(ref));
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        layer->color = colour | 0xFF000000u;
        layer->PlaneFlags |= kPlaneAlphaDirty;
    }
    D3D_SetTexture(1, e.rule);
    layer->Draw(false);
    if (fx) {
        fx->EndPass();
        fx->End();
    } else {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        layer->color = colour;
        layer->PlaneFlags |= kPlaneAlphaDirty;
    }
    device->SetTexture(1, nullptr);
}

}  // namespace

int RuleWipeReference(int alpha) {
    if (alpha <= 0) return -1;
    const int ref = int(std::lround((1.0 - double(std::min(alpha, 255)) / 255.0) * 256.0));
    return std::clamp(ref, 0, 255);
}

void DrawScene(float scale, bool clear) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    UINT W = 0, H = 0;
    if (!device || !back_buffer_size(device, &W, &H)) return;
    D3DVIEWPORT9 whole{0, 0, W, H, 0.0f, 1.0f};
    device->SetViewport(&whole);
    if (clear) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 0.0f, 0);
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
    // The mode a script started, drawn under the scene.
    CProcess* below = nullptr;
    for (auto it = process_stack.rbegin(); it != process_stack.rend(); ++it) {
        CProcess* p = *it;
        if (p->draw_enabled && p->name() != process_names::kScript && p->name() != process_names::kSystemMenu) {
            below = p;
            break;
        }
    }
    if (below) {
        below->Draw();
        device->SetViewport(&whole);
    } else if (clear) {
        const win::RECT r = scene_view().rect;
        const auto clip = [](float v, UINT hi) { return UINT(std::clamp(v, 0.0f, float(hi))); };
        const UINT x0 = clip(float(r.left) * scale, W), y0 = clip(float(r.top) * scale, H);
        const UINT x1 = clip(float(r.right) * scale, W), y1 = clip(float(r.bottom) * scale, H);
        if (x1 > x0 && y1 > y0) {
            D3DVIEWPORT9 fill{x0, y0, x1 - x0, y1 - y0, 0.0f, 1.0f};
            device->SetViewport(&fill);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, scenario_state().backgroundColour, 0.0f, 0);
            device->SetViewport(&whole);
        }
    }
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

    SortScene();
    const float aspect = H ? float(W) / float(H) : 16.0f / 9.0f;
    SceneList& list = scene_list();
    for (size_t i = 0; i < list.size(); ++i) {
        SceneEntry& e = *list[i];
        if (e.sprite && !(e.sprite->flags & kSpriteVisible)) continue;
        draw_entry(device, e, aspect);
    }

    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    contracts::effects().DrawScenarioEffects();
    draw_curtain(device, W, H);
}

HRESULT CopyBackBufferToLayer(CLayer* layer, D3DTEXTUREFILTERTYPE filter) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device || !layer || !layer->texture || !layer->texture->plain()) return E_FAIL;
    IDirect3DSurface9* from = nullptr;
    IDirect3DSurface9* to = nullptr;
    HRESULT hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &from);
    if (SUCCEEDED(hr)) hr = layer->texture->plain()->GetSurfaceLevel(0, &to);
    if (SUCCEEDED(hr)) hr = device->StretchRect(from, nullptr, to, nullptr, filter);
    if (to) to->Release();
    if (from) from->Release();
    if (FAILED(hr)) log_printf("%s: StretchRect failed (0x%08X).", "CopyBackBufferToLayer", unsigned(hr));
    return hr;
}

void DrawScenarioScene() {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return;
    IDirect3DSurface9* bb = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb))) {
        device->SetRenderTarget(0, bb);
        bb->Release();
    }
    DrawScene(1.0f, true);
    LiveCapture& c = live_capture();
    if (c.interval > 0) {
        CLayer* layer = FindLayer(c.layer.c_str());
        if (!layer) {
            c.interval = 0;
        } else if (c.clock >= c.interval) {
            c.clock -= std::floor(c.clock / c.interval) * c.interval;
            CopyBackBufferToLayer(layer, D3DTEXF_LINEAR);
        }
    }
}

}  // namespace scenario
