// The framework's graphic objects; see graphic_objects.h.
#include "media/d3d/graphic_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/system/log.h"
#include "media/settings_view.h"
#include "platform/win32/text.h"

namespace ronsel::graphic {

// dp3 weighs the texel's channels into one grey, lrp mixes that grey with the texel by c3, which
// begin() sets, and the last line multiplies by the vertex colour. The weights add up to 1, so
// white stays white.
const char kMonochromeShaderText[] =
    "ps_1_1\ndef\t c0,\t0.29891f,\t0.58661f,\t0.11448f,\t0.0f\ntex\t t0\ndp3\t r0,\tt0,\tc0\nlrp_sat r0,\tc3,\tr0,\tt0\n"
    "mul_sat r0,\tr0, v0\n";
// build_shader() passes this length as a literal, so a change to the text has to change both
// numbers.
static_assert(sizeof(kMonochromeShaderText) - 1 == 117);

bool can_use_pixel_shader_2() {
    D3DApplication* app = D3DApplication::Get();
    return media_settings().shaders && app && app->device &&
           app->caps.PixelShaderVersion >= D3DPS_VERSION(2, 0);
}

bool can_use_vertex_shader_2() {
    D3DApplication* app = D3DApplication::Get();
    return media_settings().shaders && app && app->device &&
           app->caps.VertexShaderVersion >= D3DVS_VERSION(2, 0);
}

// ---- file_texture_t

file_texture_t::file_texture_t(ronsel::basic_string_t<char> file_name, int mip_levels)
    : file_name_(std::move(file_name)), mip_levels_(mip_levels) {}

// d3d_texture_ carries a reference of its own, separate from the one behind texture_, so both are
// given up here.
file_texture_t::~file_texture_t() {
    if (d3d_texture_) d3d_texture_->Release();
    d3d_texture_ = nullptr;
    texture_.reset();
}

// The lock lets the first caller load while others wait and then find the state set. A failure is
// final as well: state -1 is not 0, so later calls do not try the file again.
void file_texture_t::prepare() {
    std::lock_guard<std::mutex> g(lock_);
    if (state_ != 0) return;
    // With mip maps switched off one level is requested, whatever count the constructor received.
    const UINT levels = media_settings().mip_maps ? UINT(mip_levels_) : 1;
    D3DTexture* t = nullptr;
    HRESULT hr = D3D_CreateTextureFromFile(resource_path_t::from_name(file_name_.view(), "file texture"), &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0,
                                           levels);
    if (FAILED(hr) || !t) {
        state_ = -1;
        return;
    }
    texture_.reset(t, smart_ptr::releaser_t());
    if (d3d_texture_) d3d_texture_->Release();
    d3d_texture_ = t->texture;
    if (!d3d_texture_) {
        texture_.reset();
        state_ = -1;
        return;
    }
    d3d_texture_->AddRef();
    state_ = 1;
}

// ---- auto_status_t

void auto_status_t::set_render_state(D3DRENDERSTATETYPE type, DWORD value) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return;
    DWORD previous = 0;
    // The old value is recorded only if it could be read, so end() never writes back the
    // placeholder 0. The new value is set either way.
    if (SUCCEEDED(device->GetRenderState(type, &previous))) render_.push_back({previous, type});
    device->SetRenderState(type, value);
}

void auto_status_t::set_texture_stage_state(D3DTEXTURESTAGESTATETYPE type, DWORD value, DWORD stage) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return;
    DWORD previous = 0;
    if (SUCCEEDED(device->GetTextureStageState(stage, type, &previous))) stages_.push_back({previous, type, stage});
    device->SetTextureStageState(stage, type, value);
}

void auto_status_t::end() {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (device) {
        // Undoing runs backwards because a state may be set twice. Going from 1 to 2 and then to 3
        // saves 1 and 2; writing back 2 and then 1 ends at the original value.
        for (auto it = stages_.rbegin(); it != stages_.rend(); ++it)
            device->SetTextureStageState(it->stage, it->type, it->previous);
        for (auto it = samplers_.rbegin(); it != samplers_.rend(); ++it)
            device->SetSamplerState(it->sampler, it->type, it->previous);
        for (auto it = render_.rbegin(); it != render_.rend(); ++it) device->SetRenderState(it->type, it->previous);
    }
    // The lists are emptied even without a device, so stale values cannot reach a later drawing
    // step.
    stages_.clear();
    samplers_.clear();
    render_.clear();
}

// ---- monochrome_t

monochrome_t::monochrome_t(float strength_) : strength(strength_) {
    D3DApplication* app = D3DApplication::Get();
    if (app) {
        const D3DCAPS9& caps = app->caps;
        dot_product = (caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) != 0;
        multiply_add = (caps.TextureOpCaps & D3DTEXOPCAPS_MULTIPLYADD) != 0;
        lerp = (caps.TextureOpCaps & D3DTEXOPCAPS_LERP) != 0;
        per_stage_constant = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_PERSTAGECONSTANT) != 0;
        temp_argument = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP) != 0;
        // Three stages are enough to keep the texel, take the dot product and apply the vertex
        // colour. The five-stage form adds a range shift before the dot product and a blend by
        // strength after it.
        three_stage = dot_product && temp_argument && caps.MaxTextureBlendStages >= 3;
        five_stage = three_stage && multiply_add && lerp && per_stage_constant && caps.MaxTextureBlendStages >= 5;
    }
    // Truncated, clamped; a NaN strength counts as 0.
    float scaled = strength * 255.0f;
    // The NaN test comes first because clamp would let a NaN through to the integer conversion. A
    // strength of 0.5 gives 127.5 and is stored as 127.
    strength_byte = std::isnan(scaled) ? 0 : BYTE(std::clamp(std::trunc(scaled), 0.0f, 255.0f));
    if (can_use_pixel_shader_2()) {
        shader_state = 1;
        build_shader();
    }
}

// Takes effect at the next begin(): the shader path reads strength, the five-stage path reads
// strength_byte.
void monochrome_t::set_level(float level) {
    if (level == strength) return;
    strength = level;
    float scaled = strength * 255.0f;
    strength_byte = std::isnan(scaled) ? 0 : BYTE(std::clamp(std::trunc(scaled), 0.0f, 255.0f));
}

monochrome_t::~monochrome_t() {
    // The callback holds a raw pointer to this object and has to be removed before the object
    // goes.
    if (callback_registered) D3D_RemoveLostDeviceCallback(&monochrome_t::on_lost_device, this);
    if (previous_shader) previous_shader->Release();
    if (shader) shader->Release();
}

void monochrome_t::build_shader() {
    // Set before the attempt, so a failure leaves 2 behind. begin() builds only at 1 and therefore
    // does not repeat a failed build on each draw.
    shader_state = 2;
    if (shader) shader->Release();
    shader = nullptr;
    IDirect3DDevice9* device = D3D_CurrentDevice();
    ID3DXBuffer *code = nullptr, *messages = nullptr;
    HRESULT hr = device ? D3DXAssembleShader(kMonochromeShaderText, 117, nullptr, nullptr, 0, &code, &messages) : E_FAIL;
    if (SUCCEEDED(hr)) hr = device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader);
    if (SUCCEEDED(hr) && shader) {
        shader_state = 3;
        // Registered once per object; a rebuild after a device loss must not add a second
        // callback.
        if (!callback_registered) {
            D3D_AddLostDeviceCallback(&monochrome_t::on_lost_device, this);
            callback_registered = true;
        }
    }
    if (!shader) log_printf("monochrome shader create error.");
    if (FAILED(hr)) log_printf("%s", ResultName(hr));
    if (messages) log_printf("%s", static_cast<const char*>(messages->GetBufferPointer()));
    if (code) code->Release();
    if (messages) messages->Release();
}

// Drops the shader in whatever phase the call comes. Only a call with success set moves the state
// back to 1, so that the next begin() rebuilds; until then begin() uses the stage blend. State 0
// stays 0.
void monochrome_t::on_lost_device(int phase, int success, void* self) {
    auto* m = static_cast<monochrome_t*>(self);
    (void)phase;
    if (m->shader) m->shader->Release();
    m->shader = nullptr;
    if (success && m->shader_state > 1) m->shader_state = 1;
}

void monochrome_t::begin() {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return;
    if (shader_state == 1) build_shader();
    if (shader) {
        // GetPixelShader adds a reference to a non-null shader. It passes to previous_shader,
        // which holds it until a later begin() or the destructor, or is released below when the
        // new shader could not be set.
        IDirect3DPixelShader9* current = nullptr;
        HRESULT hr = device->GetPixelShader(&current);
        if (SUCCEEDED(hr)) hr = device->SetPixelShader(shader);
        shader_set = SUCCEEDED(hr);
        if (shader_set) {
            // dp3 writes the grey into alpha too; the zero in c3's alpha makes lrp take the
            // texture's own alpha instead.
            const float c3[4] = {strength, strength, strength, 0.0f};
            device->SetPixelShaderConstantF(3, c3, 1);
            if (previous_shader) previous_shader->Release();
            previous_shader = current;
            return;
        }
        if (current) current->Release();
    }
    if (!three_stage) return;  // the drawing stays in colour
    // Stage 0 keeps the plain texel, colour and alpha, in the temp register so that later stages
    // can come back to it.
    set_texture_stage_state(D3DTSS_RESULTARG, D3DTA_TEMP, 0);
    set_texture_stage_state(D3DTSS_COLOROP, D3DTOP_SELECTARG1, 0);
    set_texture_stage_state(D3DTSS_COLORARG1, D3DTA_TEXTURE, 0);
    set_texture_stage_state(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, 0);
    set_texture_stage_state(D3DTSS_ALPHAARG1, D3DTA_TEXTURE, 0);
    DWORD last;
    if (five_stage) {
        set_texture_stage_state(D3DTSS_RESULTARG, D3DTA_CURRENT, 1);
        // MULTIPLYADD gives arg0 + arg1 * arg2, here 127/255 + texel * 127/255. That moves 0..1 to
        // about 0.5..1, the half that DOTPRODUCT3 reads as positive, since it treats its inputs as
        // signed around 0.5.
        set_texture_stage_state(D3DTSS_COLOROP, D3DTOP_MULTIPLYADD, 1);
        set_texture_stage_state(D3DTSS_COLORARG1, D3DTA_TEMP, 1);
        set_texture_stage_state(D3DTSS_COLORARG2, D3DTA_CONSTANT, 1);
        set_texture_stage_state(D3DTSS_CONSTANT, 0x7F7F7F7Fu, 1);
        set_texture_stage_state(D3DTSS_COLORARG0, D3DTA_TFACTOR, 1);
        // A stage has one constant, already used as the multiplier, so the addend comes from the
        // texture factor. That is a render state and is saved in the other list.
        set_render_state(D3DRS_TEXTUREFACTOR, 0x7F7F7F7Fu);
        set_texture_stage_state(D3DTSS_RESULTARG, D3DTA_CURRENT, 2);
        set_texture_stage_state(D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3, 2);
        set_texture_stage_state(D3DTSS_COLORARG1, D3DTA_CURRENT, 2);
        set_texture_stage_state(D3DTSS_COLORARG2, D3DTA_CONSTANT, 2);
        set_texture_stage_state(D3DTSS_CONSTANT, 0xB369E2u, 2);
        set_texture_stage_state(D3DTSS_RESULTARG, D3DTA_CURRENT, 3);
        // LERP gives arg0 * arg1 + (1 - arg0) * arg2, so the constant is the share of grey against
        // the kept texel. A strength byte of 127 becomes 0x7F7F7F, about half of each.
        set_texture_stage_state(D3DTSS_COLOROP, D3DTOP_LERP, 3);
        set_texture_stage_state(D3DTSS_COLORARG0, D3DTA_CONSTANT, 3);
        set_texture_stage_state(D3DTSS_COLORARG1, D3DTA_CURRENT, 3);
        set_texture_stage_state(D3DTSS_COLORARG2, D3DTA_TEMP, 3);
        set_texture_stage_state(D3DTSS_CONSTANT, DWORD(strength_byte) * 0x010101u, 3);
        last = 3;
    } else {
        // Without a blend stage the strength is not used here: the result is the same at every
        // level.
        set_texture_stage_state(D3DTSS_RESULTARG, D3DTA_CURRENT, 1);
        set_texture_stage_state(D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3, 1);
        set_texture_stage_state(D3DTSS_COLORARG1, D3DTA_TEMP, 1);
        set_texture_stage_state(D3DTSS_COLORARG2, D3DTA_TFACTOR, 1);
        set_render_state(D3DRS_TEXTUREFACTOR, 0xE269B3u);
        last = 1;
    }
    // The closing stage is 4 or 2, the fifth or third, which is what the capability check asked
    // for. Alpha is taken from the temp register because the stages between do not preserve the
    // texture's alpha.
    DWORD next = last + 1;
    set_texture_stage_state(D3DTSS_RESULTARG, D3DTA_CURRENT, next);
    set_texture_stage_state(D3DTSS_COLOROP, D3DTOP_MODULATE, next);
    set_texture_stage_state(D3DTSS_COLORARG1, D3DTA_CURRENT, next);
    set_texture_stage_state(D3DTSS_COLORARG2, D3DTA_DIFFUSE, next);
    set_texture_stage_state(D3DTSS_ALPHAOP, D3DTOP_MODULATE, next);
    set_texture_stage_state(D3DTSS_ALPHAARG1, D3DTA_TEMP, next);
    set_texture_stage_state(D3DTSS_ALPHAARG2, D3DTA_DIFFUSE, next);
}

void monochrome_t::end() {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    // Tells which path begin() took. A null previous_shader returns the device to fixed-function
    // drawing; on the shader path the base class has nothing recorded to restore.
    if (shader_set) {
        shader_set = false;
        if (device) device->SetPixelShader(previous_shader);
    }
    auto_status_t::end();
}

}  // namespace ronsel::graphic
