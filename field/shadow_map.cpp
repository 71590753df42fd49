/*
 * Darkens the parts of a scene that a light does not reach, by drawing casters from the light and
 * then drawing receivers against that map. Begin feeds the device's camera matrices, the light and
 * the box to ComputeShadowLightSpace, keeps the resulting light matrices, saves the render states
 * and opens the effect. BeginDepthPass then prepares viewProjection for SetCaster, EndDepthPass
 * gives the old target back, and BeginReceivePass stores the camera matrices that SetReceiver
 * uses. End restores the states. The calls must keep this order, with the effect, targets, light
 * and box set beforehand.
 */
#include "field/shadow_map.h"

#include <algorithm>
#include <cmath>

#include "field/field_constants.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_surface.h"
#include "media/d3d/d3d_texture.h"

namespace field {

namespace {

constexpr float kNearDistance = 10.0f;
constexpr DWORD kNotCloneable = 2048;

// SaveStates and RestoreStates pair entry i with saved_[i], so the length must stay equal to
// kSavedStates (11). The cull mode is saved although neither pass sets it here, so a change made
// to it between Begin and End is undone too.
const D3DRENDERSTATETYPE kStates[] = {D3DRS_FOGENABLE,        D3DRS_SPECULARENABLE,   D3DRS_LIGHTING,
                                      D3DRS_DITHERENABLE,     D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE,
                                      D3DRS_ALPHATESTENABLE,  D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
                                      D3DRS_DESTBLEND,        D3DRS_CULLMODE};

ID3DXEffect* Fx(D3DEffect* e) { return e ? e->effect : nullptr; }

using Polygon = std::vector<D3DXVECTOR3>;

// Keeps the part of a convex polygon where dot(axis, p) * sign <= limit * sign
// (one face of the box: the signed distance of the plane, so boxes away from
// the origin clip where they lie).
Polygon ClipPolygon(const Polygon& in, int axis, bool upper, float limit) {
    // Walks the edges a to b, keeping inside corners and adding a point where an edge crosses the
    // plane. With an upper limit of 4, an edge from 0 to 10 on the axis gives t = 0.4 and yields
    // its start and the point at 4. A polygon wholly outside comes back empty.
    Polygon out;
    auto inside = [&](const D3DXVECTOR3& p) {
        float v = (&p.x)[axis];
        return upper ? v <= limit : v >= limit;
    };
    for (size_t i = 0; i < in.size(); ++i) {
        const D3DXVECTOR3& a = in[i];
        const D3DXVECTOR3& b = in[(i + 1) % in.size()];
        bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) {
            float va = (&a.x)[axis], vb = (&b.x)[axis];
            // One end is inside and the other is not, so va and vb differ and the division is by a
            // nonzero value.
            float t = (limit - va) / (vb - va);
            out.push_back(a + (b - a) * t);
        }
    }
    return out;
}

// Where the ray from p (inside the box) along d leaves the box; false when
// it does not meet the box.
bool LeaveBox(D3DXVECTOR3* out, const D3DXVECTOR3& p, const D3DXVECTOR3& d, const D3DXVECTOR3& lo,
              const D3DXVECTOR3& hi) {
    // Takes the smallest distance to the faces that d heads for. In a box from 0 to 10, a ray from
    // x = 2 along +x leaves at t = 8. Axes with almost no movement are skipped, as they would
    // divide by nearly zero.
    float t = kFloatMax;
    for (int k = 0; k < 3; ++k) {
        float dv = (&d.x)[k], pv = (&p.x)[k];
        if (dv > 1e-12f) t = std::min(t, ((&hi.x)[k] - pv) / dv);
        else if (dv < -1e-12f) t = std::min(t, ((&lo.x)[k] - pv) / dv);
    }
    // t keeps its start value when d has no usable component. It is negative when p already lies
    // past the face it heads for, as rounding in the clip can cause; such a point gets no exit
    // point.
    if (t == kFloatMax || t < 0) return false;
    *out = p + d * t;
    return true;
}

// An empty list leaves the box inverted, with lo above hi.
void BoxOf(const std::vector<D3DXVECTOR3>& points, D3DXVECTOR3* lo, D3DXVECTOR3* hi) {
    *lo = D3DXVECTOR3(kFloatMax, kFloatMax, kFloatMax);
    *hi = D3DXVECTOR3(-kFloatMax, -kFloatMax, -kFloatMax);
    for (const auto& p : points) {
        lo->x = std::min(lo->x, p.x), lo->y = std::min(lo->y, p.y), lo->z = std::min(lo->z, p.z);
        hi->x = std::max(hi->x, p.x), hi->y = std::max(hi->y, p.y), hi->z = std::max(hi->z, p.z);
    }
}

D3DXMATRIX DeviceMatrix(D3DTRANSFORMSTATETYPE type) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    if (IDirect3DDevice9* dev = D3D_CurrentDevice()) dev->GetTransform(type, &m);
    return m;
}

}  // namespace

bool ComputeShadowLightSpace(ShadowLightSpace* out, const D3DXVECTOR3& eye, const D3DXVECTOR3& target,
                             const D3DXVECTOR3& light_direction, const D3DXMATRIX& view_projection,
                             const D3DXVECTOR3& box_min, const D3DXVECTOR3& box_max) {
    D3DXVECTOR3 v = target - eye, l;
    D3DXVec3Normalize(&v, &v);
    D3DXVec3Normalize(&l, &light_direction);
    // Normalizing a zero vector gives a zero vector, so this catches an eye equal to the target
    // and a light without direction.
    if (D3DXVec3Length(&v) == 0 || D3DXVec3Length(&l) == 0) return false;

    // The view frustum's corners, its six faces clipped by the box.
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &view_projection)) return false;
    D3DXVECTOR3 c[8];
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose x, y and depth, with depth running from 0 to 1 as Direct3D
        // clip space does. Corner 5 (binary 101) is (1, -1, 1): right, bottom, far.
        D3DXVECTOR3 clip(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : 0.0f);
        D3DXVec3TransformCoord(&c[i], &clip, &inverse);
    }
    // The indices go round the rim of a face, not across it, because ClipPolygon treats neighbours
    // in the list as edges.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    out->body.clear();
    for (const auto& f : faces) {
        Polygon p = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
        for (int axis = 0; axis < 3 && !p.empty(); ++axis) {
            p = ClipPolygon(p, axis, false, (&box_min.x)[axis]);
            if (!p.empty()) p = ClipPolygon(p, axis, true, (&box_max.x)[axis]);
        }
        out->body.insert(out->body.end(), p.begin(), p.end());
    }
    // The count is taken before the loop appends, so the exit points are not themselves extended
    // toward the light.
    size_t inner = out->body.size();
    D3DXVECTOR3 toward = -l;
    for (size_t i = 0; i < inner; ++i) {
        D3DXVECTOR3 leave;
        if (LeaveBox(&leave, out->body[i], toward, box_min, box_max)) out->body.push_back(leave);
    }

    D3DXVECTOR3 lv, up;
    // The two cross products leave the part of v perpendicular to l, with the sine of the angle
    // between them as its length. As the up vector it makes the light view's y axis follow the
    // camera's view, which is the axis the warp acts on.
    D3DXVec3Cross(&lv, &l, &v);
    D3DXVec3Cross(&up, &lv, &l);
    if (D3DXVec3Length(&up) < 1e-6f) return false;  // light along the view: no warp direction
    D3DXVec3Normalize(&up, &up);
    D3DXVECTOR3 at = eye + l;
    D3DXMatrixLookAtLH(&out->lightView, &eye, &at, &up);
    if (out->body.empty()) return false;

    float cos_g = D3DXVec3Dot(&v, &l);
    // Rounding can push cos_g slightly past 1; the max keeps the square root's argument from going
    // negative.
    float sin_g = std::sqrt(std::max(0.0f, 1 - cos_g * cos_g));
    if (sin_g < 1e-6f) return false;
    std::vector<D3DXVECTOR3> moved(out->body.size());
    for (size_t i = 0; i < moved.size(); ++i) D3DXVec3TransformCoord(&moved[i], &out->body[i], &out->lightView);
    D3DXVECTOR3 lo, hi;
    BoxOf(moved, &lo, &hi);
    // The first light view, placed at the eye, serves to measure the volume's length along the
    // warp axis.
    float d = std::fabs(hi.y - lo.y);
    // Derives the warp's near and far distances from the angle and that length. With sin_g = 1 and
    // d = 30, zn is 10, zf is 40, n is 10 + sqrt(400) = 30 and f is 60. A smaller sine gives a
    // larger n, which weakens the warp as the light nears the view direction.
    float zn = kNearDistance / sin_g;
    float zf = zn + d * sin_g;
    float n = (zn + std::sqrt(zf * zn)) / sin_g;
    float f = n + d;
    // Moves the light view back along up until the eye sits at y = n - kNearDistance, so the
    // warp's near plane lies kNearDistance ahead of the eye. With n = 30 the eye is at y = 20.
    D3DXVECTOR3 from = eye - up * (n - kNearDistance);
    D3DXVECTOR3 to = from + l;
    D3DXMatrixLookAtLH(&out->lightView, &from, &to, &up);
    if (f - n == 0) return false;
    D3DXMATRIX warp;
    D3DXMatrixIdentity(&warp);
    // A perspective projection along y: _24 copies y into w, so x and z are divided by it too and
    // things near the eye get more of the map. For n = 30 and f = 60, _22 is 3 and _42 is -120,
    // which sends y = 30 to -1 and y = 60 to 1.
    warp._22 = (f + n) / (f - n);
    warp._24 = 1;
    warp._42 = -2 * f * n / (f - n);
    warp._44 = 0;
    D3DXMATRIX lvw;
    D3DXMatrixMultiply(&lvw, &out->lightView, &warp);
    // Measures the original points again through the moved view and the warp, because the final
    // box must fit their warped positions.
    for (size_t i = 0; i < moved.size(); ++i) D3DXVec3TransformCoord(&moved[i], &out->body[i], &lvw);
    BoxOf(moved, &lo, &hi);
    // A flat or inverted box would make the orthographic scale divide by zero or mirror the map.
    if (!(hi.x > lo.x && hi.y > lo.y && hi.z > lo.z)) return false;
    D3DXMATRIX ortho;
    D3DXMatrixOrthoOffCenterLH(&ortho, lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
    // The view is left out of this product, so users must multiply by lightView first and
    // lightProjection second.
    D3DXMatrixMultiply(&out->lightProjection, &warp, &ortho);
    return true;
}

// A refused A16B16G16R16F leads to A32B32G32R32F, then G32R32F, R32F and finally D3DFMT_UNKNOWN.
// Formats not listed enter at R16F. A new case must still lead to R32F, or the loop in
// CreateTargets may never finish.
D3DFORMAT NextShadowFormat(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_G16R16F:
        case D3DFMT_A32B32G32R32F: return D3DFMT_G32R32F;
        case D3DFMT_A16B16G16R16F: return D3DFMT_A32B32G32R32F;
        case D3DFMT_R16F:
        case D3DFMT_G32R32F: return D3DFMT_R32F;
        case D3DFMT_R32F: return D3DFMT_UNKNOWN;
        default: return D3DFMT_R16F;
    }
}

// D3DXMATRIX's default constructor leaves its elements unset, so the matrices are filled here.
ShadowMap::ShadowMap() {
    D3DXMatrixIdentity(&lightProjection);
    D3DXMatrixIdentity(&lightView);
    D3DXMatrixIdentity(&cameraView);
    D3DXMatrixIdentity(&cameraProjection);
    D3DXMatrixIdentity(&viewProjection);
}

ShadowMap::~ShadowMap() {
    // An open effect is ended before its reference is released below.
    if (begun_) End();
    if (savedTarget_) savedTarget_->Release();
    if (savedDepth_) savedDepth_->Release();
    if (texture) texture->Release();
    if (depth) depth->Release();
    if (effect) effect->Release();
}

HRESULT ShadowMap::LoadEffect(const char* path) {
    if (!path) path = make_path(18, "ShadowMap");
    if (effect) effect->Release();
    effect = nullptr;
    if (D3DEffect* shared = D3D_FindEffect(path)) {
        // Takes a reference of its own on the shared effect, to balance the Release in the
        // destructor or in the next LoadEffect.
        shared->AddRef();
        effect = shared;
        return D3D_OK;
    }
    return D3D_CreateEffect(&effect, path, kNotCloneable, nullptr);
}

HRESULT ShadowMap::CreateTargets(UINT width, UINT height, D3DFORMAT color_format, D3DFORMAT depth_format) {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->d3d) return E_FAIL;
    // The format check needs a real display format, and a back buffer format of D3DFMT_UNKNOWN is
    // not one.
    D3DFORMAT display = app->params.BackBufferFormat != D3DFMT_UNKNOWN ? app->params.BackBufferFormat
                                                                       : D3DFMT_X8R8G8B8;
    D3DFORMAT format = color_format;
    // Each refusal moves along a chain that ends at R32F, so this ends.
    while (FAILED(app->d3d->CheckDeviceFormat(app->adapter, D3DDEVTYPE_HAL, display, D3DUSAGE_RENDERTARGET,
                                              D3DRTYPE_TEXTURE, format))) {
        format = NextShadowFormat(format);
        if (format == D3DFMT_UNKNOWN) {
            log_printf("ShadowMap::CreateTargets: no float render-target format");
            return D3DERR_NOTAVAILABLE;
        }
    }
    // The old targets go only once a usable format is known, so a refusal above leaves them in
    // place.
    if (texture) texture->Release();
    if (depth) depth->Release();
    texture = nullptr;
    depth = nullptr;
    HRESULT hr = D3D_CreateTexture(&texture, width, height, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT);
    if (FAILED(hr)) return hr;
    texture->SetName("SHADOWMAP");
    // Has the size of the texture, since a depth surface must not be smaller than its render
    // target. Its contents may be discarded because the receive pass reads the texture, not this
    // surface.
    hr = D3D_CreateDepthStencilSurface(width, height, depth_format, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr);
    if (FAILED(hr)) {
        // Keeps the pair whole: a texture without a depth surface is not left behind.
        texture->Release();
        texture = nullptr;
        return hr;
    }
    depth->SetName("SHADOWDEPTH");
    return D3D_OK;
}

void ShadowMap::SetBox(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum) {
    // Begin widens these bounds in place, so they stay grown until the next call here. Without a
    // fresh box, eye positions from earlier frames remain included.
    boxMin = minimum;
    boxMax = maximum;
}

void ShadowMap::SaveStates() {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    for (int i = 0; i < kSavedStates; ++i) dev->GetRenderState(kStates[i], &saved_[i]);
    statesSaved_ = true;
}

void ShadowMap::RestoreStates() {
    // The flag makes a repeated call harmless, so End can call this without saved states.
    if (!statesSaved_) return;
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    for (int i = 0; i < kSavedStates; ++i) dev->SetRenderState(kStates[i], saved_[i]);
    statesSaved_ = false;
}

HRESULT ShadowMap::Begin() {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    D3DApplication* app = D3DApplication::Get();
    ID3DXEffect* fx = Fx(effect);
    if (!dev || !app || !fx) return E_FAIL;
    // The box grows to hold the eye, so the volume starts at the camera.
    boxMin.x = std::min(boxMin.x, app->eye.x), boxMin.y = std::min(boxMin.y, app->eye.y);
    boxMin.z = std::min(boxMin.z, app->eye.z);
    boxMax.x = std::max(boxMax.x, app->eye.x), boxMax.y = std::max(boxMax.y, app->eye.y);
    boxMax.z = std::max(boxMax.z, app->eye.z);
    D3DXMATRIX view = DeviceMatrix(D3DTS_VIEW), projection = DeviceMatrix(D3DTS_PROJECTION), vp;
    D3DXMatrixMultiply(&vp, &view, &projection);
    // Works on a local copy, so degenerate matrices leave the members as they were.
    ShadowLightSpace space;
    D3DXVECTOR3 direction(light.Direction.x, light.Direction.y, light.Direction.z);
    if (!ComputeShadowLightSpace(&space, app->eye, app->target, direction, vp, boxMin, boxMax)) return E_FAIL;
    HRESULT hr = fx->SetTechnique(fx->GetTechniqueByName("RenderShadowScene"));
    if (FAILED(hr)) return hr;
    // Comes after the checks that can fail without touching the device; from here on a failure has
    // to restore the states.
    SaveStates();
    lightView = space.lightView;
    lightProjection = space.lightProjection;
    hr = effect->Begin(nullptr, 0);
    if (FAILED(hr)) {
        RestoreStates();
        return hr;
    }
    begun_ = true;
    return D3D_OK;
}

HRESULT ShadowMap::BeginDepthPass() {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    ID3DXEffect* fx = Fx(effect);
    if (!dev || !fx || !texture || !texture->plain() || !depth || !depth->surface) return E_FAIL;
    // GetRenderTarget and GetDepthStencilSurface add references, so leftovers from a depth pass
    // that was not ended are released before the pointers are overwritten.
    if (savedTarget_) savedTarget_->Release();
    if (savedDepth_) savedDepth_->Release();
    savedTarget_ = savedDepth_ = nullptr;
    dev->GetRenderTarget(0, &savedTarget_);
    dev->GetDepthStencilSurface(&savedDepth_);
    // Must be read before SetRenderTarget, which resets the viewport to the size of the new
    // target.
    dev->GetViewport(&savedViewport_);
    IDirect3DSurface9* level = nullptr;
    HRESULT hr = texture->plain()->GetSurfaceLevel(0, &level);
    if (SUCCEEDED(hr)) {
        hr = dev->SetRenderTarget(0, level);
        // The device holds its own reference to the bound surface, so the one from GetSurfaceLevel
        // can go.
        level->Release();
    }
    if (SUCCEEDED(hr)) hr = dev->SetDepthStencilSurface(depth->surface);
    D3DVIEWPORT9 whole{0, 0, texture->texture_width, texture->texture_height, 0.0f, 1.0f};
    dev->SetViewport(&whole);
    // Clears the colour channels to 1.0 and alpha to 0, along with the farthest depth.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FFFFFFu, 1.0f, 0);
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Set before BeginPass, so no CommitChanges is needed. The receive pass puts the camera's
    // projection into the same parameter.
    fx->SetMatrix("mP", &lightProjection);
    D3DXMatrixMultiply(&viewProjection, &lightView, &lightProjection);
    HRESULT pass = fx->BeginPass(0);
    return FAILED(hr) ? hr : pass;
}

HRESULT ShadowMap::EndDepthPass() {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (dev) {
        // Expects a BeginDepthPass before it: without saved surfaces this would unbind the depth
        // buffer. The viewport comes last because SetRenderTarget overwrites it.
        if (savedTarget_) dev->SetRenderTarget(0, savedTarget_);
        dev->SetDepthStencilSurface(savedDepth_);
        dev->SetViewport(&savedViewport_);
    }
    if (savedTarget_) savedTarget_->Release();
    if (savedDepth_) savedDepth_->Release();
    savedTarget_ = savedDepth_ = nullptr;
    ID3DXEffect* fx = Fx(effect);
    return fx ? fx->EndPass() : E_FAIL;
}

HRESULT ShadowMap::BeginReceivePass() {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    ID3DXEffect* fx = Fx(effect);
    if (!dev || !fx) return E_FAIL;
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // ZERO and SRCCOLOR multiply the scene by the shader's output: 0.3 drawn over 0.8 leaves 0.24,
    // and white changes nothing. Depth writes are off because this pass only tints.
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
    // The map must no longer be the render target when it is sampled, so EndDepthPass has to come
    // first.
    fx->SetTexture("ShadowTex", texture ? texture->texture : nullptr);
    fx->SetFloat("TexSize", texture ? float(texture->texture_width) : 0.0f);
    D3DXMATRIX lvp;
    D3DXMatrixMultiply(&lvp, &lightView, &lightProjection);
    fx->SetMatrix("mLVP", &lvp);
    // Copied once for the whole pass; a view set on the device after this does not reach
    // SetReceiver.
    cameraView = DeviceMatrix(D3DTS_VIEW);
    cameraProjection = DeviceMatrix(D3DTS_PROJECTION);
    fx->SetMatrix("mP", &cameraProjection);
    D3DXMatrixMultiply(&viewProjection, &cameraView, &cameraProjection);
    fx->SetFloat("Bias", bias);
    return fx->BeginPass(1);
}

HRESULT ShadowMap::EndReceivePass() {
    ID3DXEffect* fx = Fx(effect);
    return fx ? fx->EndPass() : E_FAIL;
}

HRESULT ShadowMap::End() {
    RestoreStates();
    begun_ = false;
    return effect ? effect->End() : E_FAIL;
}

HRESULT ShadowMap::SetTexTransform() {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    DWORD flags = 0;
    // Uses the stage's matrix only when its transform is enabled, otherwise identity. The callers
    // have already checked the device and the effect.
    if (SUCCEEDED(dev->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &flags)) && flags != D3DTTFF_DISABLE)
        dev->GetTransform(D3DTS_TEXTURE0, &m);
    return Fx(effect)->SetMatrix("mTex0", &m);
}

HRESULT ShadowMap::SetCaster(D3DTexture* scene_texture) {
    ID3DXEffect* fx = Fx(effect);
    if (!fx || !D3D_CurrentDevice()) return E_FAIL;
    fx->SetTexture("SceneTex", scene_texture ? scene_texture->texture : nullptr);
    D3DXMATRIX world = DeviceMatrix(D3DTS_WORLD), wvp;
    // viewProjection holds the light's matrices only between BeginDepthPass and BeginReceivePass,
    // so casters belong there. The world matrix is read from the device and must be set before
    // this call.
    D3DXMatrixMultiply(&wvp, &world, &viewProjection);
    fx->SetMatrix("mWVP", &wvp);
    SetTexTransform();
    // The pass is already open, and D3DX does not send changed parameters to the device until they
    // are committed.
    return fx->CommitChanges();
}

HRESULT ShadowMap::SetReceiver(D3DTexture* scene_texture, float fade) {
    ID3DXEffect* fx = Fx(effect);
    if (!fx || !D3D_CurrentDevice()) return E_FAIL;
    fx->SetTexture("SceneTex", scene_texture ? scene_texture->texture : nullptr);
    D3DXMATRIX world = DeviceMatrix(D3DTS_WORLD), m;
    D3DXMatrixMultiply(&m, &world, &lightView);
    D3DXMatrixMultiply(&m, &m, &lightProjection);
    fx->SetMatrix("mLVP", &m);
    D3DXMatrixMultiply(&m, &world, &cameraView);
    fx->SetMatrix("mWV", &m);
    SetTexTransform();
    // Brightness left in full shadow. With darkness 0.7, a fade of 1 gives 0.3, 0.5 gives 0.65,
    // and 0 gives 1, which is no shadow.
    fx->SetFloat("LightAmbient", 1.0f - darkness * fade);
    return fx->CommitChanges();
}

}  // namespace field
