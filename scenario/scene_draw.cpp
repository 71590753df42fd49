// Drawing the scenario scene: the mode below or the background, the sorted
// layers and sprites with their rule wipes and transitions, the scenario
// effects and the letterbox curtain.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

// The states the layers are drawn with.
void set_layer_states(IDirect3DDevice9* device) {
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
}

// What is drawn over the layers: the scenario effects and the curtain.
void end_scene(IDirect3DDevice9* device, UINT W, UINT H) {
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    contracts::effects().DrawScenarioEffects();
    draw_curtain(device, W, H);
}

// The picture of a scene that stays as it is. Once a frame draws the same
// scene as the frame before (the same change count, back buffer, background
// and view), the back buffer's copy of it (the clear, the background and
// every layer) goes into a surface of its own; while the scene stays so,
// frames put that copy back instead of drawing each layer again, and set
// the states the last layers' drawing left, so that what is drawn after the
// layers meets the same states. Only a scene of plain layers is kept (no
// sprite, rule, transition or live capture, which change without a change
// of the scene).
struct SceneKey {
    uint64_t generation = 0;
    UINT w = 0, h = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DCOLOR background = 0;
    double scale = 0;
    LONG view[4] = {};
    bool operator==(const SceneKey&) const = default;
};

struct KeptScene {
    SceneKey drawn;  // what the last frame drew layer by layer
    bool drawn_known = false;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* surface = nullptr;
    SceneKey key;  // what `surface` holds, when `kept`
    bool kept = false;
    CLayer* last = nullptr;                         // the last layer drawn
    D3DTEXTUREFILTERTYPE filter = D3DTEXF_NONE;     // the last filter a layer set
    unsigned kept_count = 0, shown_count = 0;
    bool said = false;  // the log told of the first kept scene
};

KeptScene& kept_scene() {
    static KeptScene k;
    return k;
}

void drop_kept_scene() {
    KeptScene& k = kept_scene();
    if (k.surface) k.surface->Release();
    k = KeptScene{k.drawn, false, nullptr, nullptr, {}, false, nullptr, D3DTEXF_NONE, k.kept_count, k.shown_count, k.said};
}

// The kept surface lives in the device's own memory: it goes before a reset
// and with the device; the layers made again after a reset are a change.
void on_lost_device(int phase, int, void*) {
    if (phase == 0) drop_kept_scene();
    else NoteSceneChanged();
}

void watch_device() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    D3D_AddLostDeviceCallback(on_lost_device, nullptr);
    D3D_AddTeardownHook(drop_kept_scene, nullptr);
}

SceneKey scene_key(UINT W, UINT H, D3DFORMAT format) {
    const SceneView v = scene_view();
    return SceneKey{scene_generation(), W, H, format, scenario_state().backgroundColour, v.scale,
                    {v.rect.left, v.rect.top, v.rect.right, v.rect.bottom}};
}

// Every frame drawn whole when a measurement asks for it.
bool draw_every_frame() {
    static const bool every = [] {
        const char* v = std::getenv("ORVEN4_DRAW_EVERY_FRAME");
        return v && std::strcmp(v, "1") == 0;
    }();
    return every;
}

// The scene is plain layers, each drawn whole by its own vertices, and
// enough of them to be worth a picture of its own (a few layers cost little
// more than putting the picture back, and the device keeps such frames
// itself).
bool scene_keepable(const SceneList& list) {
    if (list.size() < kKeptSceneLeastEntries || live_capture().interval > 0 || draw_every_frame()) return false;
    for (const auto& e : list) {
        const CLayer* layer = e->layer;
        if (e->sprite || !layer || e->rule || e->transition || !layer->vertex_buffer ||
            (layer->PlaneFlags & kPlaneDirtyBits))
            return false;
    }
    return true;
}

// After the layers were drawn: keeps the back buffer's picture of them.
void keep_scene(IDirect3DDevice9* device, IDirect3DSurface9* bb, const SceneKey& key) {
    KeptScene& k = kept_scene();
    const SceneList& list = scene_entries();
    if (!scene_keepable(list)) return;
    if (k.surface && (k.device != device || k.key.w != key.w || k.key.h != key.h || k.key.format != key.format))
        drop_kept_scene();
    if (!k.surface) {
        if (FAILED(device->CreateRenderTarget(key.w, key.h, key.format, D3DMULTISAMPLE_NONE, 0, FALSE, &k.surface,
                                              nullptr))) {
            k.surface = nullptr;
            return;
        }
        k.device = device;
    }
    if (FAILED(device->StretchRect(bb, nullptr, k.surface, nullptr, D3DTEXF_POINT))) {
        drop_kept_scene();
        return;
    }
    if (!k.said)
        log_printf("The scene of %zu layers is kept as a picture while it stays unchanged", list.size());
    k.said = true;
    k.kept = true;
    k.key = key;
    k.last = list.back()->layer;
    k.filter = D3DTEXF_NONE;
    for (const auto& e : list)
        if (e->layer->filter != D3DTEXF_NONE) k.filter = e->layer->filter;
    ++k.kept_count;
}

// Puts the kept picture back; false when there is none of this scene.
bool show_kept_scene(IDirect3DDevice9* device, IDirect3DSurface9* bb, const SceneKey& key) {
    KeptScene& k = kept_scene();
    if (!k.kept || !(k.key == key) || k.device != device) return false;
    if (FAILED(device->StretchRect(k.surface, nullptr, bb, nullptr, D3DTEXF_POINT))) {
        drop_kept_scene();
        return false;
    }
    if (k.filter != D3DTEXF_NONE) {
        device->SetSamplerState(0, D3DSAMP_MINFILTER, k.filter);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, k.filter);
    }
    k.last->ApplyDrawStates(device, true);
    ++k.shown_count;
    return true;
}

}  // namespace

KeptSceneCounts kept_scene_counts() { return {kept_scene().kept_count, kept_scene().shown_count}; }

int RuleWipeReference(int alpha) {
    if (alpha <= 0) return -1;
    const int ref = int(std::lround((1.0 - double(std::min(alpha, 255)) / 255.0) * 256.0));
    return std::clamp(ref, 0, 255);
}

void DrawScene(float scale, bool clear) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    IDirect3DSurface9* bb = nullptr;
    if (!device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb)) || !bb) return;
    D3DSURFACE_DESC desc{};
    const bool sized = SUCCEEDED(bb->GetDesc(&desc));
    bb->Release();  // the device keeps it
    if (!sized) return;
    const UINT W = desc.Width, H = desc.Height;
    D3DVIEWPORT9 whole{0, 0, W, H, 0.0f, 1.0f};
    device->SetViewport(&whole);
    // The mode a script started, drawn under the scene.
    CProcess* below = nullptr;
    for (auto it = process_stack.rbegin(); it != process_stack.rend(); ++it) {
        CProcess* p = *it;
        if (p->draw_enabled && p->name() != process_names::kScript && p->name() != process_names::kSystemMenu) {
            below = p;
            break;
        }
    }
    // The whole scene at its own size over a cleared target may be kept.
    watch_device();
    SortScene();
    const bool keepable = scale == 1.0f && clear && !below && desc.MultiSampleType == D3DMULTISAMPLE_NONE;
    const SceneKey key = keepable ? scene_key(W, H, desc.Format) : SceneKey{};
    KeptScene& kept = kept_scene();
    if (!keepable) kept.drawn_known = false;
    if (keepable && kept.kept && kept.key == key) {
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        set_layer_states(device);
        if (show_kept_scene(device, bb, key)) {
            end_scene(device, W, H);
            return;
        }
    }
    if (clear) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 0.0f, 0);
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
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
    set_layer_states(device);

    const float aspect = H ? float(W) / float(H) : 16.0f / 9.0f;
    const SceneList& list = scene_entries();
    for (size_t i = 0; i < list.size(); ++i) {
        SceneEntry& e = *list[i];
        if (e.sprite && !(e.sprite->flags & kSpriteVisible)) continue;
        draw_entry(device, e, aspect);
    }
    // The same scene as the last frame's: its picture is kept for the next.
    if (keepable && kept.drawn_known && kept.drawn == key && scene_generation() == key.generation)
        keep_scene(device, bb, key);
    kept.drawn = key;
    kept.drawn_known = keepable && scene_generation() == key.generation;
    end_scene(device, W, H);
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
