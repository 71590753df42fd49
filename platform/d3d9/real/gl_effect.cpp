// Effect programs on the OpenGL device: the pass's GLSL parts are compiled
// once; each is linked with the generated counterpart for the state key in
// use (or with its own other part), and the effect's values reach the
// same-named uniforms before each draw.
#include <algorithm>
#include <iterator>
#include <cstring>

#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/gl_shaders.h"
#include "platform/win32/debug.h"

namespace win::d3d9gl {

using namespace win::d3d9core;

namespace {

// The key of a trial link made when a program is created: untextured
// coloured vertices, no stages.
ProgramKey TrialKey(bool all_coords) {
    ProgramKey k;
    // Keys are compared with memcmp over their whole size, so padding bytes have to be zeroed too,
    // or two equal keys could differ.
    std::memset(&k, 0, sizeof k);
    k.position_size = 3;
    k.has_diffuse = 1;
    k.all_coords = all_coords;
    return k;
}

// Components per element of a uniform type; 0 for types not set from values.
int Components(GLenum type, bool* integer, bool* matrix) {
    *integer = *matrix = false;
    // A matrix counts as 16 floats per element, so the size arithmetic in ApplyEffectUniforms
    // works on it as on a vector. Samplers fall to the default and must be handled before this is
    // called.
    switch (type) {
        case GL_FLOAT: return 1;
        case GL_FLOAT_VEC2: return 2;
        case GL_FLOAT_VEC3: return 3;
        case GL_FLOAT_VEC4: return 4;
        case GL_FLOAT_MAT4: *matrix = true; return 16;
        case GL_INT: case GL_BOOL: case GL_UNSIGNED_INT: *integer = true; return 1;
        case GL_INT_VEC2: case GL_BOOL_VEC2: *integer = true; return 2;
        case GL_INT_VEC3: case GL_BOOL_VEC3: *integer = true; return 3;
        case GL_INT_VEC4: case GL_BOOL_VEC4: *integer = true; return 4;
        default: return 0;
    }
}

// For these types the value to set is a texture unit number, not data from the effect.
bool IsSampler(GLenum type) {
    switch (type) {
        case GL_SAMPLER_2D: case GL_SAMPLER_CUBE: case GL_SAMPLER_3D: case GL_SAMPLER_2D_SHADOW:
            return true;
        default: return false;
    }
}

}  // namespace

// On the device thread the parts are compiled and linked once as a trial, so errors reach the
// caller through the log and a failed program is never stored. On another thread D3D_OK only means
// that the text was stored; its errors appear in UseEffectProgram.
HRESULT GLDevice::DoCreateEffectProgram(DWORD program, const std::string& vertex_glsl,
                                        const std::string& fragment_glsl, std::string* log) {
    EffectProgram e;
    e.vertex = vertex_glsl;
    e.fragment = fragment_glsl;
    // GL work only on the drawing thread; elsewhere the text waits for the first draw.
    if (OnDeviceThread() && MakeCurrent(window_)) {
        if (!CompileEffect(e, log)) {
            DeleteEffect(e);
            return D3DERR_INVALIDCALL;
        }
        std::string ignored;
        // The variant linked here stays in the program. With both parts given it is the one every
        // later draw uses; otherwise it serves again only for a draw whose key has the same bytes.
        EffectVariant* trial = EffectVariantFor(e, TrialKey(!e.fragment.empty()), log ? log : &ignored);
        if (!trial) {
            DeleteEffect(e);
            return D3DERR_INVALIDCALL;
        }
    }
    std::lock_guard<std::mutex> g(effects_lock_);
    effects_[program] = std::move(e);
    return D3D_OK;
}

// Deletion is queued under the lock, and the entry stays in the map until ReleaseDeadEffects runs
// on the thread that has the GL context.
void GLDevice::DoDeleteEffectProgram(DWORD program) {
    // Held draws may use the program.
    if (OnDeviceThread()) FinishHeldOperations();
    {
        std::lock_guard<std::mutex> g(effects_lock_);
        dead_effects_.push_back(program);
    }
    // Elsewhere the GL objects go at the next draw.
    if (OnDeviceThread() && MakeCurrent(window_)) ReleaseDeadEffects();
}

// Takes effects_lock_ itself, so a caller must not hold it. An id that is no longer in the map is
// skipped, which makes a doubly queued deletion harmless.
void GLDevice::ReleaseDeadEffects() {
    std::lock_guard<std::mutex> g(effects_lock_);
    for (DWORD id : dead_effects_) {
        auto it = effects_.find(id);
        if (it == effects_.end()) continue;
        // current_effect_ points into the program's variants, so it has to be cleared before they
        // are destroyed.
        for (auto& v : it->second.variants)
            if (&v == current_effect_) current_effect_ = nullptr;
        DeleteEffect(it->second);
        effects_.erase(it);
    }
    dead_effects_.clear();
}

void GLDevice::DeleteEffect(EffectProgram& e) {
    for (auto& v : e.variants) {
        // GL keeps a deleted program alive while it is in use, so it is unbound first and the
        // cached name reset; GL may hand the same name out again later.
        if (current_program_ == v.program) {
            glUseProgram(0);
            current_program_ = 0;
        }
        ForgetProgram(v.program);
        glDeleteProgram(v.program);
    }
    e.variants.clear();
    if (e.vertex_shader) glDeleteShader(e.vertex_shader);
    if (e.fragment_shader) glDeleteShader(e.fragment_shader);
    e.vertex_shader = e.fragment_shader = 0;
}

// Compiles at most once: later calls return the remembered result and add nothing to the log. An
// empty part leaves its shader at 0, which EffectVariantFor reads as a part to be generated.
bool GLDevice::CompileEffect(EffectProgram& e, std::string* log) {
    if (e.compiled) return !e.failed;
    e.compiled = true;
    if (!e.vertex.empty() && !(e.vertex_shader = CompileShader(GL_VERTEX_SHADER, e.vertex, "vertex", log)))
        e.failed = true;
    if (!e.failed && !e.fragment.empty() &&
        !(e.fragment_shader = CompileShader(GL_FRAGMENT_SHADER, e.fragment, "fragment", log)))
        e.failed = true;
    return !e.failed;
}

// Finds or links the program for a key and records its settable uniforms. Returns null if a part
// fails to compile, if the link fails, or if the effect has neither part.
GLDevice::EffectVariant* GLDevice::EffectVariantFor(EffectProgram& e, const ProgramKey& key, std::string* log) {
    if (!CompileEffect(e, log)) return nullptr;
    bool both = e.vertex_shader && e.fragment_shader;
    // With both parts from the effect nothing is generated from the key, so the first variant fits
    // every key.
    for (auto& v : e.variants)
        if (both || std::memcmp(&v.key, &key, sizeof key) == 0) return &v;
    GLuint generated =
        e.vertex_shader     ? CompileShader(GL_FRAGMENT_SHADER, FragmentShaderSource(key), "generated fragment", log)
        : e.fragment_shader ? CompileShader(GL_VERTEX_SHADER, VertexShaderSource(key), "generated vertex", log)
                            : 0;
    GLuint vs = e.vertex_shader ? e.vertex_shader : generated;
    GLuint fs = e.fragment_shader ? e.fragment_shader : generated;
    GLuint p = both        ? LinkProgram(e.vertex_shader, e.fragment_shader, log)
               : generated ? LinkProgram(vs, fs, log)
                           : 0;
    // Only the generated shader is dropped here; the effect's own shaders are kept for linking
    // further variants.
    if (!both && generated) glDeleteShader(generated);
    if (!p) return nullptr;
    EffectVariant v;
    v.key = key;
    v.program = p;
    GLint count = 0;
    glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLsizei length = 0;
        EffectSlot slot;
        glGetActiveUniform(p, GLuint(i), sizeof name, &length, &slot.size, &slot.type, name);
        slot.location = glGetUniformLocation(p, name);
        if (slot.location < 0) continue;  // a member of a uniform block
        slot.name.assign(name, size_t(length));
        // GL reports an array by its first element, so "weights[0]" is stored as "weights" to
        // match the effect's value names.
        if (slot.name.size() > 3 && slot.name.compare(slot.name.size() - 3, 3, "[0]") == 0)
            slot.name.resize(slot.name.size() - 3);
        // The device's vertex values are set apart (UploadVertexUniforms).
        if (std::any_of(std::begin(kVertexUniformMember), std::end(kVertexUniformMember),
                        [&](const VertexUniformMember& m) { return slot.name == m.name; }))
            continue;
        v.slots.push_back(std::move(slot));
    }
    e.variants.push_back(std::move(v));
    return &e.variants.back();
}

// Adjusts the key to the missing part, then binds the matching variant. Returns false if the
// program is unknown or cannot be built for this key.
bool GLDevice::UseEffectProgram(ProgramKey& k) {
    // Programs another thread deleted go after held draws that use them are done.
    if (!replaying_) ReleaseDeadEffects();
    // Locked only after ReleaseDeadEffects has returned, since that function locks the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> g(effects_lock_);
    auto it = effects_.find(effect_program_);
    if (it == effects_.end()) return false;
    EffectProgram& e = it->second;
    if (!e.fragment.empty() && e.vertex.empty()) {
        // The generated vertex part writes every stage's coordinates.
        k.all_coords = 1;
        k.grey_shader = 0;
        for (int i = 0; i < 8; ++i) {
            StageKey& s = k.stages[i];
            // The low 16 bits hold the coordinate set and the high ones the generation mode:
            // 0x20001 gives set 1. Sets above 7 are clamped to 7.
            s.coord_index = uint8_t(std::min<DWORD>(tss_[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF, 7));
            s.transform_count = uint8_t(tss_[i][D3DTSS_TEXTURETRANSFORMFLAGS] & 7);
        }
        k.effect_part = 2;
    } else if (e.fragment.empty()) {
        k.effect_part = 1;
        k.colours_unbounded = 1;  // the effect's vertex part may give any colour
    }
    // The comparison comes after the changes to the key above, because failed keys are stored in
    // that adjusted form.
    for (const auto& bad : e.failed_keys)
        if (std::memcmp(&bad, &k, sizeof k) == 0) return false;  // logged once already
    std::string log;
    EffectVariant* v = EffectVariantFor(e, k, &log);
    if (!v) {
        if (!log.empty()) log_printf("OpenGL: effect program %u: %s", effect_program_, log.c_str());
        e.failed_keys.push_back(k);
        return false;
    }
    UseProgram(v->program);
    // Clearing the mark on a switch makes ApplyEffectUniforms send the values to this variant
    // again.
    if (v != current_effect_) v->uploaded = 0;
    current_effect_ = v;
    dirty &= ~kDirtyProgram;
    return true;
}

// Needs current_effect_ to be set. The serial grows when the effect's values change, and a variant
// already marked with the current serial is skipped.
void GLDevice::ApplyEffectUniforms() {
    if (dirty & kDirtyEffectUniforms) {
        ++effect_serial_;
        dirty &= ~kDirtyEffectUniforms;
    }
    EffectVariant* v = current_effect_;
    if (v->uploaded == effect_serial_) return;
    v->uploaded = effect_serial_;
    std::vector<float> f;
    std::vector<GLint> n;
    for (const EffectSlot& slot : v->slots) {
        const D3DEffectUniform* u = nullptr;
        // The search does not stop at a match, so the last value of a given name wins.
        for (const auto& candidate : effect_uniforms_)
            if (candidate.name == slot.name) u = &candidate;
        if (!u) continue;
        if (IsSampler(slot.type)) {
            if (u->kind == D3DEffectUniform::kTexture) glProgramUniform1i(v->program, slot.location, GLint(u->unit));
            continue;
        }
        bool integer, matrix;
        int c = Components(slot.type, &integer, &matrix);
        if (!c || u->kind == D3DEffectUniform::kTexture) continue;
        size_t have = u->kind == D3DEffectUniform::kFloat ? u->floats.size() : u->ints.size();
        if (!have) continue;
        // Rounds up to whole elements, limited to the array's size: 6 floats for a vec4 array of 4
        // give (6 + 3) / 4 = 2 elements, 8 floats, the last two zero. Elements beyond those keep
        // their earlier values.
        size_t elements = std::min<size_t>(size_t(slot.size), (have + size_t(c) - 1) / size_t(c));
        size_t total = elements * size_t(c);
        if (integer) {
            n.assign(total, 0);
            for (size_t i = 0; i < total && i < have; ++i)
                n[i] = u->kind == D3DEffectUniform::kInt ? GLint(u->ints[i]) : GLint(u->floats[i]);
        } else {
            f.assign(total, 0.0f);
            for (size_t i = 0; i < total && i < have; ++i)
                f[i] = u->kind == D3DEffectUniform::kFloat ? u->floats[i] : float(u->ints[i]);
        }
        GLsizei count = GLsizei(elements);
        if (matrix) {
            // Row-vector matrices go up unchanged: GLSL `M * v` is v·M.
            glProgramUniformMatrix4fv(v->program, slot.location, count, GL_FALSE, f.data());
        } else if (slot.type == GL_UNSIGNED_INT) {
            // A bool of a compiled effect file's record.
            std::vector<GLuint> u(n.begin(), n.end());
            // GL refuses the signed calls for an unsigned uniform, while bool uniforms accept them
            // and go through the integer branch below.
            glProgramUniform1uiv(v->program, slot.location, count, u.data());
        } else if (integer) {
            switch (c) {
                case 1: glProgramUniform1iv(v->program, slot.location, count, n.data()); break;
                case 2: glProgramUniform2iv(v->program, slot.location, count, n.data()); break;
                case 3: glProgramUniform3iv(v->program, slot.location, count, n.data()); break;
                default: glProgramUniform4iv(v->program, slot.location, count, n.data()); break;
            }
        } else {
            switch (c) {
                case 1: glProgramUniform1fv(v->program, slot.location, count, f.data()); break;
                case 2: glProgramUniform2fv(v->program, slot.location, count, f.data()); break;
                case 3: glProgramUniform3fv(v->program, slot.location, count, f.data()); break;
                default: glProgramUniform4fv(v->program, slot.location, count, f.data()); break;
            }
        }
    }
}

}  // namespace win::d3d9gl
