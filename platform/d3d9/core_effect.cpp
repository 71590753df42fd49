// Effect programs on the device: the table of programs, the installed one and
// its uniform values; the backend compiles and draws with them.
#include <algorithm>
#include <cstdio>

#include "platform/d3d9/core.h"

namespace win {
namespace d3d9core {

namespace {

// "Strength, float 0.5", "mWV, float[16] 1 0 ...", "Texture, texture unit 0".
std::string Describe(const D3DEffectUniform& u) {
    std::string s = u.name + ", ";
    char buf[48];
    // A texture uniform prints just its unit and returns here, so neither value list is read for
    // it.
    if (u.kind == D3DEffectUniform::kTexture) {
        std::snprintf(buf, sizeof buf, "texture unit %u", u.unit);
        return s + buf;
    }
    size_t n = u.kind == D3DEffectUniform::kFloat ? u.floats.size() : u.ints.size();
    s += u.kind == D3DEffectUniform::kFloat ? "float" : "int";
    // One value prints without a count, as in "float 0.5". An empty list still shows its size, as
    // "float[0]" with nothing after it.
    if (n != 1) s += "[" + std::to_string(n) + "]";
    // Sixteen values cover a 4x4 matrix. With 17, the first 16 are printed and " ..." follows.
    for (size_t i = 0; i < n && i < 16; ++i) {
        if (u.kind == D3DEffectUniform::kFloat) std::snprintf(buf, sizeof buf, " %g", double(u.floats[i]));
        else std::snprintf(buf, sizeof buf, " %d", int(u.ints[i]));
        s += buf;
    }
    if (n > 16) s += " ...";
    return s;
}

}  // namespace

HRESULT CoreDevice::CreateEffectProgram(const std::string& vertex_glsl, const std::string& fragment_glsl,
                                        DWORD* program, std::string* log) {
    if (tracing_) {
        HRESULT hr = Enter("CreateEffectProgram", "vertex %zu, fragment %zu", vertex_glsl.size(), fragment_glsl.size());
        if (FAILED(hr)) {
            if (log) *log = "the device refused the program";
            return hr;
        }
    }
    if (program) *program = 0;
    // One source may be empty, but not both.
    if (!program || (vertex_glsl.empty() && fragment_glsl.empty())) return D3DERR_INVALIDCALL;
    DWORD id;
    {
        // The lock covers only the counter, so other threads can use the table while the backend
        // compiles. A failed compile leaves its id unused.
        std::lock_guard<std::mutex> g(effect_lock_);
        id = next_effect_program_++;
    }
    if (HRESULT hr = DoCreateEffectProgram(id, vertex_glsl, fragment_glsl, log); FAILED(hr)) return hr;
    {
        // The id enters the table only once the backend has built the program, so SetEffectProgram
        // refuses an id that failed or is still compiling.
        std::lock_guard<std::mutex> g(effect_lock_);
        effect_programs_.push_back(id);
    }
    *program = id;
    return D3D_OK;
}

HRESULT CoreDevice::DeleteEffectProgram(DWORD program) {
    if (tracing_) {
        if (HRESULT hr = Enter("DeleteEffectProgram", "%u", program); FAILED(hr)) return hr;
    }
    {
        // Leaving the table comes first: a second delete of the same id fails here and never
        // reaches the backend.
        std::lock_guard<std::mutex> g(effect_lock_);
        auto it = std::find(effect_programs_.begin(), effect_programs_.end(), program);
        if (it == effect_programs_.end()) return D3DERR_INVALIDCALL;
        effect_programs_.erase(it);
    }
    // The installed program is taken off before the backend deletes it. The uniform values stay,
    // unlike after SetEffectProgram(0).
    if (effect_program_ == program && OnDeviceThread()) {
        effect_program_ = 0;
        Changed(kDirtyProgram, kStateValues);
    }
    DoDeleteEffectProgram(program);
    return D3D_OK;
}

HRESULT CoreDevice::SetEffectProgram(DWORD program) {
    if (tracing_) {
        if (HRESULT hr = Enter("SetEffectProgram", "%u", program); FAILED(hr)) return hr;
    }
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetEffectProgram"); FAILED(hr)) return hr;
    // Zero means no program and skips the table lookup.
    if (program) {
        std::lock_guard<std::mutex> g(effect_lock_);
        if (std::find(effect_programs_.begin(), effect_programs_.end(), program) == effect_programs_.end())
            return D3DERR_INVALIDCALL;
    }
    // Setting the installed program again marks nothing. A real change also marks the uniforms,
    // because the stored values now belong with a different program.
    if (program != effect_program_) {
        effect_program_ = program;
        Changed(kDirtyProgram | kDirtyEffectUniforms, kStateValues);
    }
    // This stands outside the test above so that zero clears the values even when no program is
    // installed, as after DeleteEffectProgram has removed it.
    if (!program && !effect_uniforms_.empty()) {
        effect_uniforms_.clear();
        Changed(0, kStateValues);
    }
    return D3D_OK;
}

HRESULT CoreDevice::SetEffectUniforms(const std::vector<D3DEffectUniform>& uniforms) {
    // The whole list is traced before anything is stored, so a refusal halfway leaves the previous
    // values in place.
    if (tracing_) {
        for (const auto& u : uniforms)
            if (HRESULT hr = Trace("SetEffectUniform", Describe(u)); FAILED(hr)) return hr;
    }
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetEffectUniforms"); FAILED(hr)) return hr;
    // The new list replaces the old one and is not merged: a uniform missing from it is gone.
    effect_uniforms_ = uniforms;
    Changed(kDirtyEffectUniforms, kStateValues);
    return D3D_OK;
}

}  // namespace d3d9core

namespace {
// Gives null for a device of another class, which the wrappers below turn into E_NOTIMPL.
d3d9core::CoreDevice* Core(IDirect3DDevice9* device) { return dynamic_cast<d3d9core::CoreDevice*>(device); }
}  // namespace

HRESULT D3DCreateEffectProgram(IDirect3DDevice9* device, const std::string& vertex_glsl,
                               const std::string& fragment_glsl, DWORD* program, std::string* log) {
    // Cleared here too, because a call refused while tracing returns before the method's own
    // reset.
    if (program) *program = 0;
    if (!device) return D3DERR_INVALIDCALL;
    d3d9core::CoreDevice* d = Core(device);
    return d ? d->CreateEffectProgram(vertex_glsl, fragment_glsl, program, log) : E_NOTIMPL;
}

HRESULT D3DDeleteEffectProgram(IDirect3DDevice9* device, DWORD program) {
    // A null device and a device of another class end the same way here, while
    // D3DCreateEffectProgram reports D3DERR_INVALIDCALL for null.
    d3d9core::CoreDevice* d = device ? Core(device) : nullptr;
    return d ? d->DeleteEffectProgram(program) : E_NOTIMPL;
}

HRESULT D3DSetEffectProgram(IDirect3DDevice9* device, DWORD program) {
    d3d9core::CoreDevice* d = device ? Core(device) : nullptr;
    return d ? d->SetEffectProgram(program) : E_NOTIMPL;
}

HRESULT D3DSetEffectUniforms(IDirect3DDevice9* device, const std::vector<D3DEffectUniform>& uniforms) {
    d3d9core::CoreDevice* d = device ? Core(device) : nullptr;
    return d ? d->SetEffectUniforms(uniforms) : E_NOTIMPL;
}

HRESULT D3DBeginRehearsal(IDirect3DDevice9* device) {
    d3d9core::CoreDevice* d = device ? Core(device) : nullptr;
    return d ? d->BeginRehearsal() : E_NOTIMPL;
}

HRESULT D3DEndRehearsal(IDirect3DDevice9* device) {
    d3d9core::CoreDevice* d = device ? Core(device) : nullptr;
    return d ? d->EndRehearsal() : E_NOTIMPL;
}

}  // namespace win
