#include "platform/d3d9/real/gl_device.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/window_link.h"
#include "platform/d3d9/shader_tokens.h"
#include "platform/win32/debug.h"

namespace win::d3d9gl {

using namespace win::d3d9core;

bool GLFormatFor(D3DFORMAT f, GLFormat* o) {
    *o = GLFormat{};
    auto set = [&](GLenum i, GLenum fmt, GLenum type, bool renderable) {
        o->internal = i;
        o->format = fmt;
        o->type = type;
        o->renderable = renderable;
    };
    switch (f) {
        case D3DFMT_A8R8G8B8: set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true); break;
        case D3DFMT_X8R8G8B8: set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true); o->swizzle[3] = GL_ONE; break;
        case D3DFMT_A8B8G8R8: set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true); break;
        case D3DFMT_X8B8G8R8: set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true); o->swizzle[3] = GL_ONE; break;
        case D3DFMT_R5G6B5: set(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true); break;
        case D3DFMT_A1R5G5B5: set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true); break;
        case D3DFMT_X1R5G5B5: set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true); o->swizzle[3] = GL_ONE; break;
        case D3DFMT_A4R4G4B4: set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true); break;
        case D3DFMT_X4R4G4B4: set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false); o->swizzle[3] = GL_ONE; break;
        case D3DFMT_A2R10G10B10: set(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, true); break;
        case D3DFMT_A2B10G10R10: set(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, true); break;
        case D3DFMT_G16R16: set(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, true); o->swizzle[2] = GL_ONE; break;
        case D3DFMT_A16B16G16R16: set(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, true); break;
        case D3DFMT_A8:
            set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false);
            o->swizzle[0] = o->swizzle[1] = o->swizzle[2] = GL_ZERO;
            o->swizzle[3] = GL_RED;
            break;
        case D3DFMT_L8:
            set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false);
            o->swizzle[1] = o->swizzle[2] = GL_RED;
            o->swizzle[3] = GL_ONE;
            break;
        case D3DFMT_L16:
            set(GL_R16, GL_RED, GL_UNSIGNED_SHORT, false);
            o->swizzle[1] = o->swizzle[2] = GL_RED;
            o->swizzle[3] = GL_ONE;
            break;
        case D3DFMT_A8L8: case D3DFMT_A4L4:
            set(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false);
            o->swizzle[1] = o->swizzle[2] = GL_RED;
            o->swizzle[3] = GL_GREEN;
            o->expand_a4l4 = f == D3DFMT_A4L4;
            break;
        case D3DFMT_DXT1: set(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, false); o->compressed = true; break;
        case D3DFMT_DXT2: case D3DFMT_DXT3: set(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, false); o->compressed = true; break;
        case D3DFMT_DXT4: case D3DFMT_DXT5: set(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, false); o->compressed = true; break;
        case D3DFMT_R16F: set(GL_R16F, GL_RED, GL_HALF_FLOAT, true); o->swizzle[1] = o->swizzle[2] = o->swizzle[3] = GL_ONE; break;
        case D3DFMT_G16R16F: set(GL_RG16F, GL_RG, GL_HALF_FLOAT, true); o->swizzle[2] = o->swizzle[3] = GL_ONE; break;
        case D3DFMT_A16B16G16R16F: set(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true); break;
        case D3DFMT_R32F: set(GL_R32F, GL_RED, GL_FLOAT, true); o->swizzle[1] = o->swizzle[2] = o->swizzle[3] = GL_ONE; break;
        case D3DFMT_G32R32F: set(GL_RG32F, GL_RG, GL_FLOAT, true); o->swizzle[2] = o->swizzle[3] = GL_ONE; break;
        case D3DFMT_A32B32G32R32F: set(GL_RGBA32F, GL_RGBA, GL_FLOAT, true); break;
        default: return false;
    }
    return true;
}

GLenum GLDepthFormatFor(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: return GL_DEPTH_COMPONENT16;
        case D3DFMT_D24X8: return GL_DEPTH_COMPONENT24;
        case D3DFMT_D24S8: return GL_DEPTH24_STENCIL8;
        case D3DFMT_D32: return GL_DEPTH_COMPONENT32;
        case D3DFMT_D32F_LOCKABLE: return GL_DEPTH_COMPONENT32F;
        case D3DFMT_D24FS8: return GL_DEPTH32F_STENCIL8;
        default: return 0;  // D24X4S4 and D15S1 have no GL form
    }
}

namespace {

void Mul(const float* a, const float* b, float* r) {  // row-major 4x4, r = a * b
    float t[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    std::memcpy(r, t, sizeof t);
}

void Color4(D3DCOLOR c, float* o) {
    o[0] = float((c >> 16) & 0xFF) / 255.0f;
    o[1] = float((c >> 8) & 0xFF) / 255.0f;
    o[2] = float(c & 0xFF) / 255.0f;
    o[3] = float(c >> 24) / 255.0f;
}

void ColorValue(const D3DCOLORVALUE& c, float* o) {
    o[0] = c.r;
    o[1] = c.g;
    o[2] = c.b;
    o[3] = c.a;
}

GLenum BlendFactor(DWORD b) {
    switch (b) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}

void BlendPair(DWORD src, DWORD dst, GLenum* s, GLenum* d) {
    if (src == D3DBLEND_BOTHSRCALPHA) {
        *s = GL_SRC_ALPHA;
        *d = GL_ONE_MINUS_SRC_ALPHA;
    } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
        *s = GL_ONE_MINUS_SRC_ALPHA;
        *d = GL_SRC_ALPHA;
    } else {
        *s = BlendFactor(src);
        *d = BlendFactor(dst);
    }
}

GLenum BlendOp(DWORD op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN: return GL_MIN;
        case D3DBLENDOP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

GLenum CompareFunc(DWORD f) { return f >= 1 && f <= 8 ? GLenum(GL_NEVER + (f - 1)) : GL_ALWAYS; }

GLenum StencilOp(DWORD op) {
    switch (op) {
        case D3DSTENCILOP_ZERO: return GL_ZERO;
        case D3DSTENCILOP_REPLACE: return GL_REPLACE;
        case D3DSTENCILOP_INCRSAT: return GL_INCR;
        case D3DSTENCILOP_DECRSAT: return GL_DECR;
        case D3DSTENCILOP_INVERT: return GL_INVERT;
        case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

GLenum Address(DWORD a) {
    switch (a) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
        default: return GL_REPEAT;
    }
}

int Components(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return 1;
        case D3DDECLTYPE_FLOAT2: case D3DDECLTYPE_SHORT2: case D3DDECLTYPE_SHORT2N: case D3DDECLTYPE_USHORT2N:
        case D3DDECLTYPE_FLOAT16_2: return 2;
        case D3DDECLTYPE_FLOAT3: return 3;
        default: return 4;
    }
}

bool AttribFormat(BYTE type, GLint* size, GLenum* gltype, GLboolean* norm) {
    *norm = GL_FALSE;
    switch (type) {
        case D3DDECLTYPE_FLOAT1: case D3DDECLTYPE_FLOAT2: case D3DDECLTYPE_FLOAT3: case D3DDECLTYPE_FLOAT4:
            *size = type + 1; *gltype = GL_FLOAT; return true;
        case D3DDECLTYPE_D3DCOLOR: *size = GL_BGRA; *gltype = GL_UNSIGNED_BYTE; *norm = GL_TRUE; return true;
        case D3DDECLTYPE_UBYTE4: *size = 4; *gltype = GL_UNSIGNED_BYTE; return true;
        case D3DDECLTYPE_UBYTE4N: *size = 4; *gltype = GL_UNSIGNED_BYTE; *norm = GL_TRUE; return true;
        case D3DDECLTYPE_SHORT2: *size = 2; *gltype = GL_SHORT; return true;
        case D3DDECLTYPE_SHORT4: *size = 4; *gltype = GL_SHORT; return true;
        case D3DDECLTYPE_SHORT2N: *size = 2; *gltype = GL_SHORT; *norm = GL_TRUE; return true;
        case D3DDECLTYPE_SHORT4N: *size = 4; *gltype = GL_SHORT; *norm = GL_TRUE; return true;
        case D3DDECLTYPE_USHORT2N: *size = 2; *gltype = GL_UNSIGNED_SHORT; *norm = GL_TRUE; return true;
        case D3DDECLTYPE_USHORT4N: *size = 4; *gltype = GL_UNSIGNED_SHORT; *norm = GL_TRUE; return true;
        case D3DDECLTYPE_FLOAT16_2: *size = 2; *gltype = GL_HALF_FLOAT; return true;
        case D3DDECLTYPE_FLOAT16_4: *size = 4; *gltype = GL_HALF_FLOAT; return true;
        default: return false;
    }
}

int Location(const VertexAttrib& a) {
    switch (a.usage) {
        case D3DDECLUSAGE_POSITION: case D3DDECLUSAGE_POSITIONT: return a.usage_index == 0 ? int(kAttrPosition) : -1;
        case D3DDECLUSAGE_NORMAL: return a.usage_index == 0 ? int(kAttrNormal) : -1;
        case D3DDECLUSAGE_COLOR: return a.usage_index == 0 ? int(kAttrColor0) : a.usage_index == 1 ? int(kAttrColor1) : -1;
        case D3DDECLUSAGE_TEXCOORD: return a.usage_index < 8 ? int(kAttrTexCoord0) + a.usage_index : -1;
        default: return -1;
    }
}

}  // namespace

GLDevice::GLDevice(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                   const D3DPRESENT_PARAMETERS& params, const D3DCAPS9& caps, SDL_Window* window)
    : CoreDevice(d3d, adapter, type, focus, behavior, params, caps), window_(window),
      thread_(std::this_thread::get_id()) {}

HRESULT GLDevice::Init() {
    if (!MakeCurrent(nullptr)) return D3DERR_NOTAVAILABLE;
    glCreateVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    auto make = [](StreamBuffer& b, size_t cap) {
        glCreateBuffers(1, &b.name);
        glNamedBufferData(b.name, GLsizeiptr(cap), nullptr, GL_STREAM_DRAW);
        b.capacity = cap;
        b.offset = 0;
    };
    make(vbo_, 8u << 20);
    make(ibo_, 2u << 20);
    make(ubo_, 4u << 20);
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glDisable(GL_DITHER);
    // Row 0 at the top flips the winding GL sees: D3D's clockwise is GL's front.
    glFrontFace(GL_CW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return CreateImplicitSurfaces();
}

GLDevice::~GLDevice() {
    MakeCurrent(nullptr);
    ReleaseBindings();
    if (back_buffer_) back_buffer_->Release();
    if (auto_depth_) auto_depth_->Release();
    back_buffer_ = auto_depth_ = nullptr;
    ReleaseGarbage();
    for (auto& [h, list] : programs_)
        for (auto& p : list) glDeleteProgram(p.program);
    for (auto& [id, e] : effects_) DeleteEffect(e);
    for (auto& [k, s] : samplers_) glDeleteSamplers(1, &s);
    for (auto& [k, f] : fbos_) glDeleteFramebuffers(1, &f.fbo);
    glDeleteBuffers(1, &vbo_.name);
    glDeleteBuffers(1, &ibo_.name);
    glDeleteBuffers(1, &ubo_.name);
    glDeleteVertexArrays(1, &vao_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (sdl_cursor_) SDL_FreeCursor(static_cast<SDL_Cursor*>(sdl_cursor_));
}

bool GLDevice::OnDeviceThread() const { return std::this_thread::get_id() == thread_; }

void GLDevice::ReleaseGarbage() {
    std::vector<uint32_t> tex, buf, fbo, rb;
    DrainDeadObjects(&tex, &buf, &fbo, &rb);
    if (tex.empty() && buf.empty() && rb.empty()) return;
    for (auto it = fbos_.begin(); it != fbos_.end();) {
        bool dead = std::find(tex.begin(), tex.end(), it->second.color) != tex.end() ||
                    (it->second.depth && std::find(rb.begin(), rb.end(), it->second.depth) != rb.end());
        if (dead) {
            if (bound_fbo_ == it->second.fbo) {
                bound_fbo_ = 0;
                dirty |= kDirtyTargets;
            }
            glDeleteFramebuffers(1, &it->second.fbo);
            it = fbos_.erase(it);
        } else {
            ++it;
        }
    }
    for (GLuint t : tex)
        for (GLuint& b : bound_tex_)
            if (b == t) b = 0;
    if (!tex.empty()) glDeleteTextures(GLsizei(tex.size()), tex.data());
    if (!buf.empty()) glDeleteBuffers(GLsizei(buf.size()), buf.data());
    if (!rb.empty()) glDeleteRenderbuffers(GLsizei(rb.size()), rb.data());
    attrib_layout_id_ = 0;
}

bool GLDevice::AcceptsPixelShader(const std::vector<DWORD>& tokens) {
    return tokens.size() == kGreyScalePixelShaderTokenCount &&
           std::equal(tokens.begin(), tokens.end(), std::begin(kGreyScalePixelShaderTokens));
}

bool GLDevice::SupportsFormat(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE) {
    if (usage & D3DUSAGE_DEPTHSTENCIL) return GLDepthFormatFor(format) != 0;
    GLFormat f;
    if (!GLFormatFor(format, &f)) return false;
    if (usage & D3DUSAGE_RENDERTARGET) return f.renderable;
    return true;
}

UINT GLDevice::DoAvailableTextureMem() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    uint64_t quarter = pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) / 4 : (256ull << 20);
    return UINT(std::min<uint64_t>(quarter, 0xFFF00000ull));
}

// ---- resources on the GPU

namespace {

void UploadLevel(GLuint name, bool cube, UINT face, UINT lvl, const GLFormat& f, Level& l) {
    if (f.compressed) {
        GLsizei bytes = GLsizei(l.layout.pitch * l.layout.rows);
        if (cube)
            glCompressedTextureSubImage3D(name, GLint(lvl), 0, 0, GLint(face), GLsizei(l.width), GLsizei(l.height), 1,
                                          f.internal, bytes, l.bytes.data());
        else
            glCompressedTextureSubImage2D(name, GLint(lvl), 0, 0, GLsizei(l.width), GLsizei(l.height), f.internal, bytes,
                                          l.bytes.data());
    } else {
        const void* data = l.bytes.data();
        std::vector<uint8_t> expanded;
        if (f.expand_a4l4) {
            expanded.resize(size_t(l.width) * l.height * 2);
            for (UINT y = 0; y < l.height; ++y)
                for (UINT x = 0; x < l.width; ++x) {
                    uint8_t v = l.bytes[size_t(y) * l.layout.pitch + x];
                    expanded[(size_t(y) * l.width + x) * 2] = uint8_t((v & 0xF) * 17);
                    expanded[(size_t(y) * l.width + x) * 2 + 1] = uint8_t((v >> 4) * 17);
                }
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            data = expanded.data();
        }
        if (cube)
            glTextureSubImage3D(name, GLint(lvl), 0, 0, GLint(face), GLsizei(l.width), GLsizei(l.height), 1, f.format,
                                f.type, data);
        else
            glTextureSubImage2D(name, GLint(lvl), 0, 0, GLsizei(l.width), GLsizei(l.height), f.format, f.type, data);
        if (f.expand_a4l4) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    l.uploaded_gen = l.cpu_gen;
}

GLuint MakeTexture(bool cube, UINT levels, const GLFormat& f, UINT w, UINT h) {
    GLuint name = 0;
    glCreateTextures(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 1, &name);
    glTextureStorage2D(name, GLsizei(levels), f.internal, GLsizei(w), GLsizei(h));
    glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    glTextureParameteri(name, GL_TEXTURE_BASE_LEVEL, 0);
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, GLint(levels) - 1);
    return name;
}

}  // namespace

bool GLDevice::EnsureTexture(TextureBase* t) {
    GLFormat f;
    if (!GLFormatFor(t->format(), &f)) return false;
    if (!t->gpu.name) {
        t->gpu.name = MakeTexture(t->cube(), t->levels(), f, t->desc0().Width, t->desc0().Height);
        t->gpu.aux2 = 0;
    }
    uint32_t gen = t->any_gen.load();
    if (t->gpu.aux2 == gen) return true;
    for (UINT face = 0; face < t->faces(); ++face)
        for (UINT i = 0; i < t->levels(); ++i) {
            Level& l = t->level(face, i);
            if (l.uploaded_gen != l.cpu_gen && !l.gpu_newer) UploadLevel(t->gpu.name, t->cube(), face, i, f, l);
        }
    t->gpu.aux2 = gen;
    return true;
}

bool GLDevice::EnsureSurfaceTexture(Surface* s) {
    if (s->container()) return EnsureTexture(s->container());
    GLFormat f;
    if (!GLFormatFor(s->desc().Format, &f)) return false;
    Level& l = s->level();
    if (!s->gpu.name) {
        s->gpu.name = MakeTexture(false, 1, f, l.width, l.height);
        l.uploaded_gen = 0;
    }
    if (l.uploaded_gen != l.cpu_gen && !l.gpu_newer) UploadLevel(s->gpu.name, false, 0, 0, f, l);
    return true;
}

GLuint GLDevice::EnsureDepth(Surface* s) {
    if (!s->gpu.aux) {
        GLenum fmt = GLDepthFormatFor(s->desc().Format);
        if (!fmt) return 0;
        glCreateRenderbuffers(1, &s->gpu.aux);
        glNamedRenderbufferStorage(s->gpu.aux, fmt, GLsizei(s->desc().Width), GLsizei(s->desc().Height));
    }
    return s->gpu.aux;
}

GLuint GLDevice::FramebufferFor(Surface* color, Surface* depth) {
    if (!EnsureSurfaceTexture(color)) return 0;
    GLuint tex = color->container() ? color->container()->gpu.name : color->gpu.name;
    GLuint rb = depth ? EnsureDepth(depth) : 0;
    uint64_t key = (uint64_t(tex) << 32) ^ (uint64_t(rb) << 8) ^ (uint64_t(color->face()) << 4) ^ color->level_index();
    auto it = fbos_.find(key);
    if (it != fbos_.end()) return it->second.fbo;
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    if (color->container() && color->container()->cube())
        glNamedFramebufferTextureLayer(fbo, GL_COLOR_ATTACHMENT0, tex, GLint(color->level_index()), GLint(color->face()));
    else
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, tex, GLint(color->level_index()));
    if (rb) {
        GLenum attach = HasStencil(depth->desc().Format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glNamedFramebufferRenderbuffer(fbo, attach, GL_RENDERBUFFER, rb);
    }
    if (glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        log_printf("OpenGL: incomplete framebuffer for format %u", unsigned(color->desc().Format));
        glDeleteFramebuffers(1, &fbo);
        return 0;
    }
    fbos_[key] = FboEntry{fbo, tex, rb};
    return fbo;
}

bool GLDevice::BindTargets() {
    Surface* rt = render_targets_[0];
    if (!rt) return false;
    // Contents written on the CPU (fills, copies) reach the GPU first.
    EnsureSurfaceTexture(rt);
    if (!(dirty & kDirtyTargets) && bound_fbo_) return true;
    GLuint fbo = FramebufferFor(rt, depth_stencil_);
    if (!fbo) return false;
    if (fbo != bound_fbo_) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        bound_fbo_ = fbo;
    }
    dirty &= ~kDirtyTargets;
    dirty |= kDirtyViewport | kDirtyUniforms | kDirtyDepthStencil;
    vp_mode_ = -1;
    return true;
}

void GLDevice::MarkTargetDrawn() {
    Surface* rt = render_targets_[0];
    Level& l = rt->level();
    l.gpu_newer = true;
    l.uploaded_gen = l.cpu_gen;
}

HRESULT GLDevice::SyncToCpu(Level& level, Surface* s) {
    if (!OnDeviceThread()) return D3DERR_INVALIDCALL;
    if (!level.gpu_newer) return D3D_OK;
    GLFormat f;
    if (IsDepthFormat(s->desc().Format) || !GLFormatFor(s->desc().Format, &f) || f.compressed || f.expand_a4l4) {
        level.gpu_newer = false;
        return D3D_OK;
    }
    GLuint fbo = FramebufferFor(s, nullptr);
    if (!fbo) return D3DERR_INVALIDCALL;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, GLsizei(level.width), GLsizei(level.height), f.format, f.type, level.bytes.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, bound_fbo_);
    level.gpu_newer = false;
    level.uploaded_gen = level.cpu_gen;
    return D3D_OK;
}

// ---- states

void GLDevice::ApplyBlend() {
    bool on = rs_[D3DRS_ALPHABLENDENABLE] != 0;
    if (int(on) != gl_.blend) {
        on ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        gl_.blend = on;
    }
    if (!on) return;
    GLenum s, d, sa, da;
    BlendPair(rs_[D3DRS_SRCBLEND], rs_[D3DRS_DESTBLEND], &s, &d);
    GLenum op = BlendOp(rs_[D3DRS_BLENDOP]), opa = op;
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
    if (!stencil) return;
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
    if (mode == vp_mode_ && !(dirty & (kDirtyViewport | kDirtyScissor | kDirtyRaster))) return;
    vp_mode_ = mode;
    const D3DSURFACE_DESC& d = render_targets_[0]->desc();
    GLint vp[4];
    float dr[2];
    if (pretransformed) {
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
    if (rs_[D3DRS_SCISSORTESTENABLE]) {
        x0 = std::max(x0, scissor_.left); y0 = std::max(y0, scissor_.top);
        x1 = std::min(x1, scissor_.right); y1 = std::min(y1, scissor_.bottom);
    }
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

GLuint GLDevice::BuildProgram(const ProgramKey& key) {
    std::string vs = VertexShaderSource(key), fs = FragmentShaderSource(key);
    auto compile = [](GLenum type, const std::string& src) -> GLuint {
        GLuint sh = glCreateShader(type);
        const char* p = src.c_str();
        glShaderSource(sh, 1, &p, nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetShaderInfoLog(sh, sizeof log, nullptr, log);
            log_printf("OpenGL: fixed-function shader: %s", log);
            glDeleteShader(sh);
            return 0;
        }
        return sh;
    };
    GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        log_printf("OpenGL: fixed-function program: %s", log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

bool GLDevice::ApplyProgram(const VertexLayout& layout) {
    if (!(dirty & (kDirtyProgram | kDirtyVertexLayout)) && current_program_) return true;
    ProgramKey k;
    std::memset(&k, 0, sizeof k);
    k.pretransformed = layout.pretransformed;
    k.position_size = 3;
    for (const auto& a : layout.attribs) {
        int loc = Location(a);
        if (loc == int(kAttrPosition)) k.position_size = uint8_t(Components(a.type));
        else if (loc == int(kAttrNormal)) k.has_normal = 1;
        else if (loc == int(kAttrColor0)) k.has_diffuse = 1;
        else if (loc == int(kAttrColor1)) k.has_specular = 1;
        else if (loc >= int(kAttrTexCoord0)) k.texcoord_sizes[loc - kAttrTexCoord0] = uint8_t(Components(a.type));
    }
    k.lighting = rs_[D3DRS_LIGHTING] && !layout.pretransformed;
    k.specular_enable = rs_[D3DRS_SPECULARENABLE] != 0;
    if (k.lighting) {
        k.color_vertex = rs_[D3DRS_COLORVERTEX] != 0;
        k.normalize_normals = rs_[D3DRS_NORMALIZENORMALS] != 0;
        k.local_viewer = rs_[D3DRS_LOCALVIEWER] != 0;
        k.diffuse_source = uint8_t(rs_[D3DRS_DIFFUSEMATERIALSOURCE]);
        k.ambient_source = uint8_t(rs_[D3DRS_AMBIENTMATERIALSOURCE]);
        k.specular_source = uint8_t(rs_[D3DRS_SPECULARMATERIALSOURCE]);
        k.emissive_source = uint8_t(rs_[D3DRS_EMISSIVEMATERIALSOURCE]);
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
    k.alpha_test_func = rs_[D3DRS_ALPHATESTENABLE] ? uint8_t(std::min<DWORD>(rs_[D3DRS_ALPHAFUNC], 8)) : 0;
    k.flat_shading = rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    k.clip_planes = layout.pretransformed ? 0 : uint8_t(rs_[D3DRS_CLIPPLANEENABLE] & 0x3F);
    k.grey_shader = pixel_shader_ != nullptr;  // the only pixel shader this device accepts
    for (int i = 0; i < 8; ++i) {
        StageKey& s = k.stages[i];
        DWORD op = tss_[i][D3DTSS_COLOROP];
        if (op < D3DTOP_SELECTARG1 || op > D3DTOP_LERP) break;
        s.color_op = uint8_t(op);
        s.color_arg0 = uint8_t(tss_[i][D3DTSS_COLORARG0]);
        s.color_arg1 = uint8_t(tss_[i][D3DTSS_COLORARG1]);
        s.color_arg2 = uint8_t(tss_[i][D3DTSS_COLORARG2]);
        DWORD aop = tss_[i][D3DTSS_ALPHAOP];
        s.alpha_op = uint8_t(aop >= D3DTOP_DISABLE && aop <= D3DTOP_LERP ? aop : D3DTOP_DISABLE);
        s.alpha_arg0 = uint8_t(tss_[i][D3DTSS_ALPHAARG0]);
        s.alpha_arg1 = uint8_t(tss_[i][D3DTSS_ALPHAARG1]);
        s.alpha_arg2 = uint8_t(tss_[i][D3DTSS_ALPHAARG2]);
        s.result_temp = (tss_[i][D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
        s.coord_index = uint8_t(std::min<DWORD>(tss_[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF, 7));
        s.transform_count = uint8_t(tss_[i][D3DTSS_TEXTURETRANSFORMFLAGS] & 7);
        s.texture_kind = textures_[i] ? (textures_[i]->cube() ? 2 : 1) : 0;
    }
    if (effect_program_) return UseEffectProgram(k);
    current_effect_ = nullptr;
    uint64_t h = HashKey(k);
    auto& list = programs_[h];
    GLuint prog = 0;
    for (auto& p : list)
        if (std::memcmp(&p.key, &k, sizeof k) == 0) prog = p.program;
    if (!prog) {
        prog = BuildProgram(k);
        if (!prog) return false;
        list.push_back(Program{k, prog});
    }
    if (prog != current_program_) {
        glUseProgram(prog);
        current_program_ = prog;
    }
    dirty &= ~kDirtyProgram;
    return true;
}

void GLDevice::ApplyUniforms() {
    const uint32_t mask = kDirtyUniforms | kDirtyTransforms | kDirtyViewport | kDirtyTargets | kDirtyClipPlanes;
    if (uniforms_valid_ && !(dirty & mask)) return;
    UniformBlock& u = uniforms_;
    const float* world = &transforms_[D3DTS_WORLD]._11;
    const float* view = &transforms_[D3DTS_VIEW]._11;
    std::memcpy(u.world, world, 64);
    Mul(world, view, u.world_view);
    std::memcpy(u.proj, &transforms_[D3DTS_PROJECTION]._11, 64);
    for (int i = 0; i < 8; ++i) std::memcpy(u.tex[i], &transforms_[D3DTS_TEXTURE0 + i]._11, 64);
    const D3DSURFACE_DESC& d = render_targets_[0]->desc();
    u.target[0] = float(d.Width);
    u.target[1] = float(d.Height);
    u.viewport[0] = float(viewport_.Width);
    u.viewport[1] = float(viewport_.Height);
    u.viewport[2] = viewport_.MinZ;
    u.viewport[3] = viewport_.MaxZ;
    ColorValue(material_.Diffuse, u.mat_diffuse);
    ColorValue(material_.Ambient, u.mat_ambient);
    ColorValue(material_.Specular, u.mat_specular);
    ColorValue(material_.Emissive, u.mat_emissive);
    u.mat_power[0] = material_.Power;
    Color4(rs_[D3DRS_AMBIENT], u.ambient);
    int n = 0;
    for (auto& [i, slot] : lights_) {
        if (!slot.enabled || n >= 8) continue;
        const D3DLIGHT9& l = slot.light;
        ColorValue(l.Diffuse, u.light_diffuse[n]);
        ColorValue(l.Specular, u.light_specular[n]);
        ColorValue(l.Ambient, u.light_ambient[n]);
        const float p[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
        const float dir[4] = {l.Direction.x, l.Direction.y, l.Direction.z, 0.0f};
        for (int j = 0; j < 4; ++j) {
            u.light_pos[n][j] = p[0] * view[j] + p[1] * view[4 + j] + p[2] * view[8 + j] + p[3] * view[12 + j];
            u.light_dir[n][j] = dir[0] * view[j] + dir[1] * view[4 + j] + dir[2] * view[8 + j];
        }
        u.light_att[n][0] = l.Range;
        u.light_att[n][1] = l.Falloff;
        u.light_att[n][2] = l.Attenuation0;
        u.light_att[n][3] = l.Attenuation1;
        u.light_spot[n][0] = l.Attenuation2;
        u.light_spot[n][1] = std::cos(l.Theta * 0.5f);
        u.light_spot[n][2] = std::cos(l.Phi * 0.5f);
        ++n;
    }
    Color4(rs_[D3DRS_FOGCOLOR], u.fog_color);
    u.fog_params[0] = rsf(D3DRS_FOGSTART);
    u.fog_params[1] = rsf(D3DRS_FOGEND);
    u.fog_params[2] = rsf(D3DRS_FOGDENSITY);
    Color4(rs_[D3DRS_TEXTUREFACTOR], u.tfactor);
    for (int i = 0; i < 8; ++i) Color4(tss_[i][D3DTSS_CONSTANT], u.stage_const[i]);
    u.alpha_ref[0] = float(rs_[D3DRS_ALPHAREF] & 0xFF);
    for (int i = 0; i < 6; ++i) std::memcpy(u.clip_plane[i], clip_planes_[i], 16);
    for (int i = 0; i < 8; ++i) std::memcpy(u.ps_const[i], ps_constants_[i], 16);
    GLContext* c = AcquireContext();
    size_t off = StreamWrite(ubo_, GL_UNIFORM_BUFFER, &u, sizeof u, size_t(c ? c->ubo_alignment : 256));
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, ubo_.name, GLintptr(off), sizeof u);
    uniforms_valid_ = true;
    dirty &= ~(kDirtyUniforms | kDirtyTransforms | kDirtyClipPlanes);
    for (int i = 0; i < 6; ++i) {
        bool on = (rs_[D3DRS_CLIPPLANEENABLE] >> i) & 1;
        on ? glEnable(GLenum(GL_CLIP_DISTANCE0 + i)) : glDisable(GLenum(GL_CLIP_DISTANCE0 + i));
    }
}

GLuint GLDevice::SamplerFor(DWORD stage) {
    const DWORD* s = ss_[stage];
    DWORD aniso = std::clamp<DWORD>(s[D3DSAMP_MAXANISOTROPY], 1, 16);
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
    for (DWORD i = 0; i < 8; ++i) {
        TextureBase* t = textures_[i];
        GLuint name = 0;
        if (t && EnsureTexture(t)) name = t->gpu.name;
        if (name != bound_tex_[i]) {
            glBindTextureUnit(i, name);
            bound_tex_[i] = name;
        }
        if (name && (dirty & kDirtySamplers || !bound_sampler_[i])) {
            GLuint sm = SamplerFor(i);
            if (sm != bound_sampler_[i]) {
                glBindSampler(i, sm);
                bound_sampler_[i] = sm;
            }
        }
    }
    dirty &= ~(kDirtyTextures | kDirtySamplers);
}

size_t GLDevice::StreamWrite(StreamBuffer& b, GLenum, const void* data, size_t bytes, size_t align) {
    size_t off = (b.offset + align - 1) / align * align;
    if (off + bytes > b.capacity) {
        if (bytes > b.capacity) b.capacity = bytes * 2;
        glNamedBufferData(b.name, GLsizeiptr(b.capacity), nullptr, GL_STREAM_DRAW);
        off = 0;
    }
    void* p = glMapNamedBufferRange(b.name, GLintptr(off), GLsizeiptr(bytes),
                                    GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (p) {
        std::memcpy(p, data, bytes);
        glUnmapNamedBuffer(b.name);
    }
    b.offset = off + bytes;
    return off;
}

void GLDevice::SetupAttributes(const VertexLayout& layout, GLuint up_buffer, size_t up_offset, UINT up_stride) {
    uint32_t id = up_buffer ? layout_id() : (layout_id() ^ 0x40000000u);
    if (id != attrib_layout_id_) {
        uint32_t mask = 0;
        for (const auto& a : layout.attribs) {
            int loc = Location(a);
            GLint size;
            GLenum type;
            GLboolean norm;
            if (loc < 0 || !AttribFormat(a.type, &size, &type, &norm)) continue;
            glVertexArrayAttribFormat(vao_, GLuint(loc), size, type, norm, a.offset);
            glVertexArrayAttribBinding(vao_, GLuint(loc), up_buffer ? 0 : a.stream);
            mask |= 1u << loc;
        }
        for (GLuint loc = 0; loc < 12; ++loc) {
            bool on = (mask >> loc) & 1, was = (attrib_mask_ >> loc) & 1;
            if (on && !was) glEnableVertexArrayAttrib(vao_, loc);
            if (!on && was) glDisableVertexArrayAttrib(vao_, loc);
        }
        attrib_mask_ = mask;
        attrib_layout_id_ = id;
    }
    if (up_buffer) {
        glVertexArrayVertexBuffer(vao_, 0, up_buffer, GLintptr(up_offset), GLsizei(up_stride));
    }
}

HRESULT GLDevice::DoDraw(const DrawCall& c) {
    if (!MakeCurrent(window_)) return D3DERR_INVALIDCALL;
    ReleaseGarbage();
    const VertexLayout* layout = current_layout();
    if (!BindTargets()) return D3DERR_INVALIDCALL;
    if (dirty & kDirtyBlend) { ApplyBlend(); dirty &= ~kDirtyBlend; }
    if (dirty & kDirtyDepthStencil) { ApplyDepthStencil(); dirty &= ~kDirtyDepthStencil; }
    bool raster = dirty & kDirtyRaster;
    ApplyViewport(layout->pretransformed);
    if (raster) { ApplyRaster(); dirty &= ~kDirtyRaster; }
    if (!ApplyProgram(*layout)) return D3DERR_INVALIDCALL;
    ApplyUniforms();
    if (current_effect_) ApplyEffectUniforms();
    ApplyTextures();
    GLenum mode;
    switch (c.type) {
        case D3DPT_POINTLIST: mode = GL_POINTS; break;
        case D3DPT_LINELIST: mode = GL_LINES; break;
        case D3DPT_LINESTRIP: mode = GL_LINE_STRIP; break;
        case D3DPT_TRIANGLELIST: mode = GL_TRIANGLES; break;
        case D3DPT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; break;
        case D3DPT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN; break;
        default: return D3DERR_INVALIDCALL;
    }
    if (c.up_vertices) {
        size_t voff = StreamWrite(vbo_, GL_ARRAY_BUFFER, c.up_vertices, c.up_vertex_bytes, 16);
        SetupAttributes(*layout, vbo_.name, voff, c.up_stride);
        if (c.indexed) {
            UINT isize = c.index_format == D3DFMT_INDEX32 ? 4 : 2;
            size_t ioff = StreamWrite(ibo_, GL_ELEMENT_ARRAY_BUFFER, c.up_indices, size_t(c.vertex_count) * isize, 4);
            glVertexArrayElementBuffer(vao_, ibo_.name);
            glDrawElements(mode, GLsizei(c.vertex_count), isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(ioff));
        } else {
            glDrawArrays(mode, 0, GLsizei(c.vertex_count));
        }
    } else {
        SetupAttributes(*layout, 0, 0, 0);
        for (UINT s = 0; s < 8; ++s) {
            VertexBuffer* vb = streams_[s].buffer;
            if (!vb) continue;
            if (!vb->gpu.name) {
                glCreateBuffers(1, &vb->gpu.name);
                vb->uploaded_gen = 0;
            }
            if (vb->uploaded_gen != vb->cpu_gen) {
                glNamedBufferData(vb->gpu.name, GLsizeiptr(vb->bytes.size()), vb->bytes.data(), GL_DYNAMIC_DRAW);
                vb->uploaded_gen = vb->cpu_gen;
            }
            glVertexArrayVertexBuffer(vao_, s, vb->gpu.name, GLintptr(streams_[s].offset), GLsizei(streams_[s].stride));
        }
        if (c.indexed) {
            IndexBuffer* ib = indices_;
            if (!ib->gpu.name) {
                glCreateBuffers(1, &ib->gpu.name);
                ib->uploaded_gen = 0;
            }
            if (ib->uploaded_gen != ib->cpu_gen) {
                glNamedBufferData(ib->gpu.name, GLsizeiptr(ib->bytes.size()), ib->bytes.data(), GL_DYNAMIC_DRAW);
                ib->uploaded_gen = ib->cpu_gen;
            }
            glVertexArrayElementBuffer(vao_, ib->gpu.name);
            UINT isize = c.index_format == D3DFMT_INDEX32 ? 4 : 2;
            glDrawElementsBaseVertex(mode, GLsizei(c.vertex_count), isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(uintptr_t(c.start_index) * isize), c.base_vertex);
        } else {
            glDrawArrays(mode, GLint(c.start_vertex), GLsizei(c.vertex_count));
        }
    }
    MarkTargetDrawn();
    return D3D_OK;
}

HRESULT GLDevice::DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if (!MakeCurrent(window_)) return D3DERR_INVALIDCALL;
    ReleaseGarbage();
    if (!BindTargets()) return D3DERR_INVALIDCALL;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glEnable(GL_SCISSOR_TEST);
    float c[4];
    Color4(color, c);
    LONG vx0 = LONG(viewport_.X), vy0 = LONG(viewport_.Y);
    LONG vx1 = vx0 + LONG(viewport_.Width), vy1 = vy0 + LONG(viewport_.Height);
    D3DRECT whole{vx0, vy0, vx1, vy1};
    if (!count) {
        count = 1;
        rects = &whole;
    }
    for (DWORD i = 0; i < count; ++i) {
        LONG x0 = std::max(rects[i].x1, vx0), y0 = std::max(rects[i].y1, vy0);
        LONG x1 = std::min(rects[i].x2, vx1), y1 = std::min(rects[i].y2, vy1);
        if (x1 <= x0 || y1 <= y0) continue;
        glScissor(x0, y0, x1 - x0, y1 - y0);
        if (flags & D3DCLEAR_TARGET) glClearBufferfv(GL_COLOR, 0, c);
        bool depth = flags & D3DCLEAR_ZBUFFER, sten = (flags & D3DCLEAR_STENCIL) && HasStencil(depth_stencil_->desc().Format);
        if (depth && sten) glClearBufferfi(GL_DEPTH_STENCIL, 0, z, GLint(stencil & 0xFF));
        else if (depth) glClearBufferfv(GL_DEPTH, 0, &z);
        else if (sten) {
            GLint s = GLint(stencil & 0xFF);
            glClearBufferiv(GL_STENCIL, 0, &s);
        }
    }
    // Put back what the clear changed.
    gl_.color_mask = 0xFFFFFFFF;
    gl_.depth_write = -1;
    gl_.scissor = 1;
    std::fill(std::begin(gl_.sc), std::end(gl_.sc), -1);
    stencil_valid_ = false;
    gl_.stencil = -1;
    vp_mode_ = -1;
    dirty |= kDirtyRaster | kDirtyDepthStencil | kDirtyScissor;
    if (flags & D3DCLEAR_TARGET) MarkTargetDrawn();
    return D3D_OK;
}

HRESULT GLDevice::DoPresent(const RECT*, const RECT*, HWND override_window) {
    SDL_Window* target = override_window ? backend::ResolveSdlWindow(override_window) : window_;
    if (!MakeCurrent(target)) return D3DERR_INVALIDCALL;
    ReleaseGarbage();
    if (!target) {
        glFlush();
        return D3D_OK;
    }
    GLuint fbo = FramebufferFor(back_buffer_, nullptr);
    if (!fbo) return D3DERR_INVALIDCALL;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(target, &dw, &dh);
    GLint bw = GLint(back_buffer_->desc().Width), bh = GLint(back_buffer_->desc().Height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    gl_.scissor = 0;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.color_mask = 0xFFFFFFFF;
    // Fit the back buffer into the window, keeping its aspect; the window's
    // row 0 is at the bottom, so this is where the picture is flipped.
    GLint x0 = 0, y0 = 0, x1 = dw, y1 = dh;
    if (dw != bw || dh != bh) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        double s = std::min(double(dw) / bw, double(dh) / bh);
        GLint w = GLint(bw * s + 0.5), h = GLint(bh * s + 0.5);
        x0 = (dw - w) / 2;
        y0 = (dh - h) / 2;
        x1 = x0 + w;
        y1 = y0 + h;
    }
    glBlitFramebuffer(0, 0, bw, bh, x0, y1, x1, y0, GL_COLOR_BUFFER_BIT,
                      (dw == bw && dh == bh) ? GL_NEAREST : GL_LINEAR);
    int interval = params_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
    if (interval != swap_interval_) {
        SDL_GL_SetSwapInterval(interval);
        swap_interval_ = interval;
    }
    SDL_GL_SwapWindow(target);
    glBindFramebuffer(GL_FRAMEBUFFER, bound_fbo_);
    vp_mode_ = -1;
    dirty |= kDirtyRaster | kDirtyScissor;
    return D3D_OK;
}

HRESULT GLDevice::DoReset(const D3DPRESENT_PARAMETERS& p) {
    auto& q = const_cast<D3DPRESENT_PARAMETERS&>(p);
    if (q.Windowed && (!q.BackBufferWidth || !q.BackBufferHeight)) {
        int w = 0, h = 0;
        if (window_) SDL_GetWindowSize(window_, &w, &h);
        if (!q.BackBufferWidth) q.BackBufferWidth = UINT(w);
        if (!q.BackBufferHeight) q.BackBufferHeight = UINT(h);
    }
    if (q.BackBufferFormat == D3DFMT_UNKNOWN && q.Windowed) q.BackBufferFormat = D3DFMT_X8R8G8B8;
    GLFormat f;
    if (!q.BackBufferWidth || !q.BackBufferHeight || !GLFormatFor(q.BackBufferFormat, &f) || !f.renderable)
        return D3DERR_INVALIDCALL;
    if (q.EnableAutoDepthStencil && !GLDepthFormatFor(q.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
    if (q.BackBufferCount == 0) q.BackBufferCount = 1;
    MakeCurrent(window_);
    bound_fbo_ = 0;
    dirty = kDirtyAll;
    return D3D_OK;
}

HRESULT GLDevice::DoColorFill(Surface* s, const RECT& r, D3DCOLOR color) {
    GLFormat f;
    if (!GLFormatFor(s->desc().Format, &f) || !f.renderable || !MakeCurrent(window_)) return E_NOTIMPL;
    ReleaseGarbage();
    GLuint fbo = FramebufferFor(s, nullptr);
    if (!fbo) return E_NOTIMPL;
    // A scissored clear of the surface in its own framebuffer.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    float c[4];
    Color4(color, c);
    glClearBufferfv(GL_COLOR, 0, c);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bound_fbo_);
    gl_.color_mask = 0xFFFFFFFF;
    gl_.scissor = 1;
    std::fill(std::begin(gl_.sc), std::end(gl_.sc), -1);
    vp_mode_ = -1;
    dirty |= kDirtyRaster | kDirtyScissor;
    Level& l = s->level();
    l.gpu_newer = true;
    l.uploaded_gen = l.cpu_gen;
    return D3D_OK;
}

HRESULT GLDevice::DoStretchRect(Surface* src, const RECT& sr, Surface* dst, const RECT& dr,
                                D3DTEXTUREFILTERTYPE filter) {
    GLFormat fs, fd;
    if (!GLFormatFor(src->desc().Format, &fs) || !fs.renderable || !GLFormatFor(dst->desc().Format, &fd) ||
        !fd.renderable || !MakeCurrent(window_))
        return E_NOTIMPL;
    ReleaseGarbage();
    GLuint from = FramebufferFor(src, nullptr), to = FramebufferFor(dst, nullptr);
    if (!from || !to) return E_NOTIMPL;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glDisable(GL_SCISSOR_TEST);
    gl_.scissor = 0;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.color_mask = 0xFFFFFFFF;
    bool same = sr.right - sr.left == dr.right - dr.left && sr.bottom - sr.top == dr.bottom - dr.top;
    glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, GL_COLOR_BUFFER_BIT,
                      same || filter == D3DTEXF_POINT || filter == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, bound_fbo_);
    vp_mode_ = -1;
    dirty |= kDirtyRaster | kDirtyScissor;
    Level& l = dst->level();
    l.gpu_newer = true;
    l.uploaded_gen = l.cpu_gen;
    return D3D_OK;
}

void GLDevice::DoCursorChanged() {
    if (!cursor_.changed) return;
    cursor_.changed = false;
    if (cursor_.has_image && cursor_.visible) {
        SDL_Surface* s = SDL_CreateRGBSurfaceFrom(cursor_.argb.data(), int(cursor_.width), int(cursor_.height), 32,
                                                  int(cursor_.width * 4), 0x00FF0000, 0x0000FF00, 0x000000FF,
                                                  0xFF000000);
        if (s) {
            SDL_Cursor* c = SDL_CreateColorCursor(s, int(cursor_.hot_x), int(cursor_.hot_y));
            SDL_FreeSurface(s);
            if (c) {
                SDL_SetCursor(c);
                if (sdl_cursor_) SDL_FreeCursor(static_cast<SDL_Cursor*>(sdl_cursor_));
                sdl_cursor_ = c;
            }
        }
    }
    SDL_ShowCursor(cursor_.visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace win::d3d9gl
