// The ID3DXEffect-shaped effect runtime. Built-in effects are registered
// under the base name of their file (case and extension ignored) with the
// engine's technique, pass and parameter names; a game's own effect file
// (HLSL) is compiled from its text (D3DXCreateEffect, fx_compile.h). A pass
// is a GLSL program plus a block of device states set at BeginPass and put
// back at EndPass; parameters are named values the pass reads when it is
// applied and at CommitChanges.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/d3dx/d3dx9tex.h"

namespace win {

using D3DXHANDLE = const char*;

inline constexpr DWORD D3DXFX_NOT_CLONEABLE = 0x800;
inline constexpr DWORD D3DXSHADER_SKIPVALIDATION = 0x2;

struct ID3DXEffectPool : IUnknown {};

struct ID3DXEffect : IUnknown {
    virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
    virtual D3DXHANDLE GetTechnique(UINT index) = 0;
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT SetBool(D3DXHANDLE parameter, BOOL value) = 0;
    virtual HRESULT SetInt(D3DXHANDLE parameter, INT value) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetValue(D3DXHANDLE parameter, const void* data, UINT bytes) = 0;
    virtual HRESULT GetFloat(D3DXHANDLE parameter, float* value) = 0;
    virtual HRESULT GetValue(D3DXHANDLE parameter, void* data, UINT bytes) = 0;
};

// What a registered effect is made of.
namespace dxeffect {

// Parameter values by name, as the engine set them (raw bytes).
struct Parameters {
    std::map<std::string, std::vector<uint8_t>> values;
    std::set<std::string> integers;  // values set by SetInt or SetBool
    std::map<std::string, IDirect3DBaseTexture9*> textures;
    float Float(const std::string& name, float fallback = 0) const;
};

// Records a device state change and its previous value, so EndPass can put
// everything back in reverse order.
class StateBlock {
public:
    explicit StateBlock(IDirect3DDevice9* device) : device_(device) {}
    void RenderState(D3DRENDERSTATETYPE type, DWORD value);
    void StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    void Texture(DWORD stage, IDirect3DBaseTexture9* texture);
    void SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    void Restore();

private:
    IDirect3DDevice9* device_;
    struct Saved {
        int kind;  // 0 render state, 1 stage state, 2 texture, 3 sampler state
        DWORD stage, type, value;
        IDirect3DBaseTexture9* texture;
    };
    std::vector<Saved> saved_;
};

// The pass program replaces the generated fixed-function one between
// BeginPass and EndPass (see platform/d3d9/effect_program.h for what its GLSL
// sees); every parameter value reaches the uniform of the same name at
// BeginPass and CommitChanges. Texture parameter samplers[i] is set on stage
// i and its sampler uniform (sampler_uniforms[i], else of the same name)
// reads unit i.
struct Pass {
    std::string name;
    std::string vertex_glsl, fragment_glsl;  // the pass program (none: fixed function)
    std::vector<std::string> samplers;
    std::vector<std::string> sampler_uniforms;
    // Sets the pass's device states from the parameters (at BeginPass and CommitChanges).
    std::function<void(StateBlock& states, const Parameters& parameters)> apply;
};
struct Technique {
    std::string name;
    std::vector<Pass> passes;
};
struct Description {
    std::vector<Technique> techniques;
    std::vector<std::string> parameters;
    Parameters defaults;  // initial values
    // The records whose members the parameters also are ("fxv": a value of
    // parameter P reaches the uniform "fxv.P" too).
    std::vector<std::string> uniform_records;
    // States of the file that are not applied ("pass state FillMode").
    std::vector<std::string> unapplied;
};

// Registers a built-in effect under a base name ("NormalMap", "grayscale").
void Register(const std::string& base_name, std::function<Description()> make);

}  // namespace dxeffect

// Whether a built-in effect is registered for the path's base name.
bool DXEffectExists(const char* path);

// By the base name of `path`; an unknown name fails like a missing file
// (D3DXERR_INVALIDDATA, with a message in `errors`), and so does a pass
// program the device cannot compile or link (the compiler's log goes to the
// log and to `errors`).
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, const char* path, const void* defines, void* include,
                                  DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect, ID3DXBuffer** errors);

// An effect from the text of an effect file (HLSL with techniques and
// passes; see fx_compile.h for what it may use). A text that does not
// compile, and a compiled effect (".fxo" bytes), fail with
// D3DXERR_INVALIDDATA and the messages (each with its line) in `errors`.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT size, const void* defines, void* include,
                         DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect, ID3DXBuffer** errors);
// Whether the bytes are a compiled effect rather than an effect's text.
bool DXIsCompiledEffect(const void* data, UINT size);

// The built-in grey-scale effect: technique "Grayscale", one pass, float
// parameter "Strength" (0 colour .. 1 fully grey, 1 at first); texture stage
// 0 is the picture (or the "Texture" parameter). Its fragment program
// desaturates; its state block does the same with texture-stage blending for
// devices without programs.
inline constexpr const char* kGrayscaleEffectName = "grayscale";

// The built-in rule transition: technique "universal", float parameter
// "Smooth" (the width of the soft edge, 0 = hard); stage 0 is the picture,
// stage 1 the rule. A pixel shows once the progress (the vertex alpha) has
// passed its rule alpha.
inline constexpr const char* kTransitionEffectName = "transition";

// The field shader: techniques "DefaultMap", "DefaultMap2", "NormalMap",
// "ParallaxMap", "ReflectMap", "WaterMap", "UnderMap", "WaterUnderMap", one
// pass each; "LightObj" is 8 light records (SetValue, 104 bytes each),
// "Material" the material record. Texture units: DecaleTex 0, NormalMap 1,
// ReflectMap 2, CubeMap 3, UnderMap 4.
inline constexpr const char* kNormalMapEffectName = "normalmap";
// The shadow map: technique "RenderShadowScene", pass 0 the light-space
// depth, pass 1 the receivers (SceneTex unit 0, ShadowTex unit 1).
inline constexpr const char* kShadowMapEffectName = "shadowmap";

}  // namespace win
