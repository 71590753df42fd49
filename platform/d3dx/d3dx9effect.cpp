// The effect runtime; see d3dx9effect.h.
#include "platform/d3dx/d3dx9effect.h"

#include "platform/d3d9/effect_program.h"
#include "platform/d3dx/fx_compile.h"
#include "platform/win32/debug.h"
#include "platform/win32/files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace win {
namespace dxeffect {
namespace {

// Reduces a path to the key the registry uses: directory off, extension off, ASCII letters in
// lower case. "Data\Fx\Blur.FX" gives "blur". Only the last extension goes, so "a.b.fx" gives
// "a.b".
std::string BaseName(const char* path) {
    std::string p = path ? path : "";
    // The directory must go before the extension is looked for. With "fx.v2/blur" the last dot
    // lies in the directory, and cutting there first would lose the name itself.
    size_t slash = p.find_last_of("\\/");
    if (slash != std::string::npos) p.erase(0, slash + 1);
    size_t dot = p.find_last_of('.');
    if (dot != std::string::npos) p.erase(dot);
    for (auto& c : p)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return p;
}

// Declared ahead because the Registry constructor below refers to both makers, which are defined
// after the shader texts.
Description Grayscale();
Description Transition();

}  // namespace

// In field_effects.cpp.
Description FieldNormalMapEffect();
// This declaration and the one above sit between the two unnamed namespaces to have external
// linkage; inside either one they would name different, undefined functions.
Description FieldShadowMapEffect();

namespace {

// Table from base name to the function that builds a fresh Description; `lock` guards the map.
// Lookups go through BaseName, so a key must already be lower case with no directory or extension.
// The constructor stores its constants as they are, while Register normalises its argument.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::function<Description()>> makers;
    Registry() {
        makers[kGrayscaleEffectName] = Grayscale;
        makers[kTransitionEffectName] = Transition;
        makers[kNormalMapEffectName] = FieldNormalMapEffect;
        makers[kShadowMapEffectName] = FieldShadowMapEffect;
    }
};

// Built on first call, so Register also works from static initialisers that run before this file's
// own.
Registry& registry() {
    static Registry r;
    return r;
}

// Looks the path up by base name. `make` may be null when the caller only asks whether the effect
// exists. The maker is copied under the lock and left for the caller to run afterwards, so no
// maker runs with the lock held.
bool Find(const char* path, std::function<Description()>* make) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.makers.find(BaseName(path));
    if (it == r.makers.end()) return false;
    if (make) *make = it->second;
    return true;
}

// ---- the grey-scale effect: stage 0 keeps the texel in the temporary
// register, stage 1 maps it to 0.5 + t/2, stage 2 takes the dot product with
// the luminance weights (0.5 + w/2), stage 3 mixes grey and texel by the
// strength, stage 4 modulates with the vertex colour.
constexpr char kGrayscaleFragment[] = R"(#version 450 core
uniform sampler2D Texture;
uniform float Strength;
in vec4 vDiffuse;
in vec4 vTC0;
layout(location = 0) out vec4 Color;
void main() {
    vec4 t = texture(Texture, vTC0.xy);
    float grey = dot(t.rgb, vec3(0.29891, 0.58661, 0.11448));
    Color = clamp(vec4(mix(t.rgb, vec3(grey), clamp(Strength, 0.0, 1.0)), t.a) * vDiffuse, 0.0, 1.0);
}
)";

// ---- the rule transition: the picture (stage 0, times the vertex colour)
// shows where the rule value (alpha of stage 1) has been passed by the
// progress (the vertex alpha), with a soft edge `Smooth` wide.
constexpr char kTransitionFragment[] = R"(#version 450 core
uniform sampler2D Texture;
uniform sampler2D Rule;
uniform float Smooth;
in vec4 vDiffuse;
in vec4 vTC0;
in vec4 vTC1;
layout(location = 0) out vec4 Color;
void main() {
    vec4 t = texture(Texture, vTC0.xy);
    float r = texture(Rule, vTC1.xy).a;
    float s = max(Smooth, 1.0 / 255.0);
    float shown = clamp((r + vDiffuse.a * (1.0 + s) - 1.0) / s, 0.0, 1.0);
    Color = clamp(vec4(t.rgb * vDiffuse.rgb, t.a * shown), 0.0, 1.0);
}
)";

Description Transition() {
    Pass pass;
    pass.name = "P0";
    // With s = 0.2 and a vertex alpha of 0.5 the shader yields shown = (r - 0.4) / 0.2: nothing
    // where the rule is 0.4 or less, the full picture from 0.6 up. The factor (1 + s) makes the
    // ends exact: alpha 0 hides every pixel, alpha 1 shows every pixel.
    pass.fragment_glsl = kTransitionFragment;
    // The position in this list is the texture unit: Apply binds the texture there and Uniforms
    // tells the program the same number.
    pass.samplers = {"Texture", "Rule"};
    // The parameters go unused because Smooth reaches the shader as a uniform; the state block
    // only has to blend the shader's alpha over what is already drawn.
    pass.apply = [](StateBlock& s, const Parameters&) {
        s.RenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        s.RenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        s.RenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // A caller's alpha test left on could drop the faint pixels of the soft edge.
        s.RenderState(D3DRS_ALPHATESTENABLE, FALSE);
    };
    Description d;
    d.techniques.push_back(Technique{"universal", {pass}});
    d.parameters = {"Smooth", "Texture", "Rule"};
    const float smooth = 0.0f;
    // Values are kept as raw bytes, the form Store writes. Uniforms lists only parameters that
    // have a value, so without this default Smooth would not be sent until someone set it.
    d.defaults.values["Smooth"].assign(reinterpret_cast<const uint8_t*>(&smooth),
                                       reinterpret_cast<const uint8_t*>(&smooth) + sizeof smooth);
    return d;
}

// Builds the effect twice over: a fragment program, and texture stages giving about the same
// result on a device that has no programs. Changes to the arithmetic belong in both.
Description Grayscale() {
    Pass pass;
    pass.name = "P0";
    pass.fragment_glsl = kGrayscaleFragment;
    pass.samplers = {"Texture"};
    pass.apply = [](StateBlock& s, const Parameters& p) {
        // Clamped here as well as in the shader, since a value outside 0..1 would overflow the
        // byte computed next.
        float strength = std::min(1.0f, std::max(0.0f, p.Float("Strength", 1.0f)));
        // Rounds to the nearest byte: 0.5 gives 128, which stage 3 spreads to a constant of
        // 0xFF808080.
        DWORD k = DWORD(strength * 255.0f + 0.5f);
        s.RenderState(D3DRS_TEXTUREFACTOR, 0x80808080u);
        // The texel goes to the temporary register because stages 1 and 2 overwrite the current
        // one, and stage 3 still needs the original colour and alpha.
        s.StageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
        s.StageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        s.StageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        s.StageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        s.StageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        s.StageState(1, D3DTSS_RESULTARG, D3DTA_CURRENT);
        // Multiply-add computes arg0 + arg1 * arg2, here 0.5 + t * 0.5. The bias is needed because
        // the dot product in stage 2 subtracts 0.5 from each input.
        s.StageState(1, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD);
        s.StageState(1, D3DTSS_COLORARG0, D3DTA_TFACTOR);
        s.StageState(1, D3DTSS_COLORARG1, D3DTA_TEMP);
        s.StageState(1, D3DTSS_COLORARG2, D3DTA_CONSTANT);
        s.StageState(1, D3DTSS_CONSTANT, 0x80808080u);
        s.StageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        s.StageState(1, D3DTSS_ALPHAARG1, D3DTA_TEMP);
        s.StageState(2, D3DTSS_RESULTARG, D3DTA_CURRENT);
        // The operation yields 4 * sum((a - 0.5) * (b - 0.5)). With both inputs halved and biased
        // this is 4 * sum(t/2 * w/2), which is the plain sum of t * w. A white texel gives about
        // 1, as the three weights add up to about 1.
        s.StageState(2, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
        s.StageState(2, D3DTSS_COLORARG1, D3DTA_CURRENT);
        s.StageState(2, D3DTSS_COLORARG2, D3DTA_CONSTANT);
        s.StageState(2, D3DTSS_CONSTANT, 0xFFA6CA8Eu);  // 0.5 + w / 2
        s.StageState(2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        s.StageState(2, D3DTSS_ALPHAARG1, D3DTA_TEMP);
        s.StageState(3, D3DTSS_RESULTARG, D3DTA_CURRENT);
        // Lerp computes arg0 * arg1 + (1 - arg0) * arg2, so a strength of 1 gives pure grey and 0
        // the untouched texel. Swapping arguments 1 and 2 would reverse the parameter.
        s.StageState(3, D3DTSS_COLOROP, D3DTOP_LERP);
        s.StageState(3, D3DTSS_COLORARG0, D3DTA_CONSTANT);
        s.StageState(3, D3DTSS_COLORARG1, D3DTA_CURRENT);
        s.StageState(3, D3DTSS_COLORARG2, D3DTA_TEMP);
        s.StageState(3, D3DTSS_CONSTANT, 0xFF000000u | k * 0x010101u);
        s.StageState(3, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        // Alpha comes from the saved texel again, so whatever the dot product stage left in the
        // current alpha does not matter.
        s.StageState(3, D3DTSS_ALPHAARG1, D3DTA_TEMP);
        s.StageState(4, D3DTSS_RESULTARG, D3DTA_CURRENT);
        s.StageState(4, D3DTSS_COLOROP, D3DTOP_MODULATE);
        s.StageState(4, D3DTSS_COLORARG1, D3DTA_CURRENT);
        s.StageState(4, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        s.StageState(4, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        s.StageState(4, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        s.StageState(4, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Ends the cascade, so stages the caller had enabled from here on add nothing.
        s.StageState(5, D3DTSS_COLOROP, D3DTOP_DISABLE);
        s.StageState(5, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    };
    Description d;
    d.techniques.push_back(Technique{"Grayscale", {pass}});
    d.parameters = {"Strength", "Texture"};
    const float strength = 1.0f;
    d.defaults.values["Strength"].assign(reinterpret_cast<const uint8_t*>(&strength),
                                         reinterpret_cast<const uint8_t*>(&strength) + sizeof strength);
    return d;
}

// An effect built from a Description. Calls go Begin, BeginPass, optionally setters and
// CommitChanges, EndPass, End. Setters only store values; the device changes in BeginPass and
// CommitChanges and is put back in EndPass. Handles are pointers to the names inside desc_, so
// they last as long as the effect and desc_ must not be altered after construction.
class Effect final : public ComObject<ID3DXEffect> {
public:
    Effect(IDirect3DDevice9* device, Description desc) : device_(device), desc_(std::move(desc)) {
        device_->AddRef();
        // A working copy, which the setters change while the description's defaults stay as they
        // were.
        params_ = desc_.defaults;
    }
    ~Effect() override {
        // A pass still open is closed first, so its program is no longer set when it is deleted
        // below and the caller's states come back. The device reference goes last because all of
        // this uses the device.
        if (states_) EndPass();
        for (auto& technique : programs_)
            for (DWORD program : technique)
                if (program) D3DDeleteEffectProgram(device_, program);
        device_->Release();
    }

    // Makes the pass programs; false with the compiler's log in `log`.
    HRESULT MakePrograms(std::string* log) {
        // The table is sized and filled with zeros as it goes, so if a later pass fails the
        // destructor can delete the programs already made and skip the rest.
        programs_.resize(desc_.techniques.size());
        for (size_t t = 0; t < desc_.techniques.size(); ++t) {
            const Technique& technique = desc_.techniques[t];
            programs_[t].assign(technique.passes.size(), 0);
            for (size_t p = 0; p < technique.passes.size(); ++p) {
                const Pass& pass = technique.passes[p];
                // A pass with no shader text keeps program 0 and works through its states alone.
                if (pass.vertex_glsl.empty() && pass.fragment_glsl.empty()) continue;
                std::string text;
                HRESULT hr = D3DCreateEffectProgram(device_, pass.vertex_glsl, pass.fragment_glsl, &programs_[t][p],
                                                    &text);
                if (hr == E_NOTIMPL) continue;  // a device without programs: the state block only
                if (FAILED(hr)) {
                    *log = technique.name + "." + pass.name + ": " + (text.empty() ? ResultName(hr) : text);
                    // Every failure except lack of memory is reported as invalid data, with the
                    // technique and pass named in the log.
                    return hr == E_OUTOFMEMORY ? hr : D3DXERR_INVALIDDATA;
                }
            }
        }
        return D3D_OK;
    }

    // Names are compared by content and the stored string is returned. A plain string with the
    // same text therefore works wherever a handle is expected.
    D3DXHANDLE GetTechniqueByName(const char* name) override {
        for (auto& t : desc_.techniques)
            if (name && t.name == name) return t.name.c_str();
        return nullptr;
    }
    D3DXHANDLE GetTechnique(UINT index) override {
        return index < desc_.techniques.size() ? desc_.techniques[index].name.c_str() : nullptr;
    }
    HRESULT SetTechnique(D3DXHANDLE technique) override {
        for (size_t i = 0; i < desc_.techniques.size(); ++i)
            if (technique && desc_.techniques[i].name == technique) {
                // Stored only on a match, so technique_ stays a valid index; an unknown name
                // leaves the current technique in place.
                technique_ = i;
                return D3D_OK;
            }
        return D3DERR_INVALIDCALL;
    }
    D3DXHANDLE GetCurrentTechnique() override {
        // The first technique is current until SetTechnique picks another.
        return desc_.techniques.empty() ? nullptr : desc_.techniques[technique_].name.c_str();
    }
    D3DXHANDLE GetParameterByName(D3DXHANDLE, const char* name) override {
        for (auto& p : desc_.parameters)
            if (name && p == name) return p.c_str();
        return nullptr;
    }
    // Touches no device state; saving and restoring happen per pass. The flags are ignored.
    HRESULT Begin(UINT* passes, DWORD) override {
        if (desc_.techniques.empty()) return D3DERR_INVALIDCALL;
        begun_ = true;
        if (passes) *passes = UINT(desc_.techniques[technique_].passes.size());
        return D3D_OK;
    }
    HRESULT BeginPass(UINT pass) override {
        // Requires Begin, a pass of the current technique, and no pass already open. A second
        // StateBlock would replace the pointer to the first and lose the caller's saved states.
        if (!begun_ || pass >= desc_.techniques[technique_].passes.size() || states_) return D3DERR_INVALIDCALL;
        pass_ = pass;
        states_ = new (std::nothrow) StateBlock(device_);
        if (!states_) return E_OUTOFMEMORY;
        Apply();
        if (DWORD program = Program()) {
            // On failure everything Apply changed is undone and states_ is null again, so the
            // caller must not call EndPass for this pass.
            if (HRESULT hr = D3DSetEffectProgram(device_, program); FAILED(hr)) {
                states_->Restore();
                delete states_;
                states_ = nullptr;
                return hr;
            }
            // Sent after the program is set; CommitChanges later resends them without setting it
            // again.
            D3DSetEffectUniforms(device_, Uniforms());
        }
        return D3D_OK;
    }
    // Makes values set since BeginPass take effect within the open pass. Apply runs again on the
    // same StateBlock, which then holds several saved values for one state; Restore is written to
    // cope with that.
    HRESULT CommitChanges() override {
        if (!states_) return D3DERR_INVALIDCALL;
        Apply();
        if (Program()) D3DSetEffectUniforms(device_, Uniforms());
        return D3D_OK;
    }
    HRESULT EndPass() override {
        if (!states_) return D3DERR_INVALIDCALL;
        // The program is taken off before the states return, and only if this pass had set one.
        if (Program()) D3DSetEffectProgram(device_, 0);
        states_->Restore();
        delete states_;
        states_ = nullptr;
        return D3D_OK;
    }
    HRESULT End() override {
        // Closes a pass left open, so the caller's states come back even if EndPass was left out.
        if (states_) EndPass();
        bool was = begun_;
        begun_ = false;
        return was ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

    HRESULT SetMatrix(D3DXHANDLE p, const D3DXMATRIX* m) override { return Store(p, m, sizeof(D3DMATRIX)); }
    HRESULT SetVector(D3DXHANDLE p, const D3DXVECTOR4* v) override { return Store(p, v, sizeof(D3DXVECTOR4)); }
    HRESULT SetFloat(D3DXHANDLE p, float v) override { return Store(p, &v, sizeof v); }
    HRESULT SetBool(D3DXHANDLE p, BOOL v) override { return Store(p, &v, sizeof v, true); }
    HRESULT SetInt(D3DXHANDLE p, INT v) override { return Store(p, &v, sizeof v, true); }
    HRESULT SetValue(D3DXHANDLE p, const void* data, UINT bytes) override { return Store(p, data, bytes); }
    HRESULT SetTexture(D3DXHANDLE p, IDirect3DBaseTexture9* t) override {
        if (!Known(p)) return D3DERR_INVALIDCALL;
        // A null texture is stored too and makes Apply clear the unit, whereas a parameter never
        // set leaves the caller's texture bound there.
        params_.textures[p] = t;
        return D3D_OK;
    }
    HRESULT GetFloat(D3DXHANDLE p, float* v) override { return GetValue(p, v, sizeof(float)); }
    HRESULT GetValue(D3DXHANDLE p, void* data, UINT bytes) override {
        if (!Known(p) || !data) return D3DERR_INVALIDCALL;
        auto it = params_.values.find(p);
        // Asking for fewer bytes than are stored is allowed: after SetVector stores 16 bytes,
        // GetFloat returns the first component. Asking for more, or for a parameter with no value
        // yet, fails.
        if (it == params_.values.end() || it->second.size() < bytes) return D3DERR_INVALIDCALL;
        std::memcpy(data, it->second.data(), bytes);
        return D3D_OK;
    }

private:
    // Guards the maps: indexing them with an undeclared name would create an entry, which Uniforms
    // would then send.
    bool Known(D3DXHANDLE p) const {
        if (!p) return false;
        for (auto& name : desc_.parameters)
            if (name == p) return true;
        return false;
    }
    // SetValue bytes go to the program as floats; SetInt/SetBool as ints.
    HRESULT Store(D3DXHANDLE p, const void* data, size_t bytes, bool integer = false) {
        if (!Known(p) || !data) return D3DERR_INVALIDCALL;
        auto& v = params_.values[p];
        v.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
        // The last setter decides the type, so SetFloat after SetInt must remove the integer mark
        // or the float's bits would be sent as an integer.
        if (integer) params_.integers.insert(p);
        else params_.integers.erase(p);
        return D3D_OK;
    }
    // Runs the pass's state function, then binds textures by sampler position. All of it goes
    // through states_, which must be non-null, so that EndPass can undo it.
    void Apply() {
        const Pass& pass = desc_.techniques[technique_].passes[pass_];
        if (pass.apply) pass.apply(*states_, params_);
        for (size_t unit = 0; unit < pass.samplers.size(); ++unit) {
            auto it = params_.textures.find(pass.samplers[unit]);
            if (it != params_.textures.end()) states_->Texture(DWORD(unit), it->second);
        }
    }
    // Returns 0 when the current pass has no program, which callers take to mean states only.
    DWORD Program() const {
        if (technique_ >= programs_.size() || pass_ >= programs_[technique_].size()) return 0;
        return programs_[technique_][pass_];
    }
    // The parameter values as uniforms of the same names.
    std::vector<D3DEffectUniform> Uniforms() const {
        std::vector<D3DEffectUniform> out;
        for (const auto& [name, bytes] : params_.values) {
            D3DEffectUniform u;
            u.name = name;
            // Counts 32-bit elements: a matrix of 64 bytes gives 16.
            size_t n = bytes.size() / 4;
            if (params_.integers.count(name)) {
                u.kind = D3DEffectUniform::kInt;
                u.ints.resize(n);
                std::memcpy(u.ints.data(), bytes.data(), n * 4);
            } else {
                u.floats.resize(n);
                std::memcpy(u.floats.data(), bytes.data(), n * 4);
            }
            out.push_back(std::move(u));
        }
        // A parameter of a compiled effect file is a member of its parts' records too.
        const size_t own = out.size();
        for (const std::string& record : desc_.uniform_records)
            for (size_t k = 0; k < own; ++k) {
                // A copy, not a reference, since push_back may move the vector's storage. With a
                // record "R", the parameter "Strength" is sent again as "R.Strength".
                D3DEffectUniform u = out[k];
                u.name = record + "." + u.name;
                out.push_back(std::move(u));
            }
        const Pass& pass = desc_.techniques[technique_].passes[pass_];
        for (size_t unit = 0; unit < pass.samplers.size(); ++unit) {
            D3DEffectUniform u;
            // The program may know a sampler by another name than its texture parameter; where
            // none is given the parameter name serves. The unit matches the one Apply binds to.
            u.name = unit < pass.sampler_uniforms.size() ? pass.sampler_uniforms[unit] : pass.samplers[unit];
            u.kind = D3DEffectUniform::kTexture;
            u.unit = UINT(unit);
            out.push_back(std::move(u));
        }
        return out;
    }

    IDirect3DDevice9* device_;
    Description desc_;
    Parameters params_;
    size_t technique_ = 0;
    UINT pass_ = 0;
    bool begun_ = false;
    // Non-null exactly while a pass is open; owned here.
    StateBlock* states_ = nullptr;
    std::vector<std::vector<DWORD>> programs_;  // by technique and pass; 0 = none
};

}  // namespace

// Copies the bytes out because the byte buffer is not a float object. A value missing or shorter
// than a float gives the fallback.
float Parameters::Float(const std::string& name, float fallback) const {
    auto it = values.find(name);
    if (it == values.end() || it->second.size() < sizeof(float)) return fallback;
    float f;
    std::memcpy(&f, it->second.data(), sizeof f);
    return f;
}

// Saves the old value, then sets the new one. If the device cannot report the old value, the state
// is still set but not restored. The first field of a saved entry tells Restore its kind: 0 render
// state, 1 texture stage state, 2 texture, 3 sampler state.
void StateBlock::RenderState(D3DRENDERSTATETYPE type, DWORD value) {
    DWORD old = 0;
    if (SUCCEEDED(device_->GetRenderState(type, &old))) saved_.push_back({0, 0, type, old, nullptr});
    device_->SetRenderState(type, value);
}

void StateBlock::StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    DWORD old = 0;
    if (SUCCEEDED(device_->GetTextureStageState(stage, type, &old))) saved_.push_back({1, stage, type, old, nullptr});
    device_->SetTextureStageState(stage, type, value);
}

void StateBlock::Texture(DWORD stage, IDirect3DBaseTexture9* texture) {
    IDirect3DBaseTexture9* old = nullptr;
    // GetTexture adds a reference to the texture it returns. The entry keeps that reference, so
    // the old texture stays alive until Restore releases it.
    if (SUCCEEDED(device_->GetTexture(stage, &old))) saved_.push_back({2, stage, 0, 0, old});
    device_->SetTexture(stage, texture);
}

void StateBlock::SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    DWORD old = 0;
    if (SUCCEEDED(device_->GetSamplerState(sampler, type, &old))) saved_.push_back({3, sampler, type, old, nullptr});
    device_->SetSamplerState(sampler, type, value);
}

void StateBlock::Restore() {
    // Runs backwards so the oldest value wins. If a state was 1, BeginPass set 5 and CommitChanges
    // set 7, the saved values are 1 then 5; undoing them in reverse sets 5 and finally 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->kind == 0) device_->SetRenderState(D3DRENDERSTATETYPE(it->type), it->value);
        else if (it->kind == 1) device_->SetTextureStageState(it->stage, D3DTEXTURESTAGESTATETYPE(it->type), it->value);
        else if (it->kind == 3) device_->SetSamplerState(it->stage, D3DSAMPLERSTATETYPE(it->type), it->value);
        else {
            device_->SetTexture(it->stage, it->texture);
            if (it->texture) it->texture->Release();
        }
    }
    // Emptied so that a second call neither sets old states nor releases the textures twice.
    saved_.clear();
}

// Adds a maker under the base name of the argument, replacing any earlier one with that name,
// built-in ones included.
void Register(const std::string& base_name, std::function<Description()> make) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.makers[BaseName(base_name.c_str())] = std::move(make);
}

}  // namespace dxeffect

// Asks the registry only; no file is looked for on disk.
bool DXEffectExists(const char* path) { return path && dxeffect::Find(path, nullptr); }

namespace {

// Hands the text to the caller in a new buffer, with one byte more for the terminating zero. Does
// nothing if the caller passed no place for it or the buffer cannot be made.
void GiveMessages(const std::string& text, ID3DXBuffer** errors) {
    if (errors && SUCCEEDED(D3DXCreateBuffer(DWORD(text.size() + 1), errors)))
        std::memcpy((*errors)->GetBufferPointer(), text.c_str(), text.size() + 1);
}

// The effect of a description, with its programs made; `where` names it in the log.
HRESULT MakeEffect(IDirect3DDevice9* device, dxeffect::Description description, const char* operation,
                   const std::string& where, ID3DXEffect** effect, ID3DXBuffer** errors) {
    auto* made = new (std::nothrow) dxeffect::Effect(device, std::move(description));
    if (!made) return E_OUTOFMEMORY;
    std::string log;
    if (HRESULT hr = made->MakePrograms(&log); FAILED(hr)) {
        // Logged as well as returned, since the caller may have passed null for `errors`.
        log_printf("%s: %s: %s", operation, where.c_str(), log.c_str());
        GiveMessages(log, errors);
        // Drops the half-built effect, whose destructor deletes the programs made so far. The
        // caller's pointer is written only on success.
        made->Release();
        return hr;
    }
    *effect = made;
    return D3D_OK;
}

}  // namespace

// The path is never opened: its base name selects a registered maker. The include, macro, flag and
// pool arguments are ignored.
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, const char* path, const void*, void*, DWORD,
                                  ID3DXEffectPool*, ID3DXEffect** effect, ID3DXBuffer** errors) {
    // Cleared before the argument checks, so it holds null or a valid buffer on every return.
    if (errors) *errors = nullptr;
    if (!device || !path || !effect) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    std::function<dxeffect::Description()> make;
    if (!dxeffect::Find(path, &make)) {
        GiveMessages(std::string(path) + ": no such effect", errors);
        return D3DXERR_INVALIDDATA;
    }
    return MakeEffect(device, make(), "D3DXCreateEffectFromFileA", win::ForwardSlashes(path), effect, errors);
}

bool DXIsCompiledEffect(const void* data, UINT size) {
    static const uint8_t kMagic[4] = {0x01, 0x09, 0xFF, 0xFE};
    // The size is tested before the comparison, so data shorter than the mark is not read past its
    // end and counts as text.
    return data && size >= 4 && std::memcmp(data, kMagic, 4) == 0;
}

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT size, const void*, void*, DWORD,
                         ID3DXEffectPool*, ID3DXEffect** effect, ID3DXBuffer** errors) {
    if (errors) *errors = nullptr;
    if (!device || !data || !effect) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    // Tested before the text is built, so binary data gets a clear message instead of a parse
    // error.
    if (DXIsCompiledEffect(data, size)) {
        GiveMessages("memory: error: a compiled effect cannot be read here; give the effect's text", errors);
        return D3DXERR_INVALIDDATA;
    }
    std::string text(static_cast<const char*>(data), size);
    // The given size may count a terminating zero, or more after it; the compiler gets only what
    // comes before. "a;" passed with size 3 becomes two characters.
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    dxeffect::Description description;
    std::string messages;
    if (!dxeffect::CompileEffectText(text, "memory", &description, &messages)) {
        GiveMessages(messages, errors);
        return D3DXERR_INVALIDDATA;
    }
    // Parts of the text that have no counterpart here are logged and do not stop the effect from
    // being created.
    for (const std::string& what : description.unapplied)
        log_printf("D3DXCreateEffect: the %s is not applied", what.c_str());
    return MakeEffect(device, std::move(description), "D3DXCreateEffect", "memory", effect, errors);
}

}  // namespace win
