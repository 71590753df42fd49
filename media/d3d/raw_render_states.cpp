// Raw render states and camera; see raw_render_states.h.
#include "media/d3d/raw_render_states.h"

#include <cmath>

#include "media/d3d/d3d_application.h"

// D3DX matrices act on row vectors, so each factor multiplied on the right applies after what m
// already holds. Swapping the two turns would tilt about the wrong axis once yaw is not 0.
D3DXMATRIX orbit_matrix(float yaw, float pitch, float distance) {
    D3DXMATRIX m, r;
    // The turns apply at distance 0 too, to the identity.
    if (distance == 0.0f)
        D3DXMatrixIdentity(&m);
    else
        D3DXMatrixTranslation(&m, 0, 0, distance);
    if (pitch != 0.0f) m *= *D3DXMatrixRotationX(&r, pitch);
    if (yaw != 0.0f) m *= *D3DXMatrixRotationY(&r, yaw);
    return m;
}

D3DXVECTOR3 orbit_offset(float yaw, float pitch, float distance) {
    // A shortcut with the same result: without a translation, the turns leave the origin where it
    // is.
    if (distance == 0.0f) return D3DXVECTOR3(0, 0, 0);
    D3DXMATRIX m = orbit_matrix(yaw, pitch, distance);
    // Row 3 holds the translation, which is where the origin lands. Yaw 0, pitch pi/4 and distance
    // 141.4 give about (0, -100, 100), so a positive pitch carries the point downwards.
    return D3DXVECTOR3(m(3, 0), m(3, 1), m(3, 2));
}

namespace ronsel::graphic {
namespace {

// The common start of the extended presets: ordinary alpha blending, a white texture factor, and
// texture stages 1 and 2 disabled. The separate alpha factors are filled in but have no effect on
// the device while separate_alpha is 0.
raw_blend_ex_t BaseEx(int id) {
    raw_blend_ex_t b;
    b.separate_alpha = 0;
    b.blend_op = D3DBLENDOP_ADD, b.src = D3DBLEND_SRCALPHA, b.dest = D3DBLEND_INVSRCALPHA;
    b.alpha_op = D3DBLENDOP_ADD, b.alpha_src = D3DBLEND_ONE, b.alpha_dest = D3DBLEND_ZERO;
    b.texture_factor = 0xFFFFFFFFu;
    b.stage1_result = D3DTA_CURRENT, b.stage1_color_op = D3DTOP_DISABLE;
    b.stage1_color_arg1 = D3DTA_TEXTURE, b.stage1_color_arg2 = D3DTA_CURRENT;
    b.stage1_alpha_op = D3DTOP_DISABLE, b.stage1_alpha_arg1 = D3DTA_TEXTURE;
    b.stage2_color_op = D3DTOP_DISABLE, b.stage2_alpha_op = D3DTOP_DISABLE;
    b.id = id;
    return b;
}

// Both preset tables, where a record's index is also its id. In each table records 0 and 1 hold
// the same states and differ only in id. The two tables number their effects separately: reverse
// subtraction is 6 in blend but 3 in blend_ex, so an id from one must not be used in the other.
struct Presets {
    raw_blend_t blend[kBlendPresetCount];
    raw_blend_ex_t blend_ex[kBlendExPresetCount];
    Presets() {
        const DWORD table[kBlendPresetCount][3] = {
            {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
            {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
            {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
            {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD},
            {D3DBLEND_ZERO, D3DBLEND_INVDESTCOLOR, D3DBLENDOP_ADD},
            {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD},
            {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
        };
        for (int i = 0; i < kBlendPresetCount; ++i) blend[i] = {table[i][0], table[i][1], table[i][2], i};
        for (int i = 0; i < kBlendExPresetCount; ++i) blend_ex[i] = BaseEx(i);
        blend_ex[2].dest = D3DBLEND_ONE;
        auto& p3 = blend_ex[3];
        // The source factor is still SRCALPHA from BaseEx, so the colour becomes the destination
        // minus the source times its alpha.
        p3.separate_alpha = 1, p3.blend_op = D3DBLENDOP_REVSUBTRACT, p3.dest = D3DBLEND_ONE;
        p3.alpha_op = D3DBLENDOP_REVSUBTRACT, p3.alpha_src = D3DBLEND_ZERO, p3.alpha_dest = D3DBLEND_DESTALPHA;
        blend_ex[4].src = D3DBLEND_ZERO, blend_ex[4].dest = D3DBLEND_INVDESTCOLOR;
        auto& p5 = blend_ex[5];
        // Multiplies the destination by the source colour. Stage 1 first fades that colour towards
        // the white texture factor as alpha falls, so transparent texels leave the destination
        // unchanged. A source of 0.2 at alpha 0.5 becomes 0.2 * 0.5 + 1 * 0.5 = 0.6.
        p5.separate_alpha = 1, p5.src = D3DBLEND_ZERO, p5.dest = D3DBLEND_SRCCOLOR;
        p5.alpha_src = D3DBLEND_INVSRCALPHA, p5.alpha_dest = D3DBLEND_ONE;
        p5.stage1_color_op = D3DTOP_BLENDCURRENTALPHA, p5.stage1_color_arg1 = D3DTA_CURRENT;
        p5.stage1_color_arg2 = D3DTA_TFACTOR;
        p5.stage1_alpha_op = D3DTOP_SELECTARG1, p5.stage1_alpha_arg1 = D3DTA_CURRENT;
    }
};

// A function-local static, so a static initialiser in another source file can ask for a preset
// before this file's own statics are built.
Presets& presets() {
    static Presets p;
    return p;
}
// Built during static initialisation, before the entry point.
[[maybe_unused]] Presets& g_presets_at_start = presets();

// Compares the sixteen device states and leaves out id. A state added to the record must be added
// here and in get_blend_ex and set_blend_ex too, or records that differ in it would be taken for
// the same preset.
bool SameStates(const raw_blend_ex_t& a, const raw_blend_ex_t& b) {
    return a.separate_alpha == b.separate_alpha && a.blend_op == b.blend_op && a.src == b.src && a.dest == b.dest &&
           a.alpha_op == b.alpha_op && a.alpha_src == b.alpha_src && a.alpha_dest == b.alpha_dest &&
           a.texture_factor == b.texture_factor && a.stage1_result == b.stage1_result &&
           a.stage1_color_op == b.stage1_color_op && a.stage1_color_arg1 == b.stage1_color_arg1 &&
           a.stage1_color_arg2 == b.stage1_color_arg2 && a.stage1_alpha_op == b.stage1_alpha_op &&
           a.stage1_alpha_arg1 == b.stage1_alpha_arg1 && a.stage2_color_op == b.stage2_color_op &&
           a.stage2_alpha_op == b.stage2_alpha_op;
}

// Every field zero, the type included.
D3DLIGHT9 ZeroLight() {
    D3DLIGHT9 l;
    l.Type = D3DLIGHTTYPE(0);
    return l;
}

// Wraps a record of static lifetime in a shared pointer that never deletes it. Each call starts a
// new reference count, so use_count does not tell how many holders the record has.
template <class T>
std::shared_ptr<T> Static(T* record) {
    return std::shared_ptr<T>(record, smart_ptr::no_deleter_t());
}

}  // namespace

camera_ptr make_camera(const D3DXVECTOR3& viewpoint, const D3DXVECTOR3& target, const D3DXVECTOR3& up) {
    auto c = std::make_shared<raw_camera_t>();
    c->target = target;
    c->up = up;
    D3DXVECTOR3 d = target - viewpoint;
    // From (0, 100, -100) to the origin, d is (0, -100, 100): distance about 141.4, yaw 0 and
    // pitch asin(0.707) = pi/4. Looking down is therefore a positive pitch, and yaw is measured
    // from +z towards +x.
    c->distance = D3DXVec3Length(&d);
    c->yaw = std::atan2(d.x, d.z);
    // Guards the division when viewpoint and target coincide; the pitch is then fixed at a quarter
    // turn.
    c->pitch = c->distance == 0.0f ? D3DX_PI / 2 : std::asin(-d.y / c->distance);
    return c;
}

matrix_ptr view_matrix(const raw_camera_t& camera) {
    D3DXVECTOR3 eye = camera.target + orbit_offset(camera.yaw, camera.pitch, camera.distance);
    auto m = std::make_shared<D3DXMATRIXA16>();
    D3DXMatrixLookAtLH(m.get(), &eye, &camera.target, &camera.up);
    return m;
}

matrix_ptr projection_matrix(const _FLDPERS& p) {
    auto m = std::make_shared<D3DXMATRIXA16>();
    D3DXMatrixPerspectiveFovLH(m.get(), p.fov, p.aspect, p.znear, p.zfar);
    // Element (2, 3) is the factor by which view-space z enters the homogeneous w. D3DX sets it to
    // 1 for this projection, so the division is normally skipped. Scaling the whole matrix would
    // not move the projected points, since x, y and z are divided by w afterwards.
    float w = (*m)(2, 3);
    if (w != 0.0f && w != 1.0f)
        for (auto& row : m->m)
            for (float& e : row) e /= w;
    return m;
}

matrix_ptr identity_matrix() {
    static D3DXMATRIXA16 identity = [] {
        D3DXMATRIXA16 m;
        D3DXMatrixIdentity(&m);
        return m;
    }();
    // This static pointer keeps one reference for itself, so a caller's copy has a use count of at
    // least 2. That makes make_unique_matrix clone the matrix instead of letting the caller write
    // into the shared identity. zero_light relies on the same arrangement.
    static matrix_ptr shared = Static(&identity);
    return shared;
}

light_ptr zero_light() {
    static D3DLIGHT9 zero = ZeroLight();
    static light_ptr shared = Static(&zero);
    return shared;
}

light_ptr make_directional_light(const D3DCOLORVALUE& diffuse, const D3DVECTOR& direction,
                                 const D3DCOLORVALUE& specular, const D3DCOLORVALUE& ambient) {
    auto l = std::make_shared<D3DLIGHT9>();
    l->Type = D3DLIGHT_DIRECTIONAL;
    l->Diffuse = diffuse;
    l->Specular = specular;
    l->Ambient = ambient;
    l->Direction = direction;
    return l;
}

// Call this before writing through a light pointer. A sole owner keeps its record, a shared one is
// replaced by a copy so that the other holders see no change, and an empty holder receives a zero
// light.
void make_unique_light(light_ptr& holder) {
    if (holder && holder.use_count() == 1) return;
    holder = std::make_shared<D3DLIGHT9>(holder ? *holder : ZeroLight());
}

// The same copy-before-write step for matrices, except that an empty holder receives a
// default-constructed matrix.
void make_unique_matrix(matrix_ptr& holder) {
    if (holder && holder.use_count() == 1) return;
    holder = holder ? std::make_shared<D3DXMATRIXA16>(*holder) : std::make_shared<D3DXMATRIXA16>();
}

blend_ptr default_blend() { return blend_preset(1); }
blend_ex_ptr default_blend_ex() { return blend_ex_preset(1); }

blend_ptr blend_preset(int id) {
    if (id < 0 || id >= kBlendPresetCount) id = 1;
    // The pointer leads to the table's own record, not to a copy. Writing through it would change
    // the preset for every holder and spoil later matches in share_blend.
    return Static(&presets().blend[id]);
}

blend_ex_ptr blend_ex_preset(int id) {
    if (id < 0 || id >= kBlendExPresetCount) id = 1;
    return Static(&presets().blend_ex[id]);
}

blend_ptr share_blend(const raw_blend_t& value) {
    // The search starts at 1 because preset 0 has the same states as preset 1; ordinary alpha
    // blending therefore comes back with id 1.
    for (int i = 1; i < kBlendPresetCount; ++i) {
        const raw_blend_t& p = presets().blend[i];
        if (p.src == value.src && p.dest == value.dest && p.op == value.op) return blend_preset(i);
    }
    auto b = std::make_shared<raw_blend_t>(value);
    // The copy carries the id of value, which could pass for that of a preset although the states
    // match none.
    b->id = -1;
    return b;
}

blend_ex_ptr share_blend_ex(const raw_blend_ex_t& value) {
    for (int i = 1; i < kBlendExPresetCount; ++i)
        if (SameStates(presets().blend_ex[i], value)) return blend_ex_preset(i);
    auto b = std::make_shared<raw_blend_ex_t>(value);
    b->id = -1;
    return b;
}

// Replaces the holder's pointer rather than editing the old record, so others sharing that record
// are unaffected. Without a device all states stay 0, which matches no preset, and the result is a
// new record with id -1.
bool get_blend_ex(blend_ex_ptr& holder) {
    raw_blend_ex_t r{};
    r.id = 0;
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) {
        DWORD v = 0;
        auto rs = [&](D3DRENDERSTATETYPE t, DWORD* out) {
            if (SUCCEEDED(d->GetRenderState(t, &v))) *out = v;
        };
        auto ts = [&](DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD* out) {
            if (SUCCEEDED(d->GetTextureStageState(stage, t, &v))) *out = v;
        };
        // The device getter writes a full DWORD while separate_alpha is a single byte, so the
        // value passes through a local.
        DWORD separate = 0;
        rs(D3DRS_SEPARATEALPHABLENDENABLE, &separate);
        r.separate_alpha = BYTE(separate);
        rs(D3DRS_BLENDOP, &r.blend_op);
        rs(D3DRS_SRCBLEND, &r.src);
        rs(D3DRS_DESTBLEND, &r.dest);
        rs(D3DRS_BLENDOPALPHA, &r.alpha_op);
        rs(D3DRS_SRCBLENDALPHA, &r.alpha_src);
        rs(D3DRS_DESTBLENDALPHA, &r.alpha_dest);
        rs(D3DRS_TEXTUREFACTOR, &r.texture_factor);
        ts(1, D3DTSS_RESULTARG, &r.stage1_result);
        ts(1, D3DTSS_COLOROP, &r.stage1_color_op);
        ts(1, D3DTSS_COLORARG1, &r.stage1_color_arg1);
        ts(1, D3DTSS_COLORARG2, &r.stage1_color_arg2);
        ts(1, D3DTSS_ALPHAOP, &r.stage1_alpha_op);
        ts(1, D3DTSS_ALPHAARG1, &r.stage1_alpha_arg1);
        ts(2, D3DTSS_COLOROP, &r.stage2_color_op);
        ts(2, D3DTSS_ALPHAOP, &r.stage2_alpha_op);
    }
    holder = share_blend_ex(r);
    return true;
}

// Writes the same sixteen states that get_blend_ex reads, so a saved record can be put back. It
// does not touch D3DRS_ALPHABLENDENABLE; whether blending is on at all stays with the caller.
// Without a device it does nothing.
void set_blend_ex(const raw_blend_ex_t& r) {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d) return;
    d->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, r.separate_alpha);
    d->SetRenderState(D3DRS_BLENDOP, r.blend_op);
    d->SetRenderState(D3DRS_SRCBLEND, r.src);
    d->SetRenderState(D3DRS_DESTBLEND, r.dest);
    d->SetRenderState(D3DRS_BLENDOPALPHA, r.alpha_op);
    d->SetRenderState(D3DRS_SRCBLENDALPHA, r.alpha_src);
    d->SetRenderState(D3DRS_DESTBLENDALPHA, r.alpha_dest);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, r.texture_factor);
    d->SetTextureStageState(1, D3DTSS_RESULTARG, r.stage1_result);
    d->SetTextureStageState(1, D3DTSS_COLOROP, r.stage1_color_op);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, r.stage1_color_arg1);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, r.stage1_color_arg2);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, r.stage1_alpha_op);
    d->SetTextureStageState(1, D3DTSS_ALPHAARG1, r.stage1_alpha_arg1);
    d->SetTextureStageState(2, D3DTSS_COLOROP, r.stage2_color_op);
    d->SetTextureStageState(2, D3DTSS_ALPHAOP, r.stage2_alpha_op);
}

void apply_fvf(const fvf_t& format) {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    // With stored at 0 the record holds no format, and the device keeps its current one.
    if (format.stored && d) d->SetFVF(format.value);
}

// Each call returns the same record, so a change made through one pointer shows up for all its
// holders.
camera_ptr default_camera() {
    static camera_ptr c = make_camera(D3DXVECTOR3(0, 100, -100), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    return c;
}

perspective_ptr default_perspective() {
    static perspective_ptr p = std::make_shared<_FLDPERS>(_FLDPERS{D3DX_PI / 4, 1.0f, 1.0f, 2000.0f});
    return p;
}

material_ptr default_material() {
    static material_ptr m = [] {
        // make_shared value-initialises the structure, so the specular and emissive colours and
        // the power stay 0.
        auto r = std::make_shared<D3DMATERIAL9>();
        r->Diffuse = {1, 1, 1, 1};
        r->Ambient = {1, 1, 1, 1};
        return r;
    }();
    return m;
}

light_ptr default_light() {
    // All its colours are 0, so it adds no light, but it still has the nonzero direction that
    // Direct3D requires of a directional light.
    static light_ptr l = make_directional_light({0, 0, 0, 0}, D3DVECTOR{0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
    return l;
}

// Computed once from the default camera as it stands at the first call; later changes to that
// camera do not reach this matrix. default_projection treats the default perspective the same way.
matrix_ptr default_view() {
    static matrix_ptr m = view_matrix(*default_camera());
    return m;
}

matrix_ptr default_projection() {
    static matrix_ptr m = projection_matrix(*default_perspective());
    return m;
}

matrix_ptr default_world() { return identity_matrix(); }

}  // namespace ronsel::graphic
