/*
 * Draws the materials of field meshes through the D3D9 device and a shared effect, and undoes most
 * of its state changes after each material. FieldFadingDraw handles half-faded materials and hands
 * the rest to FieldMaterialDraw, which reads the pass mask from FieldState(), skips what the pass
 * leaves out, sets texture, scroll, bias and world matrix, then picks an effect technique or plain
 * texture stages. Both routes end in ApplyMaterialStatesAndDraw. FieldShader copies matrices,
 * lights, fog and material out of the device, so device state must be set before SetMaterial, and
 * SelectTechnique must come before it and End after the draw.
 */
#include "field/field_shader.h"

#include <cmath>
#include <cstring>

#include "field/field_constants.h"
#include "field/field_map.h"
#include "field/field_material.h"
#include "field/field_neighbours.h"
#include "field/shadow_map.h"
#include "foundation/files/path_keys.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_surface.h"
#include "media/d3d/d3d_texture.h"

namespace field {

namespace {

constexpr DWORD kNotCloneable = 2048;
// Type value for a light slot that is not in use. It equals D3DLIGHT_FORCE_DWORD, so it cannot
// collide with point (1), spot (2) or directional (3).
constexpr DWORD kLightOff = 0x7FFFFFFFu;

// SetMaterial hands these structures to the effect as raw bytes, eight lights making 832, so a
// change in size or padding would shift the fields the effect reads.
static_assert(sizeof(D3DLIGHT9) == 104, "LightObj records have the light layout");
static_assert(sizeof(D3DMATERIAL9) == 68, "Material has the material layout");

// The position in this table is the technique number. NormalMapTechnique returns 2 to 7 and the
// plain draws use 0 and 1, so reordering the names would switch materials to the wrong technique.
const char* const kTechniques[kFieldTechniques] = {"DefaultMap", "DefaultMap2", "NormalMap",    "ParallaxMap",
                                                   "ReflectMap", "WaterMap",    "UnderMap",     "WaterUnderMap"};

// Null when the record is null, has no extension, or has one of another type; callers then fall
// back to defaults for the missing settings.
SFieldMaterialExtend* Ext(SModelMaterial* r) {
    return r ? dynamic_cast<SFieldMaterialExtend*>(r->extension.get()) : nullptr;
}

// Render states take a DWORD, and float-valued ones expect the bit pattern: 1.0f must go in as
// 0x3F800000, not as the integer 1.
DWORD FloatBits(float f) {
    DWORD bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The identity is set first so that a failing GetTransform still yields a usable matrix.
D3DXMATRIX Transform(IDirect3DDevice9* dev, D3DTRANSFORMSTATETYPE type) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    dev->GetTransform(type, &m);
    return m;
}

// Fraction that keeps the sign: 1.25 gives 0.25 and -1.25 gives -0.25.
float Frac(float x) { return x - std::trunc(x); }

IDirect3DBaseTexture9* Raw(D3DTexture* t) { return t ? t->texture : nullptr; }

// A render state read up front and written back on destruction once it was changed.
class SavedState {
public:
    SavedState(IDirect3DDevice9* dev, D3DRENDERSTATETYPE type) : dev_(dev), type_(type) {
        // If the state cannot be read there is no value to go back to, so Restore then leaves the
        // device as it is.
        readable_ = SUCCEEDED(dev_->GetRenderState(type_, &old_));
    }
    void Set(DWORD value) {
        dev_->SetRenderState(type_, value);
        changed_ = true;
    }
    DWORD old() const { return old_; }
    void Restore() {
        if (readable_ && changed_) dev_->SetRenderState(type_, old_);
        // Clearing the mark makes a second Restore, such as the one from the destructor, do
        // nothing.
        changed_ = false;
    }
    ~SavedState() { Restore(); }

private:
    IDirect3DDevice9* dev_;
    D3DRENDERSTATETYPE type_;
    DWORD old_ = 0;
    bool readable_ = false;
    bool changed_ = false;
};

FieldShader* Shader() { return FieldState().fieldShader.get(); }
ShadowMap* Shadow() { return FieldState().shadowMap.get(); }

// The record's index is the mesh's attribute id. The same number indexes the container's textures
// and materials.
HRESULT DrawSubset(D3DMesh* c, SModelMaterial* r) {
    ID3DXMesh* mesh = c ? c->MeshData.pMesh : nullptr;
    return mesh ? mesh->DrawSubset(DWORD(r->index)) : D3DERR_INVALIDCALL;
}

}  // namespace

const char* FieldTechniqueName(int index) {
    return index >= 0 && index < kFieldTechniques ? kTechniques[index] : nullptr;
}

// Water is decided first, then mirror or cube map, then height scale. A height scale therefore has
// no say for water or mirrored materials: (false, false, true, 0.03) gives 4, while (false, false,
// false, 0.03) gives 3.
int NormalMapTechnique(bool water, bool under, bool reflection_or_cube, float height_scale) {
    if (water) return under && reflection_or_cube ? 7 : under ? 6 : 5;
    return reflection_or_cube ? 4 : height_scale != 0 ? 3 : 2;
}

// ---------------------------------------------------------------- FieldShader

FieldShader::~FieldShader() {
    // An effect still begun is ended while this object's reference still keeps it alive.
    if (effect) {
        if (IsBegun()) End();
        effect->Release();
    }
}

HRESULT FieldShader::Load(const char* path) {
    if (!path) path = make_path(18, "NormalMap");
    if (effect) effect->Release();
    effect = nullptr;
    // An effect found by path belongs to other holders as well, so a reference is added to balance
    // the Release in the destructor or in the next Load.
    if (D3DEffect* shared = D3D_FindEffect(path)) {
        shared->AddRef();
        effect = shared;
        return D3D_OK;
    }
    return D3D_CreateEffect(&effect, path, kNotCloneable, nullptr);
}

bool FieldShader::IsBegun() const { return effect && D3D_GetCurrentEffect() == effect; }

// Leaves the effect and its pass 0 open on success, so the caller must draw and then call End. The
// stored index is what SetMaterial later uses to decide which parameters to send.
HRESULT FieldShader::SelectTechnique(int index) {
    const char* name = FieldTechniqueName(index);
    if (!name || !effect || !effect->effect) return E_FAIL;
    technique = index;
    ID3DXEffect* fx = effect->effect;
    HRESULT hr = fx->SetTechnique(fx->GetTechniqueByName(name));
    if (FAILED(hr)) return hr;
    hr = effect->Begin(nullptr, 0);
    if (FAILED(hr)) return hr;
    return fx->BeginPass(0);
}

HRESULT FieldShader::End() {
    if (!effect || !effect->effect) return E_FAIL;
    // The pass has to be closed before the effect that contains it.
    effect->effect->EndPass();
    return effect->End();
}

// Takes the projection from the device, so it must be set there first. Nothing is committed here:
// inside an open pass the matrix takes effect with the CommitChanges at the end of SetMaterial.
HRESULT FieldShader::SetProjection() {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev || !effect || !effect->effect) return E_FAIL;
    D3DXMATRIX p = Transform(dev, D3DTS_PROJECTION);
    return effect->effect->SetMatrix("mP", &p);
}

// Translates the current fixed-function state of the device, plus the given textures and factors,
// into effect parameters. It expects SelectTechnique to have run, because the stored technique
// number decides whether the normal-map, reflection and cube parameters are sent. The world
// matrix, material, fog, lighting and texture transforms must already be on the device.
HRESULT FieldShader::SetMaterial(D3DTexture* texture, D3DTexture* normal_map, D3DTexture* reflection,
                                 D3DTexture* cube, D3DTexture* under, float water_wave, float under_wave,
                                 float height_scale) {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    D3DApplication* app = D3DApplication::Get();
    if (!dev || !effect || !effect->effect) return E_FAIL;
    ID3DXEffect* fx = effect->effect;

    D3DXMATRIX world = Transform(dev, D3DTS_WORLD), view = Transform(dev, D3DTS_VIEW), wv, inverse;
    D3DXMatrixMultiply(&wv, &world, &view);
    fx->SetMatrix("mWV", &wv);
    D3DXVECTOR4 eye(0, 0, 0, 1);
    // The camera sits at the origin of view space, so the inverse of world times view brings it
    // into object space. With a singular matrix the eye stays at the object origin.
    if (D3DXMatrixInverse(&inverse, nullptr, &wv)) D3DXVec4Transform(&eye, &eye, &inverse);
    fx->SetVector("vEyePos", &eye);

    DWORD lighting = 0, ambient = 0;
    dev->GetRenderState(D3DRS_LIGHTING, &lighting);
    dev->GetRenderState(D3DRS_AMBIENT, &ambient);
    D3DXVECTOR4 ambient_colour(0, 0, 0, 0);
    // The ambient state is a packed colour with red in bits 16 to 23; a byte of 255 becomes 1.0.
    // With lighting off the ambient term stays zero.
    if (lighting)
        ambient_colour = D3DXVECTOR4(float((ambient >> 16) & 0xFF) / 255.0f, float((ambient >> 8) & 0xFF) / 255.0f,
                                     float(ambient & 0xFF) / 255.0f, 0);
    fx->SetVector("AmbientColor", &ambient_colour);

    // The lights in object space of the world matrix.
    D3DXMATRIX world_inverse;
    if (!D3DXMatrixInverse(&world_inverse, nullptr, &world)) D3DXMatrixIdentity(&world_inverse);
    DWORD max_lights = app ? app->caps.MaxActiveLights : 8;
    D3DLIGHT9 lights[8];
    for (DWORD i = 0; i < 8; ++i) {
        D3DLIGHT9& l = lights[i];
        // The record is zeroed first so that a light slot that cannot be read passes on no
        // leftover stack data.
        l = D3DLIGHT9();
        l.Type = D3DLIGHTTYPE(0);
        dev->GetLight(i, &l);
        BOOL enabled = FALSE;
        dev->GetLightEnable(i, &enabled);
        // A slot counts as lit when it is enabled and below the device's light limit. With a limit
        // of 4, slots 4 to 7 are sent as off even if enabled.
        if (enabled && i < max_lights) {
            D3DXVECTOR3 d(l.Direction.x, l.Direction.y, l.Direction.z), p(l.Position.x, l.Position.y, l.Position.z);
            // Directions go through the inverse without translation and are renormalised, because
            // a scaled world matrix would change their length. Positions need the full transform.
            D3DXVec3TransformNormal(&d, &d, &world_inverse);
            D3DXVec3Normalize(&d, &d);
            D3DXVec3TransformCoord(&p, &p, &world_inverse);
            l.Direction = {d.x, d.y, d.z};
            l.Position = {p.x, p.y, p.z};
            // With device lighting off an enabled light becomes plain white diffuse without
            // specular or ambient, so the scene's light colours do not tint the material.
            if (!lighting) {
                l.Diffuse = {1, 1, 1, 1};
                l.Specular = l.Ambient = {0, 0, 0, 0};
            }
        } else {
            l.Diffuse = l.Specular = l.Ambient = {0, 0, 0, 0};
            l.Type = D3DLIGHTTYPE(kLightOff);
        }
        // From here unused fields get fixed values by light type. Point lights keep their three
        // attenuation factors; the others get 1, 0, 0, a constant attenuation of one.
        if (DWORD(l.Type) == D3DLIGHT_POINT) {
            l.Range = 1.0f;
            l.Falloff = 0;
            l.Direction = {0, 0, 0};
            l.Theta = l.Phi = 0;
        } else {
            l.Attenuation0 = 1;
            l.Attenuation1 = l.Attenuation2 = 0;
            if (DWORD(l.Type) == D3DLIGHT_DIRECTIONAL) {
                l.Range = l.Falloff = 0;
                l.Position = {0, 0, 0};
                // Cone angles mean nothing for a directional light, so the two fields carry the
                // lighting switch instead: 1 and 0 when lighting is on, 0 and 1 when it is off.
                l.Theta = lighting ? 1.0f : 0.0f;
                l.Phi = lighting ? 0.0f : 1.0f;
            } else if (DWORD(l.Type) == kLightOff) {
                l.Range = l.Falloff = 0;
                l.Position = l.Direction = {0, 0, 0};
                l.Theta = l.Phi = 0;
            }
        }
    }
    fx->SetValue("LightObj", lights, sizeof lights);

    D3DMATERIAL9 material{};
    dev->GetMaterial(&material);
    fx->SetValue("Material", &material, sizeof material);
    D3DXVECTOR4 specular(0, 0, 0, 0);
    if (lighting) specular = D3DXVECTOR4(material.Specular.r, material.Specular.g, material.Specular.b, 0);
    fx->SetVector("LightSpecular", &specular);
    fx->SetFloat("Power", lighting ? material.Power : 0.0f);

    DWORD fog = 0, start_bits = 0, end_bits = 0;
    dev->GetRenderState(D3DRS_FOGENABLE, &fog);
    D3DXVECTOR4 fog_vector(0, 0, 0, 0);
    if (fog && SUCCEEDED(dev->GetRenderState(D3DRS_FOGSTART, &start_bits)) &&
        SUCCEEDED(dev->GetRenderState(D3DRS_FOGEND, &end_bits))) {
        // Fog start and end are floats stored as DWORD bits, hence the byte copy.
        float start, end;
        std::memcpy(&start, &start_bits, 4);
        std::memcpy(&end, &end_bits, 4);
        // Linear fog as offset plus slope times distance. Start 50 and end 100 give 2 and -0.02,
        // which is 1 at distance 50 and 0 at 100. Equal start and end would divide by zero and
        // leave the vector at zero.
        if (end != start) fog_vector = D3DXVECTOR4(end / (end - start), -1.0f / (end - start), 0, 0);
    }
    fx->SetVector("vFog", &fog_vector);

    fx->SetTexture("DecaleTex", Raw(texture));
    for (DWORD stage = 0; stage < 2; ++stage) {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        DWORD flags = 0;
        // The scroll matrices count only while the stage's transform flag is on; otherwise the
        // identity is sent, so a matrix left by an earlier material is not picked up.
        if (SUCCEEDED(dev->GetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, &flags)) &&
            flags != D3DTTFF_DISABLE)
            m = Transform(dev, D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage));
        fx->SetMatrix(stage ? "mTex1" : "mTex0", &m);
    }
    // Techniques 0 and 1 are the plain texture ones and get none of the normal-map, reflection or
    // cube parameters.
    bool shaded = technique >= 2;
    if (shaded && normal_map) fx->SetTexture("NormalMap", Raw(normal_map));
    if (shaded && (reflection || cube)) fx->SetFloat("WaterWave", water_wave);
    if (reflection) {
        fx->SetTexture("ReflectMap", Raw(reflection));
        // Width / height of the reflection target as floats (a square target gives 1).
        float w = float(reflection->texture_width), h = float(reflection->texture_height);
        fx->SetFloat("Aspect", h > 0 ? w / h : 1.0f);
    }
    if (shaded) {
        // Sent even when there is no mirror or cube map, since effect parameters keep their values
        // and the previous material's setting would otherwise stay on.
        fx->SetBool("ReflectEnable", reflection != nullptr);
        fx->SetTexture("CubeMap", Raw(cube));
        fx->SetBool("CubeEnable", cube != nullptr);
    }
    if (under) {
        fx->SetTexture("UnderMap", Raw(under));
        fx->SetFloat("UnderWave", under_wave);
    }
    if (shaded) fx->SetFloat("HeightScale", height_scale);
    // The pass is already open, and D3DX applies parameters changed inside a pass only after this
    // call.
    return fx->CommitChanges();
}

// ---------------------------------------------------------------- material draws

int FieldAnimationFrame(size_t count, double clock, float cycle) {
    // With 4 frames over 2 seconds, clock 1.3 gives floor(2.6) = 2 and clock 2.5 gives 5, wrapped
    // to 1. A negative clock wraps from the end: -0.1 gives -1, then 3. No frames, a zero cycle or
    // a non-finite result give 0, so the caller must check for an empty list before indexing.
    if (count == 0 || cycle == 0) return 0;
    double frame = std::floor(double(count) * clock / double(cycle));
    if (!std::isfinite(frame)) return 0;
    double m = std::fmod(frame, double(count));
    if (m < 0) m += double(count);
    return int(m);
}

void FieldScrollMatrices(D3DXMATRIX* stage0, D3DXMATRIX* stage1, float scroll_u, float scroll_v, float period,
                         double clock, bool animated) {
    double t = clock;
    // With a period the texture swings instead of running on: the offset is the speed times a
    // cosine of the clock. Period 4 and clock 1.5 give a cosine of -0.707, so the speeds are
    // negated and multiplied by 0.707. A zero period scrolls steadily with the clock.
    if (period != 0) {
        double c = std::cos(2.0 * 3.141592653589793 * std::fmod(clock, double(period)) / double(period));
        if (c < 0) {
            scroll_u = -scroll_u;
            scroll_v = -scroll_v;
        }
        t = std::fabs(c);
    }
    // Whole turns are dropped because a wrapped texture looks the same after them, which keeps the
    // offsets small as the clock grows.
    float u = Frac(float(scroll_u * t)), v = Frac(float(scroll_v * t));
    D3DXMatrixIdentity(stage0);
    // Two-component texture coordinates are extended with a 1 in third place, so the third row
    // holds the shift.
    stage0->_31 = u;
    stage0->_32 = v;
    D3DXMATRIX scale, turn;
    if (animated) D3DXMatrixScaling(&scale, 0.98f, 0.98f, 1.0f);
    else D3DXMatrixScaling(&scale, 0.6f, 0.5f, 1.0f);
    // About 3.6 degrees. Stage 1 is shrunk and turned against stage 0, so the two layers do not
    // coincide although they share the same shift.
    D3DXMatrixRotationZ(&turn, 0.0628318563f);
    D3DXMatrixMultiply(stage1, &scale, &turn);
    stage1->_31 = u;
    stage1->_32 = v;
}

// Draws the subset once or twice under the material's own z, z-write and cull settings; an unset
// value leaves the device state alone. The z, z-write and blend changes are put back by the
// SavedState destructors on return.
HRESULT ApplyMaterialStatesAndDraw(D3DMesh* c, SModelMaterial* r, bool pass_mirrored, bool model_mirrored) {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    SFieldMaterialExtend* e = Ext(r);
    if (!dev || !c || !r) return D3DERR_INVALIDCALL;
    // Mirroring reverses triangle winding, and two mirrorings cancel out. Without a flip the first
    // mode shows back faces and the second front faces.
    bool flip = pass_mirrored != model_mirrored;
    DWORD c1 = flip ? D3DCULL_CCW : D3DCULL_CW, c2 = flip ? D3DCULL_CW : D3DCULL_CCW;
    int32_t z_enable = e ? e->zEnable : kFieldModeUnset, z_write = e ? e->zWrite : kFieldModeUnset;
    int32_t cull = e ? e->cullMode : kFieldModeUnset;

    // Declared in the reverse of the restore order: cull, z, z write, blend.
    SavedState dst(dev, D3DRS_DESTBLEND), src(dev, D3DRS_SRCBLEND), zwr(dev, D3DRS_ZWRITEENABLE),
        zen(dev, D3DRS_ZENABLE);
    if (z_enable != kFieldModeUnset) zen.Set(DWORD(z_enable));
    if (z_write != kFieldModeUnset) {
        zwr.Set(z_write != 0);
        // Mode 2 writes depth without colour: with blending on, zero times source plus one times
        // destination leaves the target's pixels unchanged.
        if (z_write == 2) {
            src.Set(D3DBLEND_ZERO);
            dst.Set(D3DBLEND_ONE);
        }
    }
    HRESULT hr = D3D_OK;
    if (cull == kFieldModeUnset) {
        // Without a cull setting the cull is not put back: the layer draw sets it per layer.
        if (r->layer == kBlendCopyA && z_write != 2) {
            // The subset is drawn twice: first to lay down depth with the colour suppressed, then
            // with the layer's own blend factors. Mode 2 is excluded above because its draw
            // already leaves the colour untouched.
            DWORD s0 = D3DBLEND_ONE, d0 = D3DBLEND_ZERO;
            dev->GetRenderState(D3DRS_SRCBLEND, &s0);
            dev->GetRenderState(D3DRS_DESTBLEND, &d0);
            dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            DrawSubset(c, r);
            dev->SetRenderState(D3DRS_SRCBLEND, s0);
            dev->SetRenderState(D3DRS_DESTBLEND, d0);
            hr = DrawSubset(c, r);
        } else if (r->layer >= kBlendAlpha0 && r->layer <= kBlendAlpha3) {
            // Blended layers draw back faces first and front faces over them, so the far side of a
            // closed shape shows through the near side. The range test relies on the four alpha
            // layers being consecutive values.
            dev->SetRenderState(D3DRS_CULLMODE, c1);
            DrawSubset(c, r);
            dev->SetRenderState(D3DRS_CULLMODE, c2);
            hr = DrawSubset(c, r);
        } else {
            hr = DrawSubset(c, r);
        }
    } else {
        SavedState cullmode(dev, D3DRS_CULLMODE);
        // Settings 12 and 13 are not D3D cull modes but two-draw orders: 12 draws back faces then
        // front faces, 13 the reverse.
        if (cull == 12 || cull == 13) {
            cullmode.Set(cull == 12 ? c1 : c2);
            DrawSubset(c, r);
            cullmode.Set(cull == 12 ? c2 : c1);
            hr = DrawSubset(c, r);
        } else {
            DWORD mode = DWORD(cull);
            // An explicit winding is swapped for a mirrored model, so a material set to cull CCW
            // uses CW there; no culling stays as it is.
            if (model_mirrored && (mode == D3DCULL_CW || mode == D3DCULL_CCW))
                mode = mode == D3DCULL_CW ? D3DCULL_CCW : D3DCULL_CW;
            cullmode.Set(mode);
            hr = DrawSubset(c, r);
        }
    }
    return hr;
}

namespace {

// The plain texture draws: multi-texture, one scroll stage or none, two scroll stages.
void TextureDraws(IDirect3DDevice9* dev, D3DMesh* c, SModelMaterial* r, SFieldMaterialExtend* e, D3DTexture* texture,
                  bool pass_mirrored, bool model_mirrored) {
    DWORD index = DWORD(r->index);
    D3DTexture* extra = index < c->textures2.size() ? c->textures2[index] : nullptr;
    int stages = e ? e->scrollStages : 0;
    // A second texture takes precedence over two-stage scrolling. Stage 1 is switched off again
    // after the draw so that following single-texture materials are not multiplied by it.
    if (extra && (r->flags & MF_MULTI)) {
        dev->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        dev->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        D3D_SetTexture(0, texture);
        D3D_SetTexture(1, extra);
        ApplyMaterialStatesAndDraw(c, r, pass_mirrored, model_mirrored);
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        D3D_SetTexture(1, nullptr);
        if (stages > 0) dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    } else if (stages < 2) {
        D3D_SetTexture(0, texture);
        ApplyMaterialStatesAndDraw(c, r, pass_mirrored, model_mirrored);
    } else {
        DWORD alpha0 = D3DTOP_MODULATE;
        dev->GetTextureStageState(0, D3DTSS_ALPHAOP, &alpha0);
        // Both stages sample the same texture with coordinate set 0 and differ just in their
        // transform matrices. The index must go back to 1 afterwards, or a later multi-texture
        // material would read the wrong coordinates for its second texture.
        dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X);
        dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X);
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        dev->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        D3D_SetTexture(0, texture);
        D3D_SetTexture(1, texture);
        ApplyMaterialStatesAndDraw(c, r, pass_mirrored, model_mirrored);
        dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, alpha0);
        D3D_SetTexture(1, nullptr);
    }
}

}  // namespace

// The order matters: state and transforms go to the device first, then the effect is begun and
// reads them, then the subset is drawn, then the changes are undone. It returns 1 even for a
// material the pass leaves out, which the caller takes as dealt with.
int FieldMaterialDraw(CModel* model, D3DFrame*, D3DMesh* c, SModelMaterial* r, void*) {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    D3DApplication* app = D3DApplication::Get();
    SFieldMaterialExtend* e = Ext(r);
    if (!dev || !app || !c || !r || !c->MeshData.pMesh) return 1;
    FieldRenderState& s = FieldState();
    const uint32_t m = s.passMask;
    uint32_t f = r->flags;
    bool side_pass = (m & (kPassReflect | kPassUnder)) != 0;

    // What this pass leaves out.
    if ((f & (MF_REFLECT | MF_UNDER)) && side_pass) return 1;
    if (!(m & kPassReflect) && (f & MF_REFLECT_ONLY)) return 1;
    if ((m & kPassReflect) && (f & MF_NO_REFLECT)) return 1;
    if ((m & kPassShadowDepth) && !(f & MF_CASTER)) return 1;
    if ((m & kPassShadowReceive) && !(f & MF_RECEIVER)) return 1;

    // Fog and lighting exceptions.
    DWORD fog = 0, lighting = 0;
    dev->GetRenderState(D3DRS_FOGENABLE, &fog);
    dev->GetRenderState(D3DRS_LIGHTING, &lighting);
    if ((f & MF_FOG_DISABLE) && fog) dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    if ((f & MF_LIGHT_DISABLE) && lighting) dev->SetRenderState(D3DRS_LIGHTING, FALSE);

    // The texture, or the animation frame of the model clock.
    DWORD index = DWORD(r->index);
    double clock = model ? model->clock : 0.0;
    D3DTexture* texture = index < c->textures.size() ? c->textures[index] : nullptr;
    // A null frame in the list keeps the base texture of the mesh.
    if (e && !e->animeFrames.empty()) {
        D3DTexture* frame = e->animeFrames[size_t(FieldAnimationFrame(e->animeFrames.size(), clock, e->animeCycle))];
        if (frame) texture = frame;
    }

    // Normals that face the light.
    if (e && (f & MF_NORMAL_LIGHT)) {
        BOOL on = FALSE;
        D3DLIGHT9 light{};
        if (SUCCEEDED(dev->GetLightEnable(0, &on)) && on && SUCCEEDED(dev->GetLight(0, &light))) {
            // A D3D light direction points away from the light, so its negation points toward it.
            // The vertices are rewritten only when this direction differs from the stored one; the
            // flag covers the first draw, when nothing is stored yet.
            D3DXVECTOR3 d(-light.Direction.x, -light.Direction.y, -light.Direction.z);
            if (!e->normalLightSet || d != e->normalLight) {
                SetVertexNormals(c, r->vertices, d);
                e->normalLight = d;
                e->normalLightSet = true;
            }
        }
    }

    // Material and depth bias (a level of 1..16 pulls the material that
    // many steps of 1/65536 of the depth range toward the camera).
    if (c->pMaterials && index < c->NumMaterials) dev->SetMaterial(&c->pMaterials[index].MatD3D);
    bool biased = e && e->zBias != 0;
    // The state holds a float, so the bits are passed: a level of 4 gives -4/65536, about
    // -0.00006.
    if (biased) dev->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(-e->zBias / 65536.0f));

    // Texture scroll.
    int stages = e ? std::min(e->scrollStages, 2) : 0;
    if (stages > 0) {
        D3DXMATRIX m0, m1;
        // Set before the effect is begun, because SetMaterial reads these transforms and flags
        // back from the device. The clamp to two stages matches the two matrices available.
        FieldScrollMatrices(&m0, &m1, e->scrollU, e->scrollV, e->scrollPeriod, clock, !e->animeFrames.empty());
        for (int stage = 0; stage < stages; ++stage) {
            dev->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), stage ? &m1 : &m0);
            dev->SetTextureStageState(DWORD(stage), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        }
    }

    // Facing the camera.
    bool facing = (f & (MF_TRACE_X | MF_TRACE_Y | MF_TRACE_Z)) != 0;
    D3DXMATRIX saved_world = Transform(dev, D3DTS_WORLD);
    if (facing) {
        D3DXVECTOR3 d = app->target - app->eye;
        D3DXMATRIX rotation, world;
        D3DXMatrixIdentity(&rotation);
        if (f & MF_TRACE_Y) {
            const D3DXVECTOR3 y_axis(0, 1, 0);
            // Yaw from the horizontal view direction: looking along +z gives 0, along +x a quarter
            // turn.
            D3DXMatrixRotationAxis(&rotation, &y_axis, std::atan2(d.x, d.z));
        }
        float length = D3DXVec3Length(&d);
        if ((f & MF_TRACE_X) && length > 0) {
            // The pitch follows the yaw.
            D3DXVECTOR3 axis;
            D3DXVec3Cross(&axis, &app->up, &d);
            D3DXMATRIX pitch;
            // Looking level gives 0 - 90 = -90 degrees, looking straight down gives 90 - 90 = 0. A
            // model lying flat therefore stays flat seen from above and stands up for a level
            // view.
            D3DXMatrixRotationAxis(&pitch, &axis, std::asin(-d.y / length) - kPi / 2);
            D3DXMatrixMultiply(&rotation, &rotation, &pitch);
        }
        // The turn comes before the world matrix, so the model rotates about its own origin and is
        // then placed.
        D3DXMatrixMultiply(&world, &rotation, &saved_world);
        dev->SetTransform(D3DTS_WORLD, &world);
    }

    // The pass's drawing.
    bool pass_mirrored = (m & kPassReflect) != 0;
    bool model_mirrored = model && (model->flags & CModel::kMirrored);
    FieldShader* shader = Shader();
    if (m & kPassShadowDepth) {
        // The shadow map gets the chosen texture before the draw, animation frame included.
        // Without a shadow map the subset is still drawn.
        if (ShadowMap* shadow = Shadow()) shadow->SetCaster(texture);
        ApplyMaterialStatesAndDraw(c, r, pass_mirrored, model_mirrored);
    } else if (m & kPassShadowReceive) {
        if (ShadowMap* shadow = Shadow()) shadow->SetReceiver(texture, e ? e->transFade : 1.0f);
        ApplyMaterialStatesAndDraw(c, r, pass_mirrored, model_mirrored);
    } else {
        if (e && BumpEnabled() && (r->flags & MF_NORMALMAP) && shader) {
            // The normal map is loaded at its first use, under a texture divisor of its own:
            // reduce level 2 gives 1 << 2 = 4. The previous divisor is put back at once so other
            // texture loads keep theirs.
            if (!e->normalMap) {
                UINT divisor = D3D_GetTextureDivisor();
                D3D_SetTextureDivisor(1u << std::min(std::max(FieldReduceLevel(), 0), 8));
                e->normalMap = LoadSiblingTexture(c, index, e->normalMapName);
                D3D_SetTextureDivisor(divisor);
                if (!e->normalMap) r->flags &= ~uint32_t(MF_NORMALMAP);  // not tried again
            }
        } else if (e && e->normalMap) {
            // Dropped when bump mapping is off, the flag is gone or there is no shader. The flag
            // itself stays, so switching bump mapping on again reloads the map.
            e->normalMap->Release();
            e->normalMap = nullptr;
        }
        // A normal map still held here implies a shader, since the branch above releases it
        // otherwise; that is why the shader is used without a check.
        if (!side_pass && e && e->normalMap) {
            D3DTexture* reflection = (r->flags & MF_REFLECT) ? s.reflection : nullptr;
            D3DTexture* cube = (r->flags & MF_CUBEMAP) ? e->cubeTexture : nullptr;
            // The under-water target is used only by materials with a wave strength. Water with
            // one and no mirror or cube map gets technique 6; with either map it gets 7.
            D3DTexture* under = e->underWave != 0 ? s.under : nullptr;
            int t = NormalMapTechnique((r->flags & MF_WATER) != 0, under != nullptr, reflection || cube,
                                       e->heightScale);
            shader->SelectTechnique(t);
            shader->SetMaterial(texture, e->normalMap, reflection, cube, under, e->waterWave, e->underWave,
                                e->heightScale);
            D3D_SetTexture(0, texture);
            ApplyMaterialStatesAndDraw(c, r, pass_mirrored, model_mirrored);
        } else {
            if (shader && texture && !side_pass) {
                shader->SelectTechnique(e && e->scrollStages > 1 ? 1 : 0);
                // Techniques 0 and 1 with no reflection or under texture do not send the normal
                // map or these three factors, so changing the numbers has no effect on this draw.
                shader->SetMaterial(texture, e ? e->normalMap : nullptr, nullptr, nullptr, nullptr, 0.06f, 0.02f,
                                    0.03f);
            }
            TextureDraws(dev, c, r, e, texture, pass_mirrored, model_mirrored);
        }
    }

    // Back to how the material found the device.
    for (int stage = 0; stage < stages; ++stage)
        dev->SetTextureStageState(DWORD(stage), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    // Goes back to zero, not to a value read before, so a depth bias set by a caller does not
    // survive a biased material.
    if (biased) dev->SetRenderState(D3DRS_DEPTHBIAS, 0);
    if (facing) dev->SetTransform(D3DTS_WORLD, &saved_world);
    if ((f & MF_FOG_DISABLE) && fog) dev->SetRenderState(D3DRS_FOGENABLE, fog);
    if ((f & MF_LIGHT_DISABLE) && lighting) dev->SetRenderState(D3DRS_LIGHTING, lighting);
    // Closes whichever technique was begun above. Shadow passes and side passes begin none, hence
    // the check.
    if (shader && shader->IsBegun()) shader->End();
    return 1;
}

// Draws a partly faded material in two steps so that it blends without its own hidden surfaces
// showing through. Shadow passes, materials without an extension and a fade of 1 or more take the
// ordinary draw.
int FieldFadingDraw(CModel* model, D3DFrame* frame, D3DMesh* c, SModelMaterial* r, void* argument) {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    SFieldMaterialExtend* e = Ext(r);
    const uint32_t m = FieldState().passMask;
    if (!dev || !c || !r || !e || (m & (kPassShadowDepth | kPassShadowReceive)) || e->transFade >= 1.0f)
        return FieldMaterialDraw(model, frame, c, r, argument);
    DWORD cull = D3DCULL_CCW;
    dev->GetRenderState(D3DRS_CULLMODE, &cull);
    if (e->baseBlend == kBlendCopy) {
        // A depth-only prepass, then the material blended over its own depth.
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        DWORD index = DWORD(r->index);
        if (c->pMaterials && index < c->NumMaterials) dev->SetMaterial(&c->pMaterials[index].MatD3D);
        D3DTexture* texture = index < c->textures.size() ? c->textures[index] : nullptr;
        D3D_SetTexture(0, texture);
        FieldShader* shader = Shader();
        bool shaded = shader && !(m & (kPassReflect | kPassUnder));
        if (shaded) {
            shader->SelectTechnique(0);
            shader->SetMaterial(texture, e->normalMap, nullptr, nullptr, nullptr, 0.06f, 0.02f, 0.03f);
        }
        DrawSubset(c, r);
        // The effect must be closed here because FieldMaterialDraw begins it again for itself.
        if (shaded && shader->IsBegun()) shader->End();
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        FieldMaterialDraw(model, frame, c, r, argument);
    } else {
        // Two draws split by alpha: the first runs with the alpha comparison already in force and
        // writes depth, the second takes the texels below the reference and blends them without
        // writing depth. The comparison is left at greater-or-equal for the next material.
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        FieldMaterialDraw(model, frame, c, r, argument);
        dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        FieldMaterialDraw(model, frame, c, r, argument);
        dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    // The cull mode is the one state put back to the value read at the start; blend factors, z
    // write and alpha test stay as the branch above left them.
    dev->SetRenderState(D3DRS_CULLMODE, cull);
    return 1;
}

}  // namespace field
