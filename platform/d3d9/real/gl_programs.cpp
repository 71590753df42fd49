// The generated fixed-function programs: built per state key and cached,
// and their uniforms.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win32/debug.h"
#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/gl_shaders.h"
#include "platform/d3d9/real/gl_translate.h"

namespace win::d3d9gl {

using namespace win::d3d9core;
using namespace gl_translate;

// A failed step leaves 0, which skips the steps after it and ends in the log being printed and 0
// returned. ApplyProgram takes that 0 as a failed build.
GLuint GLDevice::BuildProgram(const ProgramKey& key) {
    std::string log;
    GLuint v = CompileShader(GL_VERTEX_SHADER, VertexShaderSource(key), "vertex", &log);
    GLuint f = v ? CompileShader(GL_FRAGMENT_SHADER, FragmentShaderSource(key), "fragment", &log) : 0;
    GLuint p = v && f ? LinkProgram(v, f, &log) : 0;
    // GL keeps a deleted shader alive while a program has it attached, so the linked program is
    // unharmed, and the names are released on failure too.
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    if (!p) log_printf("OpenGL: fixed-function program: %s", log.c_str());
    return p;
}

// Turns the device's state into a key, then finds or builds the program for it. On a failed build
// the dirty bits stay set, so the next draw tries again.
bool GLDevice::ApplyProgram(const VertexLayout& layout) {
    if (!(dirty & (kDirtyProgram | kDirtyVertexLayout)) && current_program_) return true;
    ProgramKey k;
    // Keys are compared with memcmp, so padding and fields left unset below must hold the same
    // bytes in every key.
    std::memset(&k, 0, sizeof k);
    k.pretransformed = layout.pretransformed;
    k.position_size = 3;
    for (const auto& a : layout.attribs) {
        int loc = Location(a);
        if (loc == int(kAttrPosition)) k.position_size = uint8_t(Components(a.type));
        else if (loc == int(kAttrNormal)) k.has_normal = 1;
        else if (loc == int(kAttrColor0)) k.has_diffuse = 1;
        else if (loc == int(kAttrColor1)) k.has_specular = 1;
        else if (loc >= int(kAttrTexCoord0) && loc < int(kAttrTexCoord0) + 8) k.texcoord_sizes[loc - kAttrTexCoord0] = uint8_t(Components(a.type));
        // Colours given as floats may lie outside 0..1; packed ones cannot.
        if ((loc == int(kAttrColor0) || loc == int(kAttrColor1)) && a.type != D3DDECLTYPE_D3DCOLOR &&
            a.type != D3DDECLTYPE_UBYTE4N && a.type != D3DDECLTYPE_USHORT4N)
            k.colours_unbounded = 1;
    }
    // Vertices that arrive already transformed are never lit, whatever the render state says.
    k.lighting = rs_[D3DRS_LIGHTING] && !layout.pretransformed;
    if (k.lighting) k.colours_unbounded = 0;  // lit colours are clamped
    k.specular_enable = rs_[D3DRS_SPECULARENABLE] != 0;
    // The material sources and light types go into the key only when lighting is on. With it off,
    // changing them gives the same key and builds no further program.
    if (k.lighting) {
        k.color_vertex = rs_[D3DRS_COLORVERTEX] != 0;
        k.normalize_normals = rs_[D3DRS_NORMALIZENORMALS] != 0;
        k.local_viewer = rs_[D3DRS_LOCALVIEWER] != 0;
        k.diffuse_source = uint8_t(rs_[D3DRS_DIFFUSEMATERIALSOURCE]);
        k.ambient_source = uint8_t(rs_[D3DRS_AMBIENTMATERIALSOURCE]);
        k.specular_source = uint8_t(rs_[D3DRS_SPECULARMATERIALSOURCE]);
        k.emissive_source = uint8_t(rs_[D3DRS_EMISSIVEMATERIALSOURCE]);
        // Enabled lights are packed into slots from 0, at most eight. If only lights 1 and 4 are
        // on, they take slots 0 and 1. FillUniforms walks the same map with the same limit, so a
        // slot's type and its values belong to one light; change both loops together.
        int n = 0;
        for (auto& [i, slot] : lights_)
            if (slot.enabled && n < 8) k.light_types[n++] = uint8_t(slot.light.Type);
    }
    k.fog_enable = rs_[D3DRS_FOGENABLE] != 0;
    if (k.fog_enable) {
        k.fog_table_mode = uint8_t(rs_[D3DRS_FOGTABLEMODE] & 3);
        k.fog_vertex_mode = uint8_t(rs_[D3DRS_FOGVERTEXMODE] & 3);
        k.range_fog = rs_[D3DRS_RANGEFOGENABLE] != 0;
    }
    // 0 stands for no test, leaving 1 to 8 for the comparison functions; larger values are cut to
    // 8.
    k.alpha_test_func = rs_[D3DRS_ALPHATESTENABLE] ? uint8_t(std::min<DWORD>(rs_[D3DRS_ALPHAFUNC], 8)) : 0;
    k.flat_shading = rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    k.clip_planes = layout.pretransformed ? 0 : uint8_t(rs_[D3DRS_CLIPPLANEENABLE] & 0x3F);
    k.grey_shader = pixel_shader_ != nullptr;  // the only pixel shader this device accepts
    // The first stage whose colour operation is out of range ends the chain, and D3DTOP_DISABLE
    // lies just below that range. With MODULATE in stage 0 and DISABLE in stage 1, only stage 0 is
    // filled, even if stage 2 holds an operation; the rest stay zero.
    for (int i = 0; i < 8; ++i) {
        StageKey& s = k.stages[i];
        DWORD op = tss_[i][D3DTSS_COLOROP];
        if (op < D3DTOP_SELECTARG1 || op > D3DTOP_LERP) break;
        s.color_op = uint8_t(op);
        s.color_arg0 = uint8_t(tss_[i][D3DTSS_COLORARG0]);
        s.color_arg1 = uint8_t(tss_[i][D3DTSS_COLORARG1]);
        s.color_arg2 = uint8_t(tss_[i][D3DTSS_COLORARG2]);
        DWORD aop = tss_[i][D3DTSS_ALPHAOP];
        // Unlike the colour operation, a disabled alpha operation does not end the chain, and an
        // unknown one is treated as disabled.
        s.alpha_op = uint8_t(aop >= D3DTOP_DISABLE && aop <= D3DTOP_LERP ? aop : D3DTOP_DISABLE);
        s.alpha_arg0 = uint8_t(tss_[i][D3DTSS_ALPHAARG0]);
        s.alpha_arg1 = uint8_t(tss_[i][D3DTSS_ALPHAARG1]);
        s.alpha_arg2 = uint8_t(tss_[i][D3DTSS_ALPHAARG2]);
        s.result_temp = (tss_[i][D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
        s.coord_index = uint8_t(std::min<DWORD>(tss_[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF, 7));
        s.transform_count = uint8_t(tss_[i][D3DTSS_TEXTURETRANSFORMFLAGS] & 7);
        // 0 is no texture, 1 a texture that is not a cube, 2 a cube.
        s.texture_kind = textures_[i] ? (textures_[i]->cube() ? 2 : 1) : 0;
        s.texture_unbounded = textures_[i] && FormatUnbounded(textures_[i]->format());
    }
    // Cleared before the paths part, so that neither an effect program nor a failed build leaves
    // an older key marked as current.
    current_key_valid_ = false;
    // An effect program gets the key as gathered, before the stages are canonicalized, and the
    // cache below is not consulted.
    if (effect_program_) return UseEffectProgram(k);
    current_effect_ = nullptr;
    // Must come before the hash: the form that is hashed has to be the form that is compared and
    // stored.
    CanonicalizeStages(k);
    uint64_t h = HashKey(k);
    // Different keys may share a hash, so each hash has a list and the full key decides.
    auto& list = programs_[h];
    GLuint prog = 0;
    for (auto& p : list)
        if (std::memcmp(&p.key, &k, sizeof k) == 0) prog = p.program;
    if (!prog) {
        prog = BuildProgram(k);
        // Nothing is stored for a failure; the hash keeps its list, and the same key is built anew
        // next time.
        if (!prog) return false;
        list.push_back(Program{k, prog});
    }
    UseProgram(prog);
    current_key_ = k;
    current_key_valid_ = true;
    dirty &= ~(kDirtyProgram | kDirtyVertexLayout);
    return true;
}

// Gathers the values from device state without touching GL. Slots of unused lights are not
// written, so the caller must pass a zeroed block, or its byte comparisons would see stale data.
// Render target 0 must be set.
void GLDevice::FillUniforms(UniformBlock& u) const {
    const float* world = &transforms_[D3DTS_WORLD]._11;
    const float* view = &transforms_[D3DTS_VIEW]._11;
    std::memcpy(u.vertex.world, world, 64);
    Mul(world, view, u.vertex.world_view);
    std::memcpy(u.vertex.proj, &transforms_[D3DTS_PROJECTION]._11, 64);
    for (int i = 0; i < 8; ++i) std::memcpy(u.vertex.tex[i], &transforms_[D3DTS_TEXTURE0 + i]._11, 64);
    const D3DSURFACE_DESC& d = render_targets_[0]->desc();
    u.vertex.target[0] = float(d.Width);
    u.vertex.target[1] = float(d.Height);
    u.vertex.viewport[0] = float(viewport_.Width);
    u.vertex.viewport[1] = float(viewport_.Height);
    u.vertex.viewport[2] = viewport_.MinZ;
    u.vertex.viewport[3] = viewport_.MaxZ;
    ColorValue(material_.Diffuse, u.vertex.mat_diffuse);
    ColorValue(material_.Ambient, u.vertex.mat_ambient);
    ColorValue(material_.Specular, u.vertex.mat_specular);
    ColorValue(material_.Emissive, u.vertex.mat_emissive);
    u.vertex.mat_power[0] = material_.Power;
    Color4(rs_[D3DRS_AMBIENT], u.vertex.ambient);
    int n = 0;
    for (auto& [i, slot] : lights_) {
        if (!slot.enabled || n >= 8) continue;
        const D3DLIGHT9& l = slot.light;
        ColorValue(l.Diffuse, u.vertex.light_diffuse[n]);
        ColorValue(l.Specular, u.vertex.light_specular[n]);
        ColorValue(l.Ambient, u.vertex.light_ambient[n]);
        const float p[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
        const float dir[4] = {l.Direction.x, l.Direction.y, l.Direction.z, 0.0f};
        for (int j = 0; j < 4; ++j) {
            // A row vector times the view matrix, which brings lights into view space. The
            // position's w of 1 adds the translation row; the direction's 0 leaves it out. With no
            // rotation and a translation of (0, 0, 5), a light at (1, 2, 3) lands at (1, 2, 8),
            // while direction (0, 0, 1) stays as it is.
            u.vertex.light_pos[n][j] = p[0] * view[j] + p[1] * view[4 + j] + p[2] * view[8 + j] + p[3] * view[12 + j];
            u.vertex.light_dir[n][j] = dir[0] * view[j] + dir[1] * view[4 + j] + dir[2] * view[8 + j];
        }
        u.vertex.light_att[n][0] = l.Range;
        u.vertex.light_att[n][1] = l.Falloff;
        u.vertex.light_att[n][2] = l.Attenuation0;
        u.vertex.light_att[n][3] = l.Attenuation1;
        // The third attenuation factor is here because light_att has its four places taken.
        u.vertex.light_spot[n][0] = l.Attenuation2;
        // Theta and Phi are whole cone angles in radians. The cosine of the half can be compared
        // with a dot product directly: a Phi of 90 degrees gives cos(45 degrees), about 0.707.
        u.vertex.light_spot[n][1] = std::cos(l.Theta * 0.5f);
        u.vertex.light_spot[n][2] = std::cos(l.Phi * 0.5f);
        ++n;
    }
    Color4(rs_[D3DRS_FOGCOLOR], u.pixel.fog_color);
    u.pixel.fog_params[0] = rsf(D3DRS_FOGSTART);
    u.pixel.fog_params[1] = rsf(D3DRS_FOGEND);
    u.pixel.fog_params[2] = rsf(D3DRS_FOGDENSITY);
    Color4(rs_[D3DRS_TEXTUREFACTOR], u.pixel.tfactor);
    for (int i = 0; i < 8; ++i) Color4(tss_[i][D3DTSS_CONSTANT], u.pixel.stage_const[i]);
    u.pixel.alpha_ref[0] = float(rs_[D3DRS_ALPHAREF] & 0xFF);
    // For effect programs, which do their own alpha test and fog: the test
    // function (0 = off), whether fog is on and its mode (table, else vertex).
    u.pixel.alpha_ref[1] = rs_[D3DRS_ALPHATESTENABLE] ? float(std::min<DWORD>(rs_[D3DRS_ALPHAFUNC], 8)) : 0.0f;
    u.pixel.alpha_ref[2] = rs_[D3DRS_FOGENABLE] ? 1.0f : 0.0f;
    u.pixel.alpha_ref[3] = float((rs_[D3DRS_FOGTABLEMODE] & 3) ? (rs_[D3DRS_FOGTABLEMODE] & 3) : (rs_[D3DRS_FOGVERTEXMODE] & 3));
    // A plane that is off reaches the programs as zeros, a distance that
    // keeps every vertex: llvmpipe clips by every distance a program writes
    // when no plane is on, and the effect programs write all six.
    const DWORD planes_on = rs_[D3DRS_CLIPPLANEENABLE];
    for (int i = 0; i < 6; ++i) {
        if ((planes_on >> i) & 1) std::memcpy(u.vertex.clip_plane[i], clip_planes_[i], 16);
        else std::memset(u.vertex.clip_plane[i], 0, 16);
    }
    for (int i = 0; i < 8; ++i) std::memcpy(u.pixel.ps_const[i], ps_constants_[i], 16);
}

// Makes the program current together with its record of uniform locations and last uploaded
// values. The record is made on first use and kept in vertex_uniforms_, into which current_vertex_
// points.
void GLDevice::UseProgram(GLuint program) {
    // Both are tested because ForgetProgram may clear current_vertex_ while the program's number
    // stays the current one.
    if (program == current_program_ && current_vertex_) return;
    if (program != current_program_) glUseProgram(program);
    current_program_ = program;
    auto [it, made] = vertex_uniforms_.try_emplace(program);
    VertexUniformSlots& s = it->second;
    if (made) {
        s.program = program;
        for (int i = 0; i < kVertexUniformMembers; ++i)
            s.location[i] = glGetUniformLocation(program, kVertexUniformMember[i].name);
    }
    current_vertex_ = &s;
}

// GL may give a deleted program's number to a new one, which must not inherit the old locations
// and values.
void GLDevice::ForgetProgram(GLuint program) {
    auto it = vertex_uniforms_.find(program);
    if (it == vertex_uniforms_.end()) return;
    if (current_vertex_ == &it->second) current_vertex_ = nullptr;
    vertex_uniforms_.erase(it);
}

// Needs a program made current first. Pixel values go through a uniform buffer shared by the
// programs; vertex values are set on each program separately.
void GLDevice::ApplyUniforms() {
    const uint32_t mask = kDirtyUniforms | kDirtyTransforms | kDirtyViewport | kDirtyTargets | kDirtyClipPlanes;
    if (!uniforms_valid_ || (dirty & mask)) {
        // States set again to the values they had leave the values as they are.
        UniformBlock u{};
        FillUniforms(u);
        // The pixel block is written and bound again only when it changed.
        if (!uniforms_valid_ || std::memcmp(&u.pixel, &uniforms_.pixel, sizeof u.pixel) != 0) {
            GLContext* c = AcquireContext();
            // Without a context it falls back to 256, the largest offset alignment GL lets a
            // driver demand.
            const size_t align = size_t(c ? c->ubo_alignment : 256);
            const size_t off = StreamWrite(ubo_, GL_UNIFORM_BUFFER, &u.pixel, sizeof u.pixel, align);
            glBindBufferRange(GL_UNIFORM_BUFFER, 1, ubo_.name, GLintptr(off), sizeof u.pixel);
        }
        // Raising the serial makes every program's copy out of date at once, but each is brought
        // up to date only when next used.
        if (!uniforms_valid_ || std::memcmp(&u.vertex, &uniforms_.vertex, sizeof u.vertex) != 0) ++vertex_serial_;
        uniforms_ = u;
        uniforms_valid_ = true;
        // The viewport and target bits stay set, so until they are cleared elsewhere each call
        // fills the block again; the comparisons above keep unchanged values from being sent.
        dirty &= ~(kDirtyUniforms | kDirtyTransforms | kDirtyClipPlanes);
        for (int i = 0; i < 6; ++i) {
            bool on = (rs_[D3DRS_CLIPPLANEENABLE] >> i) & 1;
            on ? glEnable(GLenum(GL_CLIP_DISTANCE0 + i)) : glDisable(GLenum(GL_CLIP_DISTANCE0 + i));
        }
    }
    // Runs even when no state changed, since a program just switched to may hold values of an
    // older serial.
    UploadVertexUniforms();
}

void GLDevice::UploadVertexUniforms() {
    VertexUniformSlots* s = current_vertex_;
    if (!s || s->serial == vertex_serial_) return;
    // Both blocks are read as flat float arrays, and a member's offset counts floats, not bytes.
    const auto* now = reinterpret_cast<const float*>(&uniforms_.vertex);
    auto* had = reinterpret_cast<float*>(&s->uploaded);
    for (int i = 0; i < kVertexUniformMembers; ++i) {
        const VertexUniformMember& m = kVertexUniformMember[i];
        if (s->location[i] < 0) continue;
        // A member of count 8 is 128 floats as matrices and 32 as vectors.
        const size_t floats = size_t(m.count) * (m.matrix ? 16 : 4);
        const float* values = now + m.offset;
        // A serial of 0 means nothing was uploaded yet, so the stored copy cannot be trusted to
        // match and every member is sent.
        if (s->serial != 0 && std::memcmp(values, had + m.offset, floats * sizeof(float)) == 0) continue;
        // Matrices go up as they lie: column after column, the engine's rows.
        if (m.matrix) glProgramUniformMatrix4fv(s->program, s->location[i], m.count, GL_FALSE, values);
        else glProgramUniform4fv(s->program, s->location[i], m.count, values);
        std::memcpy(had + m.offset, values, floats * sizeof(float));
    }
    s->serial = vertex_serial_;
}

}  // namespace win::d3d9gl
