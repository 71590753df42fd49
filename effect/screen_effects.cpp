/*
 * Draws a zoom blur and a colour wash over the whole screen, and runs three timed effects that
 * draw nothing themselves: a wait, a device light, and a holder that later makes such a light
 * fade. Each Update compares the inherited time with the effect's own durations and returns false
 * once the effect is over. The blur and the wash both turn time into a strength from 0 to 1
 * through FadeEnvelope, and their Draw scales pixel offsets or alpha by it. The holder reaches its
 * light through a table handle and writes the fade-out, the ending mark and a new time straight
 * into it.
 */
#include "effect/screen_effects.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/effect_tracks.h"
#include "effect/effect_view.h"
#include "effect/spawners/spawn_conventions.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/state_guards.h"

namespace {

// A blur wider than this many pixels per layer shows nothing more.
constexpr int32_t kSpreadPixelCap = 1 << 20;

// TrackFadeEnvelope over (time, duration) with base 1 and linear easing;
// 0 for a value that is not a number (a duration of 0).
float FadeEnvelope(double time, double duration, float fade_in_end, float fade_out_start) {
    // With a base of 1 the track yields the bare envelope factor, ready to be multiplied into
    // offsets and alphas.
    const float base = 1.0f;
    float f = 0;
    TrackFadeEnvelope(&f, &base, time, duration, track_easing_t{t_lerp}, &fade_in_end, &fade_out_start);
    // The finite test has to come first: std::clamp hands NaN through, because its comparisons are
    // false, and the callers convert the result to integers, which is undefined for NaN. An
    // infinite value also becomes 0 here, not 1.
    return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
}

// The back buffer's size, or false when the device cannot describe it.
bool BackBufferSize(LONG* width, LONG* height) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return false;
    IDirect3DSurface9* back_buffer = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer)) || !back_buffer) return false;
    D3DSURFACE_DESC desc{};
    // GetBackBuffer added a reference, so the surface is released before the result is looked at.
    // A reference left behind on the failure path would make a later Reset of the device fail.
    HRESULT hr = back_buffer->GetDesc(&desc);
    back_buffer->Release();
    if (FAILED(hr)) return false;
    *width = LONG(desc.Width);
    *height = LONG(desc.Height);
    return true;
}

}  // namespace

namespace efEffect {

// ---- zoom blur

CScreenBlear::CScreenBlear(double duration_, double fade_in_end_, double fade_out_start_, float spread_,
                           int32_t copies_)
    : CEffect(kScreenBlearPass, 1, 1, 0, kRegisterByKind),
      duration(duration_),
      spread(spread_),
      spread_pixels(SpawnInt(double(float(GetVirtualScreenWidth()) * spread_), -kSpreadPixelCap, kSpreadPixelCap)),
      copies(copies_),
      fade_in_end(float(fade_in_end_)),
      fade_out_start(float(fade_out_start_)) {}

// frame_copy stays null until a Draw obtains the target, so an effect that ends before its first
// draw has nothing to give back.
CScreenBlear::~CScreenBlear() {
    if (frame_copy) EffectView().ReleaseTarget(frame_copy);
}

// The step is not used. The comparison is strict, so the effect ends at the moment time equals the
// duration, and a duration of 0 ends it on the first update.
bool CScreenBlear::Update(double) { return duration > time; }

float CScreenBlear::Envelope() const { return FadeEnvelope(time, duration, fade_in_end, fade_out_start); }

// With 4 copies, spread_pixels 40 and f 1, the step is 32 and the offset 40, giving (40, 96), (80,
// 64) and (120, 32) as grow and alpha. At f 0.5 the same layers are (20, 48), (40, 32) and (60,
// 16).
std::vector<ScreenBlearLayer> CScreenBlear::Layers(float f) const {
    std::vector<ScreenBlearLayer> layers;
    // Tested before the division: 0 copies would divide by zero.
    if (copies <= 1) return layers;
    // Whole-number division: 3 copies give a step of 42 and alphas 86 and 44. Above 128 copies the
    // step is 0 and the layers all share the alpha 128 x f.
    const uint32_t step = 128u / uint32_t(copies);
    const int32_t offset = int32_t(float(spread_pixels) * f);
    // Index 0 stands for the picture already on the screen, so the loop starts at 1. The + 1 makes
    // up for that and lets kSpawnCountCap layers through.
    const int32_t last = std::min(copies, kSpawnCountCap + 1);
    for (int32_t i = 1; i < last; ++i)
        layers.push_back({i * offset, int32_t(float(128 - int32_t(uint32_t(i) * step)) * f)});
    return layers;
}

bool CScreenBlear::Draw() {
    if (!frame_copy) {
        // Taken once and kept until the destructor. When no target is to be had, the next Draw
        // asks again.
        frame_copy = EffectView().GetTarget();
        if (!frame_copy) return false;
    }
    // The guards are named locals, so they stay in scope until the last layer is drawn. Depth test
    // and depth write are both off, so the layers cover the screen whatever depth it holds and
    // leave that depth as it was.
    TextureStageGuard colour_op(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    RenderStateGuard source_blend(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    RenderStateGuard dest_blend(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    RenderStateGuard depth(D3DRS_ZENABLE, FALSE);
    RenderStateGuard depth_write(D3DRS_ZWRITEENABLE, FALSE);
    const std::vector<ScreenBlearLayer> layers = Layers(Envelope());
    LONG width = 0, height = 0;
    // Having no layers or no known screen size counts as a finished draw, unlike a missing target
    // above.
    if (layers.empty() || !BackBufferSize(&width, &height)) return true;
    const RECT source{0, 0, LONG(frame_copy->texture_width), LONG(frame_copy->texture_height)};
    for (const ScreenBlearLayer& layer : layers) {
        // Equal growth on every side keeps the centre in place: 1280 x 720 with grow 40 is drawn
        // from (-40, -40) to (1320, 760). A negative spread gives a negative grow and shrinks the
        // copy instead.
        const RECT dest{-layer.grow, -layer.grow, width + layer.grow, height + layer.grow};
        // White leaves the copy's colours as they are under modulation, so the layer's alpha in
        // the top byte is the part that matters. Layers keeps it within 0 to 128, so it fits the
        // byte.
        D3DTexture::Draw(frame_copy, dest, &source, D3DCOLOR(uint32_t(layer.alpha) << 24 | 0xFFFFFFu));
    }
    return true;
}

// ---- colour wash

CScreenFade::CScreenFade(double duration_, double fade_in_end_, double fade_out_start_, D3DCOLOR colour_,
                         int32_t blend_)
    : CEffect(kScreenFadePass, 1, 1, 0, kRegisterByKind),
      duration(duration_),
      colour(colour_),
      alpha(colour_ >> 24),
      blend(blend_),
      fade_in_end(float(fade_in_end_)),
      fade_out_start(float(fade_out_start_)) {}

bool CScreenFade::Update(double) { return duration > time; }

float CScreenFade::Envelope() const { return FadeEnvelope(time, duration, fade_in_end, fade_out_start); }

// For the colour 0x80FF8000 at f 0.5, a is 64. Alpha and additive blending then use 0x40FF8000,
// while multiply scales the channels by 64/255 and gives 0x40402000.
D3DCOLOR CScreenFade::FillColour(float f) const {
    const uint32_t a = uint32_t(float(alpha) * f);
    uint32_t rgb = colour & 0xFFFFFFu;
    if (blend == kScreenFadeMultiply) {
        const uint32_t r = (rgb >> 16 & 0xFF) * a / 255, g = (rgb >> 8 & 0xFF) * a / 255, b = (rgb & 0xFF) * a / 255;
        rgb = r << 16 | g << 8 | b;
    }
    return D3DCOLOR(a << 24 | rgb);
}

bool CScreenFade::Draw() {
    DWORD source = D3DBLEND_SRCALPHA, dest = D3DBLEND_INVSRCALPHA;
    if (blend == kScreenFadeAdditive) {
        // The picture is kept whole and the colour, weighted by its alpha, is added on top, so
        // this wash can only brighten.
        dest = D3DBLEND_ONE;
    } else if (blend == kScreenFadeMultiply) {
        // The result is the picture times the fill colour. Neither factor reads alpha, which is
        // why FillColour works the alpha into the channels for this mode.
        source = D3DBLEND_ZERO;
        dest = D3DBLEND_SRCCOLOR;
    }
    TextureStageGuard colour_op(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    RenderStateGuard source_blend(D3DRS_SRCBLEND, source);
    RenderStateGuard dest_blend(D3DRS_DESTBLEND, dest);
    RenderStateGuard depth(D3DRS_ZENABLE, FALSE);
    RenderStateGuard depth_write(D3DRS_ZWRITEENABLE, FALSE);
    D3D_ColorFill(static_cast<const RECT*>(nullptr), FillColour(Envelope()));
    return true;
}

// ---- timed wait

CFieldFade::CFieldFade(double duration_, double delay_)
    : CEffect(16, 1, 1, 0, kRegisterByKind), duration(duration_), delay(delay_) {}

// With a delay of 0.5 and a duration of 2 this returns true until time reaches 2.5. The zero test
// stands after the delay test so that a wait without a duration still sits out its delay, and
// before the division it protects.
bool CFieldFade::Update(double) {
    if (time < delay) return true;
    if (duration == 0) return false;
    return std::min((time - delay) / duration, 1.0) < 1.0;
}

// ---- lights

CLight::CLight(double fade_in_, const D3DXVECTOR3& position, const float colour[4], float intensity_,
               curve_t easing_)
    : CEffect(16, 1, 1, 0, kRegisterByKind), intensity(intensity_), fade_in(fade_in_), easing(easing_) {
    time = 0;
    light.Init();
    light.light.Position = D3DVECTOR{position.x, position.y, position.z};
    const D3DCOLORVALUE c{colour[0], colour[1], colour[2], colour[3]};
    light.light.Diffuse = light.light.Specular = light.light.Ambient = c;
    // The list is given the address of a member, so this object must stay where it is while the
    // light is listed. The destructor takes it off before the member goes away.
    AddEffectLight(&light);
}

CLight::~CLight() {
    RemoveEffectLight(&light);
    light.Disable();
}

bool CLight::Update(double) {
    // Cleared first, so the early returns below leave the phase at 0.
    phase = 0;
    if (fade_out != 0) {
        // A fade-out takes precedence over the fade-in. Once it has run out, the answer depends on
        // the mark that CAutoLight sets: a marked light returns false and ends, another one stays.
        if (fade_out < time) return !ending;
        phase = float(1.0 - std::min(time / fade_out, 1.0));
    } else {
        if (fade_in == 0) return true;
        phase = float(std::min(time / fade_in, 1.0));
    }
    // The easing is optional; without one the phase is used as it is. The stored phase stays
    // uneased, because CAutoLight needs the linear value.
    const float eased = easing ? easing(double(phase)) : phase;
    light.SetRange(eased * intensity, attenuation_factor);
    return true;
}

CAutoLight::CAutoLight() : CEffect(16, 1, 1, 0, kRegisterByKind) {}

bool CAutoLight::Update(double) {
    if (hold_end > time) return true;
    // The light is looked up by handle at the end of the hold because it may have ended by itself.
    // Finding none, or an effect of another class, skips the handover, and the holder ends either
    // way.
    if (auto* l = dynamic_cast<CLight*>(FindEffect(light))) {
        l->fade_out = fade_out;
        l->ending = true;
        // Solves phase = 1 - time / fade_out for time, so the brightness does not jump. A phase of
        // 0.75 with a fade-out of 2 sets time to 0.5, and the light's next Update starts from 1 -
        // 0.5 / 2 = 0.75.
        l->time = (1.0 - double(l->phase)) * fade_out;
    }
    return false;
}

}  // namespace efEffect

efEffect::CScreenBlear* SpawnScreenBlear(double duration, double fade_in_end, double fade_out_start, float spread,
                                         int32_t copies) {
    // The gate is asked before anything is allocated, and the nothrow form turns a lack of memory
    // into null as well, so callers have to test the result.
    if (!SpawnAllocationAllowed("efEffect::CScreenBlear")) return nullptr;
    return new (std::nothrow) efEffect::CScreenBlear(duration, fade_in_end, fade_out_start, spread, copies);
}

efEffect::CScreenFade* SpawnScreenFade(double duration, double fade_in_end, double fade_out_start, D3DCOLOR colour,
                                       int32_t blend) {
    if (!SpawnAllocationAllowed("efEffect::CScreenFade")) return nullptr;
    return new (std::nothrow) efEffect::CScreenFade(duration, fade_in_end, fade_out_start, colour, blend);
}

efEffect::CFieldFade* SpawnFieldFade(double duration, float, double delay) {
    // Such a wait would end on its first Update. A delay alone is still worth making, since Update
    // waits it out.
    if (duration == 0 && delay == 0) return nullptr;
    if (!SpawnAllocationAllowed("efEffect::CFieldFade")) return nullptr;
    return new (std::nothrow) efEffect::CFieldFade(duration, delay);
}
