/*
 * Draws the models of the field layer by layer, setting the device states that each layer relies
 * on before its draw. Control runs straight down: stencil marks, the opaque layers (repeated for
 * shadow depth and shadow receiving when shadows are on), then the blended layers, and the fading
 * materials last. The order matters because a blended layer mixes with what is already in the
 * target. The current shadow pass is announced through bits of FieldState().passMask, set after
 * the pass begins and cleared before it ends.
 */
#include "field/layer_draw.h"

#include <algorithm>

#include "field/field_constants.h"
#include "field/field_map.h"
#include "field/field_shader.h"
#include "field/model.h"
#include "field/shadow_map.h"
#include "media/d3d/d3d_application.h"

namespace field {

namespace {

constexpr uint32_t kDrawnMaterials = MF_OPAQUE | MF_TRANS;  // 9

// The sampler filters found at the start and their capped form.
struct Filters {
    // These defaults remain if a query does not write its value.
    DWORD min = D3DTEXF_LINEAR, mag = D3DTEXF_LINEAR, anisotropy = 1;
    void Read(IDirect3DDevice9* dev) {
        dev->GetSamplerState(0, D3DSAMP_MINFILTER, &min);
        dev->GetSamplerState(0, D3DSAMP_MAGFILTER, &mag);
        dev->GetSamplerState(0, D3DSAMP_MAXANISOTROPY, &anisotropy);
    }
    // Writes samplers 0 and 1 alike, from values that Read took from sampler 0.
    static void Set(IDirect3DDevice9* dev, DWORD mn, DWORD mg, DWORD an) {
        for (DWORD s = 0; s < 2; ++s) {
            dev->SetSamplerState(s, D3DSAMP_MINFILTER, mn);
            dev->SetSamplerState(s, D3DSAMP_MAGFILTER, mg);
            dev->SetSamplerState(s, D3DSAMP_MAXANISOTROPY, an);
        }
    }
    // The D3D9 filter values rise from point over linear to anisotropic, so min lowers anisotropic
    // to linear and leaves point filtering as it is.
    void Capped(IDirect3DDevice9* dev) const {
        Set(dev, std::min<DWORD>(min, D3DTEXF_LINEAR), std::min<DWORD>(mag, D3DTEXF_LINEAR), 0);
    }
    void Saved(IDirect3DDevice9* dev) const { Set(dev, min, mag, anisotropy); }
};

// Bundles the device and the map for one call of DrawFieldLayers and owns neither. It remembers no
// states: what Rs sets stays on the device until something else changes it.
class LayerPass {
public:
    LayerPass(IDirect3DDevice9* dev, CFieldMap* map) : dev_(dev), map_(map) {}

    void Rs(D3DRENDERSTATETYPE type, DWORD value) { dev_->SetRenderState(type, value); }
    // The blend factors of source and destination.
    void Blend(DWORD src, DWORD dst) {
        Rs(D3DRS_SRCBLEND, src);
        Rs(D3DRS_DESTBLEND, dst);
    }
    void Layer(int32_t layer, uint32_t materials = kDrawnMaterials) {
        DrawModelLayer(layer, kAllOrders, materials, map_);
    }
    // Draws farthest first, as blended surfaces need: a nearer one must mix with what lies behind
    // it. The sorting works within one order value, so a higher order still comes after a lower
    // one.
    void Sorted(int32_t layer, uint32_t materials = kDrawnMaterials) {
        DrawModelLayerSorted(true, layer, kAllOrders, materials, map_);
    }
    // False when the draw hook ends the pass.
    bool Hook(int stage) {
        FieldRenderState& s = FieldState();
        // Without a hook the pass goes on; an installed one stops it by returning 0.
        return !s.drawHook || s.drawHook(stage, s.passMask, map_) != 0;
    }

private:
    IDirect3DDevice9* dev_;
    CFieldMap* map_;
};

}  // namespace

int DrawFieldLayers(CFieldMap* map) {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev) return 0;
    FieldRenderState& s = FieldState();
    LayerPass p(dev, map);
    // Mirroring reverses the winding of triangles on the screen, so the reflection pass culls the
    // opposite side. side_pass keeps the shadow passes out of both the reflection and the
    // under-water view.
    const bool reflection = (s.passMask & kPassReflect) != 0;
    const bool side_pass = (s.passMask & (kPassReflect | kPassUnder)) != 0;

    // The pass cull.
    const DWORD pass_cull = reflection ? D3DCULL_CW : D3DCULL_CCW;
    p.Rs(D3DRS_CULLMODE, pass_cull);
    // This stop comes before the filters are read or changed, so it needs no guard.
    if (!p.Hook(32)) return 0;

    Filters filters;
    filters.Read(dev);
    // Every way out, the hook's stops included, leaves the filters as found.
    struct FilterGuard {
        // Refers to filters and must be declared after it: locals are destroyed in reverse order,
        // so filters still exists when the guard runs.
        IDirect3DDevice9* dev;
        const Filters& filters;
        ~FilterGuard() { filters.Saved(dev); }
    } guard{dev, filters};
    p.Rs(D3DRS_ZWRITEENABLE, TRUE);
    p.Rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    p.Rs(D3DRS_ALPHABLENDENABLE, FALSE);
    p.Rs(D3DRS_ALPHATESTENABLE, FALSE);

    // Clip surfaces mark their pixels with stencil 1.
    if (s.features & MF_CLIP) {
        DWORD shade = D3DSHADE_GOURAUD;
        dev->GetRenderState(D3DRS_SHADEMODE, &shade);
        p.Rs(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        // With depth testing and writing off, a clip surface marks the pixels it covers whatever
        // the depth buffer holds, and leaves no depth that would hide a pocket behind it.
        p.Rs(D3DRS_ZENABLE, FALSE);
        p.Rs(D3DRS_ZWRITEENABLE, FALSE);
        p.Rs(D3DRS_STENCILENABLE, TRUE);
        p.Rs(D3DRS_STENCILREF, 0);
        p.Rs(D3DRS_STENCILMASK, 0xFFFFFFFFu);
        p.Rs(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
        // EQUAL against 0 with INCR on success marks a pixel once: the first clip surface raises 0
        // to 1, a second one finds 1, fails the test and keeps it. The pocket draw relies on this
        // when it compares with exactly 1.
        p.Rs(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        p.Rs(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
        p.Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        p.Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        filters.Capped(dev);
        p.Blend(D3DBLEND_ZERO, D3DBLEND_ONE);
        p.Layer(kBlendCopy, MF_CLIP);
        filters.Saved(dev);
        p.Rs(D3DRS_SHADEMODE, shade);
        p.Rs(D3DRS_ZENABLE, TRUE);
        p.Rs(D3DRS_ZWRITEENABLE, TRUE);
        p.Rs(D3DRS_STENCILENABLE, FALSE);
    }

    // The opaque layers, with the two shadow passes when the scene has them.
    ShadowMap* shadow = s.shadowMap.get();
    bool shadows = shadow && (s.features & kShadowBits) && !side_pass;
    if (shadows) {
        // The shadow map follows light 0 of the device, handed over before the first Begin.
        D3DLIGHT9 light{};
        dev->GetLight(0, &light);
        shadow->SetLight(light);
    }
    bool shadow_begun = false;
    // Pass 0 draws colour, pass 1 the shadow depth, pass 2 the received shadow. Each round sets
    // its states anew because the one before ends with blending on and its own cull mode.
    const int passes = shadows ? 3 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        p.Rs(D3DRS_CULLMODE, pass_cull);
        p.Rs(D3DRS_ALPHABLENDENABLE, FALSE);
        p.Rs(D3DRS_ALPHATESTENABLE, FALSE);
        p.Blend(D3DBLEND_ONE, D3DBLEND_ZERO);
        if (pass == 1) {
            filters.Capped(dev);
            // A light space that cannot be made (light along the view, empty
            // volume) skips both shadow passes.
            if (FAILED(shadow->Begin())) break;
            // One Begin serves passes 1 and 2. The flag remembers that one End is owed, both when
            // the hook stops the loop and after it.
            shadow_begun = true;
            shadow->BeginDepthPass();
            // The hook receives this mask and can tell a shadow pass from the colour pass by it.
            s.passMask |= kPassShadowDepth;
        } else if (pass == 2) {
            shadow->BeginReceivePass();
            s.passMask |= kPassShadowReceive;
        }
        // Pockets show only where a clip surface marked the stencil: without
        // clip surfaces they are drawn into the shadow depth alone and the
        // stencil stays off.
        if (s.features & MF_POKET) {
            if (pass == 1) {
                p.Layer(kBlendCopy, MF_POKET);
            } else if (s.features & MF_CLIP) {
                p.Rs(D3DRS_STENCILENABLE, TRUE);
                p.Rs(D3DRS_STENCILREF, 1);
                p.Rs(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
                p.Rs(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
                if (pass == 2) {
                    p.Layer(kBlendCopy, MF_POKET);
                } else {
                    // The colour pass blends the pocket by its alpha. The states go straight back
                    // because the copy layer that follows is drawn unblended.
                    p.Rs(D3DRS_ALPHABLENDENABLE, TRUE);
                    p.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
                    p.Layer(kBlendCopy, MF_POKET);
                    p.Rs(D3DRS_ALPHABLENDENABLE, FALSE);
                    p.Blend(D3DBLEND_ONE, D3DBLEND_ZERO);
                }
                p.Rs(D3DRS_STENCILENABLE, FALSE);
            }
        }
        p.Layer(kBlendCopy);
        p.Rs(D3DRS_CULLMODE, D3DCULL_NONE);
        p.Rs(D3DRS_ALPHATESTENABLE, TRUE);
        if (GetModelLayerMax(kBlendMask) != -1) {
            // From pass 1 on the filters are capped already and stay so, which is why pass 0 alone
            // switches them here.
            if (pass == 0) filters.Capped(dev);
            p.Layer(kBlendMask);
            if (pass == 0) filters.Saved(dev);
        }
        p.Layer(kBlendAnti);
        p.Rs(D3DRS_CULLMODE, pass_cull);
        // A stop inside a shadow pass has to unwind in order: clear the mask bit, end the inner
        // pass, then End. A bit left in passMask would tell later draws that the shadow pass is
        // still on.
        if (!p.Hook(1)) {
            if (shadow_begun) {
                if (pass == 1) {
                    s.passMask &= ~kPassShadowDepth;
                    shadow->EndDepthPass();
                } else if (pass == 2) {
                    s.passMask &= ~kPassShadowReceive;
                    shadow->EndReceivePass();
                }
                shadow->End();
            }
            return 0;
        }
        // The shadow passes keep the blend factors in force since their start; setting these there
        // would replace them.
        if (pass == 0) {
            p.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        }
        p.Rs(D3DRS_ALPHABLENDENABLE, TRUE);
        p.Rs(D3DRS_ALPHATESTENABLE, FALSE);
        p.Sorted(kBlendCopyA);
        p.Rs(D3DRS_CULLMODE, D3DCULL_NONE);
        if (GetModelLayerMax(kBlendCopyM) != -1) {
            p.Rs(D3DRS_ALPHATESTENABLE, TRUE);
            if (pass == 0) filters.Capped(dev);
            p.Layer(kBlendCopyM);
            if (pass == 0) filters.Saved(dev);
            p.Rs(D3DRS_ALPHATESTENABLE, FALSE);
        }
        // Fading materials enter the shadow depth here, although their colour is drawn at the end
        // of the function.
        if (pass == 1 && (s.features & MF_TRANS)) {
            p.Rs(D3DRS_CULLMODE, pass_cull);
            p.Rs(D3DRS_ALPHATESTENABLE, TRUE);
            p.Sorted(kBlendAlpha, MF_TRANS);
            p.Rs(D3DRS_ALPHATESTENABLE, FALSE);
        }
        if (pass == 1) {
            s.passMask &= ~kPassShadowDepth;
            shadow->EndDepthPass();
        } else if (pass == 2) {
            s.passMask &= ~kPassShadowReceive;
            shadow->EndReceivePass();
        }
    }

    // The state pass 0 ends with.
    if (shadow_begun) shadow->End();
    // Also needed after a failed Begin, whose break leaves the loop with blending off and the
    // factors at ONE and ZERO.
    p.Rs(D3DRS_CULLMODE, D3DCULL_NONE);
    p.Rs(D3DRS_ALPHABLENDENABLE, TRUE);
    p.Rs(D3DRS_ALPHATESTENABLE, FALSE);
    p.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);

    p.Layer(kBlendStep);
    if (!p.Hook(5)) return 0;
    filters.Capped(dev);
    p.Rs(D3DRS_CULLMODE, D3DCULL_NONE);
    p.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    // From here on depth is tested but not written: blended surfaces are hidden by what the
    // earlier layers wrote, but do not cut holes into each other.
    p.Rs(D3DRS_ZWRITEENABLE, FALSE);
    p.Sorted(kBlendAlpha0);
    p.Rs(D3DRS_CULLMODE, D3DCULL_NONE);
    if (!p.Hook(8)) return 0;
    // Additive layer 0 without specular and lighting (fog as it was).
    DWORD fog = 0, specular = 0, lighting = 0;
    dev->GetRenderState(D3DRS_FOGENABLE, &fog);
    dev->GetRenderState(D3DRS_SPECULARENABLE, &specular);
    dev->GetRenderState(D3DRS_LIGHTING, &lighting);
    // Fog stays as it is for kBlendAdd0 and goes off for kBlendSub and kBlendAdd. lights_back can
    // serve both cases, since writing back an unchanged fog value changes nothing.
    auto lights_off = [&](bool fog_too) {
        if (fog_too) p.Rs(D3DRS_FOGENABLE, FALSE);
        p.Rs(D3DRS_SPECULARENABLE, FALSE);
        p.Rs(D3DRS_LIGHTING, FALSE);
    };
    auto lights_back = [&] {
        p.Rs(D3DRS_FOGENABLE, fog);
        p.Rs(D3DRS_SPECULARENABLE, specular);
        p.Rs(D3DRS_LIGHTING, lighting);
    };
    lights_off(false);
    p.Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    p.Layer(kBlendAdd0);
    if (!p.Hook(12)) return 0;
    lights_back();
    p.Rs(D3DRS_CULLMODE, D3DCULL_NONE);
    p.Rs(D3DRS_ZWRITEENABLE, FALSE);
    // Gives target times source: a source of 0.5 halves the pixel, white leaves it alone.
    p.Blend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
    if (GetModelLayerMax(kBlendMulti) != -1) p.Layer(kBlendMulti);
    if (!p.Hook(6)) return 0;
    lights_off(true);
    // Gives target times (1 - source): black leaves the pixel alone, white turns it black.
    p.Blend(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR);
    p.Layer(kBlendSub);
    if (!p.Hook(14)) return 0;
    lights_back();
    p.Rs(D3DRS_CULLMODE, D3DCULL_NONE);
    p.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    p.Rs(D3DRS_ZWRITEENABLE, FALSE);
    // Takes MF_OPAQUE alone, because the MF_TRANS materials of this same layer have their own step
    // at the end.
    p.Sorted(kBlendAlpha, MF_OPAQUE);
    p.Rs(D3DRS_CULLMODE, D3DCULL_NONE);
    if (!p.Hook(9)) return 0;
    // The blended half of "anti".
    if (GetModelLayerMax(kBlendAnti) != -1) {
        p.Rs(D3DRS_ALPHATESTENABLE, TRUE);
        // LESS picks the texels that GREATEREQUAL rejects, so this draw and the alpha-tested one
        // in the opaque passes split the surface without overlap. GREATEREQUAL must come back
        // afterwards, or later alpha-tested draws would keep the wrong half.
        p.Rs(D3DRS_ALPHAFUNC, D3DCMP_LESS);
        p.Layer(kBlendAnti);
        p.Rs(D3DRS_ALPHATESTENABLE, FALSE);
        p.Rs(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    p.Sorted(kBlendAlpha2);
    p.Rs(D3DRS_CULLMODE, D3DCULL_NONE);
    if (!p.Hook(10)) return 0;
    lights_off(true);
    p.Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    p.Layer(kBlendAdd);
    if (!p.Hook(13)) return 0;
    lights_back();
    p.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    p.Sorted(kBlendAlpha3);
    p.Rs(D3DRS_CULLMODE, D3DCULL_NONE);
    if (!p.Hook(11)) return 0;
    // Fading materials, with a receive pass of the shadow map.
    if (s.features & MF_TRANS) {
        // The second round draws the same materials again to receive the shadow. It needs a Begin
        // and End of its own, as the first pair closed after the opaque layers; if Begin fails,
        // the fade itself has already been drawn.
        const int fade_passes = shadows ? 2 : 1;
        for (int pass = 0; pass < fade_passes; ++pass) {
            bool received = false;
            if (pass == 1) {
                if (FAILED(shadow->Begin())) break;
                shadow->BeginReceivePass();
                s.passMask |= kPassShadowReceive;
                received = true;
            }
            p.Rs(D3DRS_CULLMODE, pass_cull);
            if (pass == 0) {
                p.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            }
            p.Sorted(kBlendAlpha, MF_TRANS);
            p.Rs(D3DRS_ALPHATESTENABLE, FALSE);
            if (received) {
                s.passMask &= ~kPassShadowReceive;
                shadow->EndReceivePass();
                shadow->End();
            }
        }
    }
    // The filters go back with the guard.
    return 1;
}

}  // namespace field
