// Draws that copy: a pre-transformed rectangle whose texels land one to one
// on the target's pixels, drawn white and opaque, without tests, fog or a
// blend that changes anything, writes exactly the texels it covers. Such a
// draw covering a quarter of the target or more (a still full-screen
// picture, drawn every frame) is done as a framebuffer blit, which a software
// rasterizer does as a plain copy instead of shading every pixel.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/gl_translate.h"

namespace win::d3d9gl {

using namespace win::d3d9core;
using namespace gl_translate;

namespace {

// The texture's own colour and alpha come through the stage unchanged when
// the diffuse colour is opaque white.
bool StagePassesTexture(DWORD op, DWORD arg1, DWORD arg2) {
    // At the first stage the current colour is the diffuse one (the
    // default second argument).
    const auto diffuse = [](DWORD a) { return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT; };
    if (op == D3DTOP_SELECTARG1) return arg1 == D3DTA_TEXTURE;
    if (op == D3DTOP_SELECTARG2) return arg2 == D3DTA_TEXTURE;
    if (op == D3DTOP_MODULATE) return (arg1 == D3DTA_TEXTURE && diffuse(arg2)) || (diffuse(arg1) && arg2 == D3DTA_TEXTURE);
    return false;
}

// A whole number held exactly by a float, within [lo, hi].
[[gnu::always_inline]] inline bool CopyDrawWhole(float v, float lo, float hi, LONG* out) {
    if (!(v >= lo && v <= hi) || std::floor(v) != v) return false;
    *out = LONG(v);
    return true;
}

// An upright rectangle given by its corners (top left, top right, bottom
// left, bottom right: pre-transformed positions p and first texture
// coordinates uv) whose pixels each take the texel under their centre, one
// to one: its edges lie between pixels (pixel centres are on whole
// coordinates, edges half a unit off) within [x0, x1] x [y0, y1], its
// coordinates on texel edges within the texture of tw x th texels, and both
// sides have the same size. The pixels go to `to`, the texels to `from`.
// Both are built into their callers: the texel-for-pixel check walks every
// rectangle of every draw of text, frame after frame.
[[gnu::always_inline]] inline bool RectangleOneToOne(const float p[4][4], const float uv[4][2], float tw, float th,
                                                     float x0, float y0, float x1, float y1, RECT* to, RECT* from) {
    if (p[0][1] != p[1][1] || p[2][1] != p[3][1] || p[0][0] != p[2][0] || p[1][0] != p[3][0]) return false;
    if (uv[0][1] != uv[1][1] || uv[2][1] != uv[3][1] || uv[0][0] != uv[2][0] || uv[1][0] != uv[3][0]) return false;
    if (!(p[0][0] < p[1][0] && p[0][1] < p[2][1])) return false;
    RECT& d = *to;
    RECT& s = *from;
    if (!CopyDrawWhole(p[0][0] + 0.5f, x0, x1, &d.left) || !CopyDrawWhole(p[1][0] + 0.5f, x0, x1, &d.right) ||
        !CopyDrawWhole(p[0][1] + 0.5f, y0, y1, &d.top) || !CopyDrawWhole(p[2][1] + 0.5f, y0, y1, &d.bottom))
        return false;
    if (!CopyDrawWhole(uv[0][0] * tw, 0, tw, &s.left) || !CopyDrawWhole(uv[1][0] * tw, 0, tw, &s.right) ||
        !CopyDrawWhole(uv[0][1] * th, 0, th, &s.top) || !CopyDrawWhole(uv[2][1] * th, 0, th, &s.bottom))
        return false;
    return s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
}

}  // namespace

bool GLDevice::TextureOpaque(TextureBase* t) {
    const uint32_t gen = t->any_gen.load();
    if (t->gpu.opacity_gen == gen) return t->gpu.opaque;
    t->gpu.opacity_gen = gen;
    t->gpu.opaque = false;
    Level& l = t->level(0, 0);
    // Drawn on the GPU since its CPU copy was written, or never written (all
    // zeros): its alpha is not known to be opaque.
    if (t->format() != D3DFMT_A8R8G8B8 || l.gpu_newer || l.cpu_gen == kUnwrittenLevel) return false;
    const uint8_t* bytes = l.data();
    if (!bytes || l.size() < size_t(l.layout.pitch) * l.height) return false;
    for (UINT y = 0; y < l.height; ++y) {
        const uint8_t* row = bytes + size_t(y) * l.layout.pitch;
        for (UINT x = 0; x < l.width; ++x)
            if (row[size_t(x) * 4 + 3] != 0xFF) return false;
    }
    t->gpu.opaque = true;
    return true;
}

bool GLDevice::CopyDrawStates() const {
    if (effect_program_ || pixel_shader_) return false;
    if (rs_[D3DRS_ALPHATESTENABLE] || rs_[D3DRS_FOGENABLE] || rs_[D3DRS_SPECULARENABLE] ||
        rs_[D3DRS_SRGBWRITEENABLE] || rs_[D3DRS_COLORWRITEENABLE] != 0xF || rs_[D3DRS_FILLMODE] != D3DFILL_SOLID)
        return false;
    // The strip's triangles turn clockwise on the screen: culling those
    // would draw nothing.
    if (rs_[D3DRS_CULLMODE] == D3DCULL_CW) return false;
    for (int i = 1; i < 4; ++i)
        if (render_targets_[i]) return false;
    if (!StagePassesTexture(tss_[0][D3DTSS_COLOROP], tss_[0][D3DTSS_COLORARG1], tss_[0][D3DTSS_COLORARG2]) ||
        !StagePassesTexture(tss_[0][D3DTSS_ALPHAOP], tss_[0][D3DTSS_ALPHAARG1], tss_[0][D3DTSS_ALPHAARG2]) ||
        (tss_[0][D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP || tss_[0][D3DTSS_TEXCOORDINDEX] != 0 ||
        tss_[0][D3DTSS_TEXTURETRANSFORMFLAGS] != 0 || tss_[1][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        return false;
    // Point sampling of one level: each pixel takes the texel under its centre.
    if (ss_[0][D3DSAMP_MINFILTER] != D3DTEXF_POINT || ss_[0][D3DSAMP_MAGFILTER] != D3DTEXF_POINT ||
        ss_[0][D3DSAMP_SRGBTEXTURE])
        return false;
    // A draw that neither tests depth nor stencil leaves the depth buffer as
    // it is, whether or not it holds anything yet.
    const DepthWork depth = DrawDepthWork();
    return !depth.test && !depth.stencil;
}

bool GLDevice::PlanCopyDraw(const DrawCall& c, const VertexLayout& layout, const uint8_t* v, UINT stride,
                            CopyPlan* plan) const {
    if (!layout.pretransformed || c.type != D3DPT_TRIANGLESTRIP || c.vertex_count != 4 || !CopyDrawStates())
        return false;
    TextureBase* t = textures_[0];
    Surface* rt = render_targets_[0];
    if (!t || t->cube() || !rt || rt->desc().MultiSampleType != D3DMULTISAMPLE_NONE) return false;
    if (t->levels() != 1 && (ss_[0][D3DSAMP_MIPFILTER] != D3DTEXF_NONE || ss_[0][D3DSAMP_MAXMIPLEVEL] != 0))
        return false;
    // The same storage on both sides, so that the copy converts nothing.
    const D3DFORMAT tf = t->format(), rf = rt->desc().Format;
    if (tf != D3DFMT_A8R8G8B8 || (rf != D3DFMT_A8R8G8B8 && rf != D3DFMT_X8R8G8B8)) return false;
    if (t->surface(0, 0) == rt) return false;
    // Blending: none, or one that keeps an opaque source as it is.
    plan->needs_opaque = false;
    if (rs_[D3DRS_ALPHABLENDENABLE]) {
        if (rs_[D3DRS_BLENDOP] != D3DBLENDOP_ADD || rs_[D3DRS_SEPARATEALPHABLENDENABLE]) return false;
        const DWORD sb = rs_[D3DRS_SRCBLEND], db = rs_[D3DRS_DESTBLEND];
        if (sb == D3DBLEND_ONE && db == D3DBLEND_ZERO) {
        } else if ((sb == D3DBLEND_SRCALPHA || sb == D3DBLEND_ONE) && db == D3DBLEND_INVSRCALPHA) {
            plan->needs_opaque = true;
        } else {
            return false;
        }
    }
    // The vertices: position, diffuse colour and first texture coordinates.
    int pos = -1, colour = -1, tex = -1;
    for (const auto& a : layout.attribs) {
        const int loc = Location(a);
        if (a.stream != 0) return false;
        if (loc == int(kAttrPosition) && a.type == D3DDECLTYPE_FLOAT4) pos = a.offset;
        else if (loc == int(kAttrColor0) && a.type == D3DDECLTYPE_D3DCOLOR) colour = a.offset;
        else if (loc == int(kAttrTexCoord0) && a.type == D3DDECLTYPE_FLOAT2) tex = a.offset;
    }
    if (pos < 0 || tex < 0) return false;
    float p[4][4], uv[4][2];
    for (int i = 0; i < 4; ++i) {
        const uint8_t* at = v + size_t(i) * stride;
        std::memcpy(p[i], at + pos, sizeof p[i]);
        std::memcpy(uv[i], at + tex, sizeof uv[i]);
        if (colour >= 0) {
            uint32_t d = 0;
            std::memcpy(&d, at + colour, 4);
            if (d != 0xFFFFFFFFu) return false;
        }
        if (!(p[i][2] >= 0.0f && p[i][2] <= 1.0f) || !(p[i][3] > 0.0f) || p[i][3] != p[0][3]) return false;
    }
    // A strip of an upright rectangle, corners in the order top left, top
    // right, bottom left, bottom right, its coordinates following. The
    // viewport clips pre-transformed vertices.
    const D3DSURFACE_DESC& td = t->desc0();
    const D3DSURFACE_DESC& rd = rt->desc();
    const float vx1 = std::fmin(float(viewport_.X + viewport_.Width), float(rd.Width));
    const float vy1 = std::fmin(float(viewport_.Y + viewport_.Height), float(rd.Height));
    RECT& d = plan->to;
    if (!RectangleOneToOne(p, uv, float(td.Width), float(td.Height), float(viewport_.X), float(viewport_.Y), vx1, vy1,
                           &d, &plan->from))
        return false;
    if (rs_[D3DRS_SCISSORTESTENABLE] && (d.left < scissor_.left || d.top < scissor_.top ||
                                         d.right > scissor_.right || d.bottom > scissor_.bottom))
        return false;
    plan->whole = d.left == 0 && d.top == 0 && d.right == LONG(rd.Width) && d.bottom == LONG(rd.Height);
    return true;
}

bool GLDevice::CopyDraw(const DrawCall& c, const VertexLayout& layout, const uint8_t* v, UINT stride) {
    CopyPlan plan;
    if (!PlanCopyDraw(c, layout, v, stride, &plan)) return false;
    const RECT& d = plan.to;
    const RECT& s = plan.from;
    TextureBase* t = textures_[0];
    Surface* rt = render_targets_[0];
    const D3DSURFACE_DESC& rd = rt->desc();
    // The driver copies only once every draw before the copy is done, a wait
    // on its drawing threads: that pays where the copy spares the shading of
    // a large part of the target (a still background), not for small
    // pictures, which many of in a frame would each make the driver wait.
    if (int64_t(d.right - d.left) * (d.bottom - d.top) * 4 < int64_t(rd.Width) * rd.Height) return false;
    if (!MakeCurrent(window_)) return false;
    // Draws still waiting that sample the picture go before its new contents.
    if (batch_.vertices && PendingUpload(t)) FlushBatch();
    if (!EnsureTexture(t)) return false;
    if (plan.needs_opaque && !TextureOpaque(t)) return false;
    // The copy leaves nothing of what was under it: a held clear of the
    // whole target is not done at all.
    if (held_clear_ == rt && plan.whole) DropHeldColourClear();
    FlushBatch();
    GLuint from = ReadFramebufferFor(t->surface(0, 0)), to = FramebufferFor(rt, nullptr);
    if (!from || !to) return false;
    BindForBlit(from, to);
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, bound_fbo_);
    AfterOutOfPassWrite(rt);
    return true;
}

bool GLDevice::CoversTargetOpaquely(const DrawCall& c, const VertexLayout& layout) {
    const uint8_t* v = nullptr;
    UINT stride = 0;
    CopyPlan plan;
    if (!BatchSource(c, layout, &v, &stride) || !PlanCopyDraw(c, layout, v, stride, &plan) || !plan.whole)
        return false;
    return !plan.needs_opaque || TextureOpaque(textures_[0]);
}


bool GLDevice::SamplesTexelsOneToOne(const DrawCall& c, const VertexLayout& layout, const uint8_t* v,
                                     UINT stride) const {
    if (!layout.pretransformed || effect_program_ || pixel_shader_) return false;
    TextureBase* t = textures_[0];
    if (!t || t->cube() || t->levels() != 1) return false;
    if (tss_[0][D3DTSS_TEXCOORDINDEX] != 0 || tss_[0][D3DTSS_TEXTURETRANSFORMFLAGS] != 0) return false;
    // Rectangles: a strip of one, or a list of them, each two triangles with
    // the corners in the order top left, top right, bottom left; bottom
    // left, top right, bottom right.
    const bool strip = c.type == D3DPT_TRIANGLESTRIP && c.vertex_count == 4;
    const bool list = c.type == D3DPT_TRIANGLELIST && c.vertex_count > 0 && c.vertex_count % 6 == 0;
    if (!strip && !list) return false;
    int pos = -1, tex = -1;
    for (const auto& a : layout.attribs) {
        const int loc = Location(a);
        if (loc == int(kAttrPosition) && a.type == D3DDECLTYPE_FLOAT4 && a.stream == 0) pos = a.offset;
        else if (loc == int(kAttrTexCoord0) && a.type == D3DDECLTYPE_FLOAT2 && a.stream == 0) tex = a.offset;
    }
    if (pos < 0 || tex < 0) return false;
    const D3DSURFACE_DESC& td = t->desc0();
    const float tw = float(td.Width), th = float(td.Height);
    constexpr float kFar = 1.0e9f;
    const int corner_strip[4] = {0, 1, 2, 3}, corner_list[4] = {0, 1, 2, 5};
    const int* corner = strip ? corner_strip : corner_list;
    for (UINT first = 0; first < c.vertex_count; first += strip ? 4 : 6) {
        const uint8_t* q = v + size_t(first) * stride;
        if (list && (std::memcmp(q + 3 * size_t(stride), q + 2 * size_t(stride), stride) != 0 ||
                     std::memcmp(q + 4 * size_t(stride), q + size_t(stride), stride) != 0))
            return false;
        float p[4][4], uv[4][2];
        for (int i = 0; i < 4; ++i) {
            const uint8_t* at = q + size_t(corner[i]) * stride;
            std::memcpy(p[i], at + pos, sizeof p[i]);
            std::memcpy(uv[i], at + tex, sizeof uv[i]);
            // One w: the coordinates go across the rectangle in straight proportion.
            if (!(p[i][3] > 0.0f) || p[i][3] != p[0][3]) return false;
        }
        RECT to, from;
        if (!RectangleOneToOne(p, uv, tw, th, -kFar, -kFar, kFar, kFar, &to, &from)) return false;
    }
    return true;
}

}  // namespace win::d3d9gl
