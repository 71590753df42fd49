// Drawing of the draw list: each part a small indexed triangle list of
// pre-transformed vertices with its cell map's texture, its blend kind's
// states set only when they change.
#include <algorithm>
#include <cmath>

#include "media/d3d/d3d_texture.h"
#include "sprite/articulated/articulated.h"
#include "sprite/articulated/render_preprocess.h"

namespace articulated {

using namespace win;

// Lives for one Draw call and holds only references and a pointer. The pass loop sets slot before
// each call of DrawSlot.
struct DrawContext {
    CRenderPreprocess& preprocess;
    const std::vector<int>& filter;
    const CArticulated::Ptr& self;
    PartSlot* slot = nullptr;
};

namespace {

// Two triangles sharing the edge from RT to LB, in the corner order LT, RT, LB, RB.
constexpr WORD kQuadIndices[6] = {2, 0, 1, 1, 3, 2};
// Four triangles around vertex 4, one for each edge. With moved corners the texture then bends
// around the centre instead of folding along a single diagonal.
constexpr WORD kFanIndices[12] = {0, 1, 4, 1, 3, 4, 3, 2, 4, 2, 0, 4};

// Add gives dest + src * alpha, subtract dest - src * alpha: 0.8 less 0.5 at alpha 0.5 leaves
// 0.55. Multiply gives dest * src and ignores alpha in the colour, which is why it needs
// SetMultiplyStage. The value -1 is the alpha-only pass, and a kind without a case leaves the
// states as they are.
void SetBlendStates(CRenderPreprocess& p, int kind) {
    auto plain = [&](DWORD dest) {
        p.SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
        p.SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        p.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        p.SetRenderState(D3DRS_DESTBLEND, dest);
    };
    auto separate = [&](DWORD op, DWORD src, DWORD dest, DWORD op_alpha, DWORD src_alpha, DWORD dest_alpha) {
        p.SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
        p.SetRenderState(D3DRS_BLENDOP, op);
        p.SetRenderState(D3DRS_SRCBLEND, src);
        p.SetRenderState(D3DRS_DESTBLEND, dest);
        p.SetRenderState(D3DRS_BLENDOPALPHA, op_alpha);
        p.SetRenderState(D3DRS_SRCBLENDALPHA, src_alpha);
        p.SetRenderState(D3DRS_DESTBLENDALPHA, dest_alpha);
    };
    switch (kind) {
    case -1:
    case kBlendMix:
        plain(D3DBLEND_INVSRCALPHA);
        break;
    case kBlendAdd:
        plain(D3DBLEND_ONE);
        break;
    case kBlendSub:
        separate(D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, D3DBLEND_ZERO,
                 D3DBLEND_DESTALPHA);
        break;
    case kBlendMul:
        separate(D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA,
                 D3DBLEND_ONE);
        break;
    default:
        break;
    }
}

// Stage 1 fades the textured colour toward white by its own alpha, so that a
// multiplying part darkens only where it is opaque.
void SetMultiplyStage(CRenderPreprocess& p, bool on) {
    // The result is colour * alpha + white * (1 - alpha): a channel of 0.2 at alpha 0.25 becomes
    // 0.8, and at alpha 0 it becomes 1, which leaves the target unchanged when multiplied.
    if (on) {
        p.SetStageState(1, D3DTSS_RESULTARG, DWORD(p.stage0ResultArg));
        p.SetStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
        p.SetStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        p.SetStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        p.SetStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        p.SetStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        p.SetStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        p.SetStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        p.SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    } else {
        p.SetStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        p.SetStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    // Recorded so that DrawSlot can skip the switch when the stage is already right.
    p.multiplyStage = on ? 1 : 0;
}

void DrawPrimitives(IDirect3DDevice9* d, const PartSlot& slot) {
    if (slot.hasCentre)
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 5, 4, kFanIndices, D3DFMT_INDEX16, slot.vertices,
                                  sizeof(PartVertex));
    else
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kQuadIndices, D3DFMT_INDEX16, slot.vertices,
                                  sizeof(PartVertex));
}

// An empty filter lets every kind through; a filled one must be sorted in ascending order for the
// binary search.
bool InFilter(const std::vector<int>& filter, int kind) {
    return filter.empty() || std::binary_search(filter.begin(), filter.end(), kind);
}

}  // namespace

void CArticulated::Draw(CRenderPreprocess& preprocess, const std::vector<int>& filter) {
    if (!(alpha_ > 0) || (color_ >> 24) == 0 || !animation_ || !preprocess.device()) return;
    // Hooks may drop the owners; the player lives to the end of the draw.
    const Ptr self = weak_from_this().lock();
    CCapturedTransforms local;
    const CCapturedTransforms* captured = PlaceIfInWorld(preprocess.captured, local);
    // Written as a negated range so that a NaN depth is rejected too.
    if (!(place_.position.z >= 0.0f && place_.position.z <= 1.0f)) return;
    Refresh(captured);
    // Forgets the blend in force, so that the first drawn part of another kind counts as a change
    // and the hook is told of it.
    if (onBlendChange) preprocess.blendInForce = kBlendKeep;

    DrawContext context{preprocess, filter, self};
    // The pass is a set of bits: 1 lays down alpha and depth, 2 draws colours with the parts' own
    // blends, and 3 does both at once. Parts that are not of the normal type keep their place in
    // the list but are not drawn.
    auto draw_pass = [&](int pass, bool reverse) {
        const size_t n = draw_list_.size();
        for (size_t k = 0; k < n; ++k) {
            PartSlot& slot = slots_[size_t(draw_list_[reverse ? n - 1 - k : k])];
            if (slot.part->type != SsPartType_normal) continue;
            context.slot = &slot;
            DrawSlot(context, pass);
        }
    };
    // With fewer than two parts there is nothing to layer, so a single pass is enough.
    if (!preprocess.layered || draw_list_.size() < 2) {
        preprocess.SetRenderState(D3DRS_STENCILENABLE, 0);
        preprocess.SetStateOrCaptured(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        preprocess.SetStateOrCaptured(D3DRS_ALPHATESTENABLE, 1);
        preprocess.SetStateOrCaptured(D3DRS_ZWRITEENABLE, 1);
        preprocess.SetStateOrCaptured(D3DRS_ZENABLE, 1);
        draw_pass(3, false);
    } else {
        // First pass, front part first, alpha only: the stencil marks where the
        // figure's nearest opaque texel passes the scene's depth test. Second
        // pass, back to front: the colours, only there.
        preprocess.BeginLayered();
        preprocess.SetStrictStateOrCaptured(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        preprocess.SetStateOrCaptured(D3DRS_ALPHAREF, 0);
        preprocess.SetStateOrCaptured(D3DRS_ALPHATESTENABLE, 1);
        preprocess.SetStateOrCaptured(D3DRS_ZWRITEENABLE, 1);
        preprocess.SetStateOrCaptured(D3DRS_ZENABLE, 1);
        preprocess.SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        preprocess.SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        // 8 is the alpha channel alone. The second pass writes 7, red, green and blue, so the
        // alpha laid down here stays as it is.
        preprocess.SetRenderState(D3DRS_COLORWRITEENABLE, 8);
        draw_pass(1, true);
        // The alpha and depth tests are off from here on, because the stencil now decides where
        // colours go. Left on, the depth written by the front parts would reject the parts behind
        // them that show through.
        preprocess.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        preprocess.SetRenderState(D3DRS_ZWRITEENABLE, 0);
        preprocess.SetRenderState(D3DRS_ZENABLE, 0);
        preprocess.SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        preprocess.SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        preprocess.SetStateOrCaptured(D3DRS_COLORWRITEENABLE, 7);
        draw_pass(2, false);
    }
    // The last blend begun still waits for its end, so the hook gets it here. The hook is called
    // through a copy, which keeps the running function alive even if it replaces onBlendChange.
    if (preprocess.notifiedBlend != kBlendKeep) {
        const Blend previous = Blend(preprocess.notifiedBlend);
        preprocess.notifiedBlend = kBlendKeep;
        if (onBlendChange) {
            auto hook = onBlendChange;
            hook(self, previous, kBlendEnd);
        }
    }
    preprocess.blendInForce = kBlendKeep;
}

// Compares what the part needs with what the preprocess object remembers and sets only the
// differences, then draws. The remembered values must therefore be updated together with the
// device states.
void CArticulated::DrawSlot(DrawContext& context, int pass) {
    CRenderPreprocess& p = context.preprocess;
    PartSlot& slot = *context.slot;
    if (!slot.cellMap) return;
    int kind = slot.blend;
    if (!InFilter(context.filter, kind)) return;
    // The alpha-only pass uses one common kind for all parts, so neither the parts' blends nor the
    // hook play a role in it.
    if (!(pass & 2)) kind = -1;
    if (kind != p.blendInForce) {
        p.blendInForce = kind;
        if ((pass & 2) && onBlendChange) {
            // Stage 1 is switched off before the hook runs, so the hook does not start with a
            // multiply stage left by an earlier part.
            if (p.multiplyStage != 0) {
                p.SetStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
                p.SetStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
                p.multiplyStage = 0;
            }
            auto hook = onBlendChange;
            // The previous blend is ended before the new one begins, and its record is cleared
            // first.
            if (p.notifiedBlend != kBlendKeep) {
                const Blend previous = Blend(p.notifiedBlend);
                p.notifiedBlend = kBlendKeep;
                hook(context.self, previous, kBlendEnd);
            }
            // The part's own kind is recorded, not the hook's answer, so the matching end names
            // the same kind as the begin. The answer only chooses the states set below; kBlendNone
            // leaves them as the hook left them.
            p.notifiedBlend = kind;
            kind = hook(context.self, Blend(kind), kBlendBegin);
        }
        if (kind != kBlendNone) {
            SetBlendStates(p, kind);
            const bool multiply = kind == kBlendMul;
            if (p.multiplyStage != (multiply ? 1 : 0)) SetMultiplyStage(p, multiply);
        }
    }

    const SsCellMap& map = *slot.cellMap;
    const int address = map.wrapMode == SsWrapMode_clamp    ? D3DTADDRESS_CLAMP
                        : map.wrapMode == SsWrapMode_mirror ? D3DTADDRESS_MIRROR
                                                            : D3DTADDRESS_WRAP;
    if (address != p.addressMode) {
        p.addressMode = address;
        p.SetSamplerState(D3DSAMP_ADDRESSU, DWORD(address));
        p.SetSamplerState(D3DSAMP_ADDRESSV, DWORD(address));
    }
    // Linear filtering is forced only by a map that overrides the settings and asks for it;
    // otherwise the preprocess object's filters apply.
    const bool linear = map.overrideTexSettings && map.filterMode == SsFilterMode_linear;
    const int mag = linear ? int(D3DTEXF_LINEAR) : p.magFilter, min = linear ? int(D3DTEXF_LINEAR) : p.minFilter;
    if (mag != p.filterMag) {
        p.filterMag = mag;
        p.SetSamplerState(D3DSAMP_MAGFILTER, DWORD(mag));
    }
    if (min != p.filterMin) {
        p.filterMin = min;
        p.SetSamplerState(D3DSAMP_MINFILTER, DWORD(min));
    }
    // Point-sampled parts land on pixel centres (the next placement recomputes the vertices).
    if ((mag < int(D3DTEXF_LINEAR) || min < int(D3DTEXF_LINEAR)) && (pass & 1))
        for (PartVertex& v : slot.vertices) {
            // 10.3 becomes 9.5 and 10.6 becomes 10.5; a value already moved stays put. It is done
            // in the pass with bit 1, so the colour pass reuses the same vertices and covers the
            // same pixels as the stencil.
            v.x = std::floor(v.x + 0.5f) - 0.5f;
            v.y = std::floor(v.y + 0.5f) - 0.5f;
        }
    D3D_SetTexture(0, map.texture.get());

    IDirect3DDevice9* d = p.device();
    DWORD zwrite = 0, ref = 0, func = 0;
    // The two-step draw needs a reference value, depth writing switched on and a readable alpha
    // function from 1 to 8; otherwise the part is drawn once.
    if (p.alphaReference != 0 && SUCCEEDED(d->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite)) && zwrite &&
        SUCCEEDED(d->GetRenderState(D3DRS_ALPHAREF, &ref)) && SUCCEEDED(d->GetRenderState(D3DRS_ALPHAFUNC, &func)) && func >= D3DCMP_NEVER &&
        func <= D3DCMP_ALWAYS) {
        // Texels passing the alpha test write depth; the rest are drawn without.
        d->SetRenderState(D3DRS_ALPHAREF, DWORD(p.alphaReference));
        DrawPrimitives(d, slot);
        d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        // The comparison values are numbered so that each one and its opposite add up to 9:
        // GREATEREQUAL, 7, becomes LESS, 2. Each texel therefore passes exactly one of the two
        // draws.
        d->SetRenderState(D3DRS_ALPHAFUNC, 9 - func);
        DrawPrimitives(d, slot);
        // The three states go back to the values read above, so the next part finds depth writing
        // on again and takes the same path.
        d->SetRenderState(D3DRS_ALPHAFUNC, func);
        d->SetRenderState(D3DRS_ALPHAREF, ref);
        d->SetRenderState(D3DRS_ZWRITEENABLE, zwrite);
    } else {
        DrawPrimitives(d, slot);
    }
}

}  // namespace articulated
