// Device states as OpenGL states: blending, depth and stencil, rasteriser,
// viewport and scissor, samplers and textures. A shadow of what was set
// keeps unchanged states from costing a GL call.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win32/debug.h"
#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/gl_translate.h"

namespace win::d3d9gl {

using namespace win::d3d9core;
using namespace gl_translate;

// ---- states

void GLDevice::ApplyBlend() {
    bool on = rs_[D3DRS_ALPHABLENDENABLE] != 0;
    // The shadow in gl_ must change together with GL: a GL call that skips it would make a later
    // comparison find nothing to do and leave the wrong state.
    if (int(on) != gl_.blend) {
        on ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        gl_.blend = on;
    }
    // With blending off the factors do not matter. GL and the shadow both keep the old ones, so
    // the comparisons below still hold when it comes on again.
    if (!on) return;
    GLenum s, d, sa, da;
    BlendPair(rs_[D3DRS_SRCBLEND], rs_[D3DRS_DESTBLEND], &s, &d);
    GLenum op = BlendOp(rs_[D3DRS_BLENDOP]), opa = op;
    // Without separate alpha, alpha takes the colour factors and equation. BlendPair runs again
    // for alpha because a source value can set both factors.
    if (rs_[D3DRS_SEPARATEALPHABLENDENABLE]) {
        BlendPair(rs_[D3DRS_SRCBLENDALPHA], rs_[D3DRS_DESTBLENDALPHA], &sa, &da);
        opa = BlendOp(rs_[D3DRS_BLENDOPALPHA]);
    } else {
        sa = s;
        da = d;
    }
    if (s != gl_.src || d != gl_.dst || sa != gl_.src_a || da != gl_.dst_a) {
        glBlendFuncSeparate(s, d, sa, da);
        gl_.src = s;
        gl_.dst = d;
        gl_.src_a = sa;
        gl_.dst_a = da;
    }
    if (op != gl_.op || opa != gl_.op_a) {
        glBlendEquationSeparate(op, opa);
        gl_.op = op;
        gl_.op_a = opa;
    }
    if (rs_[D3DRS_BLENDFACTOR] != gl_.factor) {
        float c[4];
        Color4(rs_[D3DRS_BLENDFACTOR], c);
        glBlendColor(c[0], c[1], c[2], c[3]);
        gl_.factor = rs_[D3DRS_BLENDFACTOR];
    }
}

void GLDevice::ApplyDepthStencil() {
    bool has_depth = depth_stencil_ != nullptr;
    // Without a depth surface both tests are off whatever the states ask for; the write mask and
    // the function are still followed.
    bool test = has_depth && rs_[D3DRS_ZENABLE] != D3DZB_FALSE;
    if (int(test) != gl_.depth_test) {
        test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        gl_.depth_test = test;
    }
    bool write = rs_[D3DRS_ZWRITEENABLE] != 0;
    if (int(write) != gl_.depth_write) {
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        gl_.depth_write = write;
    }
    GLenum func = CompareFunc(rs_[D3DRS_ZFUNC]);
    if (func != gl_.depth_func) {
        glDepthFunc(func);
        gl_.depth_func = func;
    }
    bool stencil = has_depth && HasStencil(depth_stencil_->desc().Format) && rs_[D3DRS_STENCILENABLE];
    if (int(stencil) != gl_.stencil) {
        stencil ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
        gl_.stencil = stencil;
    }
    // The stencil values are left alone while the test is off. As long as stencil_valid_ is set,
    // turning it on again with the same key costs one glEnable.
    if (!stencil) return;
    // The order matters, since the code below reads the key by index: 0 to 2 are the operations
    // and 3 the function of the clockwise face, 4 to 6 the reference and masks shared by both
    // faces, 7 the two-sided switch, 8 to 11 the counter-clockwise face.
    DWORD key[12] = {rs_[D3DRS_STENCILFAIL], rs_[D3DRS_STENCILZFAIL], rs_[D3DRS_STENCILPASS], rs_[D3DRS_STENCILFUNC],
                     rs_[D3DRS_STENCILREF], rs_[D3DRS_STENCILMASK], rs_[D3DRS_STENCILWRITEMASK],
                     rs_[D3DRS_TWOSIDEDSTENCILMODE], rs_[D3DRS_CCW_STENCILFAIL], rs_[D3DRS_CCW_STENCILZFAIL],
                     rs_[D3DRS_CCW_STENCILPASS], rs_[D3DRS_CCW_STENCILFUNC]};
    if (stencil_valid_ && std::memcmp(key, stencil_key_, sizeof key) == 0) return;
    std::memcpy(stencil_key_, key, sizeof key);
    stencil_valid_ = true;
    GLint ref = GLint(key[4] & 0xFF);
    GLuint mask = key[5] & 0xFF, wmask = key[6] & 0xFF;
    glStencilFuncSeparate(GL_FRONT, CompareFunc(key[3]), ref, mask);
    glStencilOpSeparate(GL_FRONT, StencilOp(key[0]), StencilOp(key[1]), StencilOp(key[2]));
    // GL's front is D3D's clockwise face, so the CCW states go to GL_BACK. Without two-sided mode
    // both faces get the same values, or counter-clockwise triangles would keep those of an
    // earlier two-sided draw.
    if (key[7]) {
        glStencilFuncSeparate(GL_BACK, CompareFunc(key[11]), ref, mask);
        glStencilOpSeparate(GL_BACK, StencilOp(key[8]), StencilOp(key[9]), StencilOp(key[10]));
    } else {
        glStencilFuncSeparate(GL_BACK, CompareFunc(key[3]), ref, mask);
        glStencilOpSeparate(GL_BACK, StencilOp(key[0]), StencilOp(key[1]), StencilOp(key[2]));
    }
    glStencilMask(wmask);
}

void GLDevice::ApplyRaster() {
    DWORD cull = rs_[D3DRS_CULLMODE];
    bool on = cull == D3DCULL_CW || cull == D3DCULL_CCW;
    if (int(on) != gl_.cull) {
        on ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        gl_.cull = on;
    }
    if (on) {
        // GL's front face is D3D's clockwise face (see Init).
        GLenum face = cull == D3DCULL_CCW ? GL_BACK : GL_FRONT;
        if (face != gl_.cull_face) {
            glCullFace(face);
            gl_.cull_face = face;
        }
    }
    GLenum fill = rs_[D3DRS_FILLMODE] == D3DFILL_POINT ? GL_POINT
                  : rs_[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
    if (fill != gl_.fill) {
        glPolygonMode(GL_FRONT_AND_BACK, fill);
        gl_.fill = fill;
    }
    // Bits 0 to 3 are red, green, blue and alpha: 0x7 writes the colour and keeps the target's
    // alpha.
    DWORD mask = rs_[D3DRS_COLORWRITEENABLE] & 0xF;
    if (mask != gl_.color_mask) {
        glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                    mask & 8 ? GL_TRUE : GL_FALSE);
        gl_.color_mask = mask;
    }
    float bias = rsf(D3DRS_DEPTHBIAS), slope = rsf(D3DRS_SLOPESCALEDEPTHBIAS);
    bool bias_on = bias != 0.0f || slope != 0.0f;
    if (int(bias_on) != gl_.bias) {
        bias_on ? glEnable(GL_POLYGON_OFFSET_FILL) : glDisable(GL_POLYGON_OFFSET_FILL);
        gl_.bias = bias_on;
    }
    if (bias_on) {
        // D3D gives the bias as a depth between 0 and 1, GL in steps of the depth buffer, hence
        // the scale by 2^16 - 1 or, for other formats and without a surface, 2^24 - 1. A bias of
        // -0.0001 is about -6.6 units on D16 and -1678 otherwise. The slope factor is passed
        // unscaled.
        float bits = depth_stencil_ && (depth_stencil_->desc().Format == D3DFMT_D16 ||
                                        depth_stencil_->desc().Format == D3DFMT_D16_LOCKABLE)
                         ? 65535.0f : 16777215.0f;
        float units = bias * bits;
        if (units != gl_.bias_units || slope != gl_.bias_factor) {
            glPolygonOffset(slope, units);
            gl_.bias_units = units;
            gl_.bias_factor = slope;
        }
    }
}

void GLDevice::ApplyViewport(bool pretransformed) {
    int mode = pretransformed ? 1 : 0;
    // The mode is part of the check because the same viewport gives different GL values for
    // pretransformed vertices. The raster flag counts too, but is not cleared at the end as the
    // other two are.
    if (mode == vp_mode_ && !(dirty & (kDirtyViewport | kDirtyScissor | kDirtyRaster))) return;
    vp_mode_ = mode;
    const D3DSURFACE_DESC& d = render_targets_[0]->desc();
    GLint vp[4];
    float dr[2];
    if (pretransformed) {
        // Pretransformed positions are already in pixels of the target, so the GL viewport covers
        // all of it with the full depth range; viewport_ then only limits the scissor rectangle.
        vp[0] = 0; vp[1] = 0; vp[2] = GLint(d.Width); vp[3] = GLint(d.Height);
        dr[0] = 0.0f; dr[1] = 1.0f;
    } else {
        vp[0] = GLint(viewport_.X); vp[1] = GLint(viewport_.Y); vp[2] = GLint(viewport_.Width); vp[3] = GLint(viewport_.Height);
        dr[0] = viewport_.MinZ; dr[1] = viewport_.MaxZ;
    }
    if (std::memcmp(vp, gl_.vp, sizeof vp) != 0) {
        glViewport(vp[0], vp[1], vp[2], vp[3]);
        std::memcpy(gl_.vp, vp, sizeof vp);
    }
    if (dr[0] != gl_.dr[0] || dr[1] != gl_.dr[1]) {
        glDepthRangef(dr[0], dr[1]);
        gl_.dr[0] = dr[0];
        gl_.dr[1] = dr[1];
    }
    // Pre-transformed vertices are clipped by the viewport like a scissor.
    LONG x0 = 0, y0 = 0, x1 = LONG(d.Width), y1 = LONG(d.Height);
    if (pretransformed) {
        x0 = LONG(viewport_.X); y0 = LONG(viewport_.Y);
        x1 = x0 + LONG(viewport_.Width); y1 = y0 + LONG(viewport_.Height);
    }
    // The rectangles are intersected. On a 640x480 target, a pretransformed draw with a 200x100
    // viewport at (100, 50) starts from x 100 to 300 and y 50 to 150; a scissor from (150, 0) to
    // (400, 120) cuts that to x 150 to 300 and y 50 to 120, sent as 150, 50, 150, 70.
    if (rs_[D3DRS_SCISSORTESTENABLE]) {
        x0 = std::max(x0, scissor_.left); y0 = std::max(y0, scissor_.top);
        x1 = std::min(x1, scissor_.right); y1 = std::min(y1, scissor_.bottom);
    }
    // Rectangles that do not meet become an empty one, which draws nothing; glScissor rejects a
    // negative size and would leave the old rectangle in force.
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    bool on = !(x0 == 0 && y0 == 0 && x1 == LONG(d.Width) && y1 == LONG(d.Height));
    if (int(on) != gl_.scissor) {
        on ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        gl_.scissor = on;
    }
    GLint sc[4] = {x0, y0, x1 - x0, y1 - y0};
    if (on && std::memcmp(sc, gl_.sc, sizeof sc) != 0) {
        glScissor(sc[0], sc[1], sc[2], sc[3]);
        std::memcpy(gl_.sc, sc, sizeof sc);
    }
    dirty &= ~(kDirtyViewport | kDirtyScissor);
}

namespace {

// The sampling of the one-to-one sampler: point filters, clamped, no mip levels.
void SampleOneToOne(DWORD (&s)[kD3DSamplerStateCount]) {
    s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_CLAMP;
    s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
}

}  // namespace

// The stage's own states already ask for this sampling if forcing it changes nothing. Anisotropy
// and border are copied as they are, so they cannot make the answer false.
bool GLDevice::Stage0SamplerIsOneToOne() const {
    DWORD one_to_one[kD3DSamplerStateCount];
    std::memcpy(one_to_one, ss_[0], sizeof one_to_one);
    SampleOneToOne(one_to_one);
    return std::memcmp(one_to_one, ss_[0], sizeof one_to_one) == 0;
}

GLuint GLDevice::SamplerFor(DWORD stage) {
    // A copy, so that the changes below reach the key and the sampler but not the device's states.
    DWORD s[kD3DSamplerStateCount];
    std::memcpy(s, ss_[stage], sizeof s);
    if (stage == 0 && texels_one_to_one_) {
        SampleOneToOne(s);
        // Anisotropy and border do nothing here: one value, so that every
        // such draw shares one sampler.
        s[D3DSAMP_MAXANISOTROPY] = 1;
        s[D3DSAMP_BORDERCOLOR] = 0;
    }
    // No picture this device makes is addressed along w (flat ones and cube
    // faces are addressed by u and v): one value in the GL sampler, so that
    // draws that differ only there get the same code from the driver.
    s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    return SamplerFor(s);
}

GLuint GLDevice::SamplerFor(const DWORD* s) {
    // Clamped before the key is made, so 0 and 1 share a sampler, as do 16 and larger values; 16
    // still fits the five bits from bit 17.
    DWORD aniso = std::clamp<DWORD>(s[D3DSAMP_MAXANISOTROPY], 1, 16);
    // Each state applied further down needs its bits here, or two different samplers would share
    // one object. Wrap on all axes (1), linear filters and mips (2), anisotropy 1 and border 0
    // give 1 + 8 + 64 + 1024 + 8192 + 65536 + 131072 = 205897; the border colour fills the upper
    // 32 bits.
    uint64_t key = uint64_t(s[D3DSAMP_ADDRESSU] & 7) | (uint64_t(s[D3DSAMP_ADDRESSV] & 7) << 3) |
                   (uint64_t(s[D3DSAMP_ADDRESSW] & 7) << 6) | (uint64_t(s[D3DSAMP_MAGFILTER] & 7) << 9) |
                   (uint64_t(s[D3DSAMP_MINFILTER] & 7) << 12) | (uint64_t(s[D3DSAMP_MIPFILTER] & 3) << 15) |
                   (uint64_t(aniso) << 17) | (uint64_t(s[D3DSAMP_BORDERCOLOR]) << 32);
    auto it = samplers_.find(key);
    if (it != samplers_.end()) return it->second;
    GLuint sm = 0;
    glCreateSamplers(1, &sm);
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, GLint(Address(s[D3DSAMP_ADDRESSU])));
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, GLint(Address(s[D3DSAMP_ADDRESSV])));
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_R, GLint(Address(s[D3DSAMP_ADDRESSW])));
    DWORD mag = s[D3DSAMP_MAGFILTER], min = s[D3DSAMP_MINFILTER], mip = s[D3DSAMP_MIPFILTER];
    bool min_lin = min == D3DTEXF_LINEAR || min == D3DTEXF_ANISOTROPIC;
    // D3D has separate filters within a level and between levels, GL one value for both: the first
    // word of the GL name is the filter within a level, the last the one between. Linear with
    // point mips gives GL_LINEAR_MIPMAP_NEAREST.
    GLenum glmin = mip == D3DTEXF_NONE ? (min_lin ? GL_LINEAR : GL_NEAREST)
                   : mip == D3DTEXF_POINT ? (min_lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                          : (min_lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, GLint(glmin));
    glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER,
                        mag == D3DTEXF_LINEAR || mag == D3DTEXF_ANISOTROPIC ? GL_LINEAR : GL_NEAREST);
    if ((min == D3DTEXF_ANISOTROPIC || mag == D3DTEXF_ANISOTROPIC) && aniso > 1)
        glSamplerParameterf(sm, GL_TEXTURE_MAX_ANISOTROPY, float(aniso));
    float border[4];
    Color4(s[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, border);
    samplers_[key] = sm;
    return sm;
}

void GLDevice::ApplyTextures() {
    // All eight stages are marked, and a stage without a texture keeps its mark until one is bound
    // there.
    if (dirty & kDirtySamplers) samplers_to_check_ = 0xFF;
    for (DWORD i = 0; i < 8; ++i) {
        TextureBase* t = textures_[i];
        GLuint name = 0;
        // Called even when the binding is unchanged, because it also uploads levels whose CPU copy
        // has changed. A texture that cannot be made leaves the name 0, which unbinds the unit.
        if (t && EnsureTexture(t)) name = t->gpu.name;
        if (name != bound_tex_[i]) {
            glBindTextureUnit(i, name);
            bound_tex_[i] = name;
            bound_cube_ = uint8_t(name && t->cube() ? bound_cube_ | (1u << i) : bound_cube_ & ~(1u << i));
        }
        const uint8_t stage = uint8_t(1u << i);
        // Building the key and looking it up is skipped unless the stage is marked or its unit has
        // no sampler yet.
        if (name && (samplers_to_check_ & stage || !bound_sampler_[i])) {
            samplers_to_check_ &= uint8_t(~stage);
            GLuint sm = SamplerFor(i);
            if (sm != bound_sampler_[i]) {
                glBindSampler(i, sm);
                bound_sampler_[i] = sm;
            }
        }
    }
    dirty &= ~(kDirtyTextures | kDirtySamplers);
}

}  // namespace win::d3d9gl
