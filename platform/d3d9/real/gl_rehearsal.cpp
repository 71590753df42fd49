#include "platform/d3d9/real/gl_rehearsal.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/d3d9/real/gl_shaders.h"

namespace win::d3d9gl {

namespace {

// The capabilities a draw's code may depend on, read and set as they are
// (the context is a compatibility one: the alpha test and point sprites
// are among them).
constexpr GLenum kEnables[] = {
    GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_POLYGON_OFFSET_FILL,
    GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT, GL_DEPTH_CLAMP, GL_MULTISAMPLE, GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SAMPLE_ALPHA_TO_ONE, GL_SAMPLE_COVERAGE, GL_SAMPLE_SHADING, GL_SAMPLE_MASK, GL_FRAMEBUFFER_SRGB,
    GL_COLOR_LOGIC_OP, GL_DITHER, GL_RASTERIZER_DISCARD, GL_PROGRAM_POINT_SIZE, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH,
    GL_ALPHA_TEST, GL_POINT_SPRITE, GL_CLIP_DISTANCE0, GL_CLIP_DISTANCE1, GL_CLIP_DISTANCE2, GL_CLIP_DISTANCE3,
    GL_CLIP_DISTANCE4, GL_CLIP_DISTANCE5, GL_CLIP_DISTANCE6, GL_CLIP_DISTANCE7,
};
// Capture and replay match capabilities by index alone, so a new entry needs a place in
// RehearsedDraw too, and the order must be the same on both sides.
static_assert(std::size(kEnables) == std::size(RehearsedDraw{}.enables));

// SetStates passes the first four to glBlendFuncSeparate and the last two to
// glBlendEquationSeparate, by position.
constexpr GLenum kBlend[6] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA,
                              GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};
// Row 0 is the front face and row 1 the back. In each, places 0 to 2 feed the stencil function, 3
// to 5 the operations and 6 the write mask in SetStates.
constexpr GLenum kStencil[2][7] = {
    {GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK, GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL,
     GL_STENCIL_PASS_DEPTH_PASS, GL_STENCIL_WRITEMASK},
    {GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK, GL_STENCIL_BACK_FAIL,
     GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_STENCIL_BACK_WRITEMASK},
};

// GL leaves the output alone when a query fails, so the result is then 0.
GLint Int(GLenum pname) {
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
}

// The format and sample count of what is attached at `attachment` (0: nothing).
void Attached(GLuint fbo, GLenum attachment, GLint* format, GLint* samples) {
    // With nothing attached the outputs are not written, so callers must pass them in as zero.
    GLint type = GL_NONE, name = 0;
    glGetNamedFramebufferAttachmentParameteriv(fbo, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_NONE) return;
    glGetNamedFramebufferAttachmentParameteriv(fbo, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    if (type == GL_RENDERBUFFER) {
        glGetNamedRenderbufferParameteriv(GLuint(name), GL_RENDERBUFFER_INTERNAL_FORMAT, format);
        glGetNamedRenderbufferParameteriv(GLuint(name), GL_RENDERBUFFER_SAMPLES, samples);
    } else if (type == GL_TEXTURE) {
        // A framebuffer may draw into any mip level, so the queries go to the attached level
        // rather than level 0.
        GLint level = 0;
        glGetNamedFramebufferAttachmentParameteriv(fbo, attachment, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
        glGetTextureLevelParameteriv(GLuint(name), level, GL_TEXTURE_INTERNAL_FORMAT, format);
        glGetTextureLevelParameteriv(GLuint(name), level, GL_TEXTURE_SAMPLES, samples);
    }
}

// Queries go by name, so the capture changes no texture binding. The sizes are those of level 0.
void CaptureTexture(GLuint name, GLenum target, GLuint sampler, RehearsedTexture* t) {
    t->target = GLint(target);
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_INTERNAL_FORMAT, &t->internal_format);
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &t->width);
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &t->height);
    GLint immutable = 0;
    glGetTextureParameteriv(name, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    // Immutable storage knows its level count. Otherwise levels are counted until one has no
    // width: a full chain from width 8 reads 4, 2, 1, 0 and gives 4. The count stops at 16, and a
    // texture without a level 0 gives 0.
    if (immutable) {
        glGetTextureParameteriv(name, GL_TEXTURE_IMMUTABLE_LEVELS, &t->levels);
    } else {
        t->levels = 0;
        for (GLint w = t->width; t->levels < 16 && w > 0;) {
            ++t->levels;
            glGetTextureLevelParameteriv(name, t->levels, GL_TEXTURE_WIDTH, &w);
        }
    }
    glGetTextureParameteriv(name, GL_TEXTURE_BASE_LEVEL, &t->base_level);
    glGetTextureParameteriv(name, GL_TEXTURE_MAX_LEVEL, &t->max_level);
    glGetTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, t->swizzle);
    t->sampler = sampler ? 1 : 0;
    // A bound sampler object overrides the texture's own sampling parameters, so the values are
    // read from whichever of the two the draw used.
    auto geti = [&](GLenum p, GLint* v) {
        if (sampler) glGetSamplerParameteriv(sampler, p, v);
        else glGetTextureParameteriv(name, p, v);
    };
    auto getf = [&](GLenum p, GLfloat* v) {
        if (sampler) glGetSamplerParameterfv(sampler, p, v);
        else glGetTextureParameterfv(name, p, v);
    };
    geti(GL_TEXTURE_MIN_FILTER, &t->min_filter);
    geti(GL_TEXTURE_MAG_FILTER, &t->mag_filter);
    geti(GL_TEXTURE_WRAP_S, &t->wrap[0]);
    geti(GL_TEXTURE_WRAP_T, &t->wrap[1]);
    geti(GL_TEXTURE_WRAP_R, &t->wrap[2]);
    geti(GL_TEXTURE_COMPARE_MODE, &t->compare_mode);
    geti(GL_TEXTURE_COMPARE_FUNC, &t->compare_func);
    getf(GL_TEXTURE_MIN_LOD, &t->min_lod);
    getf(GL_TEXTURE_MAX_LOD, &t->max_lod);
    getf(GL_TEXTURE_LOD_BIAS, &t->lod_bias);
    getf(GL_TEXTURE_MAX_ANISOTROPY, &t->anisotropy);
}

// A side as small as it can be with `levels` levels that is a power of two
// exactly when `side` is: the driver's code depends on that, not the size.
GLsizei SmallSide(GLint side, GLint levels) {
    // The smallest side that can have that many levels is 2 to the power levels - 1. For 4 levels
    // that is 8, so a side of 256 becomes 8 and a side of 640 becomes 9, which also has 4 levels.
    const GLint least = 1 << std::clamp(levels - 1, 0, 15);
    // Clearing the lowest set bit leaves zero only for a power of two: 16 & 15 is 0, but 12 & 11
    // is 8. A side of 0 counts as not a power of two.
    const bool power_of_two = side > 0 && (side & (side - 1)) == 0;
    if (power_of_two) return least;
    // For a single level, 1 + 1 would be 2, a power of two again, so the result is 3.
    return least + (least >= 2 ? 1 : 3 - least);
}

// Makes the texture with only what belongs to the texture itself; filtering and wrapping come from
// MakeSampler. The caller owns the name.
GLuint MakeTexture(const RehearsedTexture& t) {
    GLuint name = 0;
    glCreateTextures(GLenum(t.target), 1, &name);
    // Storage needs at least one level, while a capture may have counted 0.
    const GLint levels = std::max(1, t.levels);
    const GLsizei w = SmallSide(t.width, levels);
    // Cube faces must be square, so the width serves for both sides. Otherwise the sides are
    // reduced separately: 640 by 512 with 3 levels becomes 5 by 4.
    glTextureStorage2D(name, levels, GLenum(t.internal_format), w,
                       t.target == GL_TEXTURE_CUBE_MAP ? w : SmallSide(t.height, levels));
    glTextureParameteri(name, GL_TEXTURE_BASE_LEVEL, t.base_level);
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, t.max_level);
    glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, t.swizzle);
    return name;
}

// Replay uses a sampler object whether or not the captured draw had one, since the capture already
// holds the values that were in effect.
GLuint MakeSampler(const RehearsedTexture& t) {
    GLuint s = 0;
    glCreateSamplers(1, &s);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, t.min_filter);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, t.mag_filter);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, t.wrap[0]);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, t.wrap[1]);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, t.wrap[2]);
    glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, t.compare_mode);
    glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, t.compare_func);
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, t.min_lod);
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, t.max_lod);
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, t.lod_bias);
    // GL rejects an anisotropy below 1, and the field is still 0 if the capture's query failed.
    if (t.anisotropy >= 1.0f) glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, t.anisotropy);
    return s;
}

// A small target of the format and sample count (a texture when not
// multisampled, as the layer's pictures are).
void Attach(GLuint fbo, GLenum attachment, GLint format, GLint samples, std::vector<GLuint>* textures,
            std::vector<GLuint>* renderbuffers) {
    // Either way the new name goes into one of the caller's lists, which DrawRehearsed deletes at
    // the end. A count of 0 or 1 gives a plain texture.
    if (samples > 1) {
        GLuint rb = 0;
        glCreateRenderbuffers(1, &rb);
        glNamedRenderbufferStorageMultisample(rb, samples, GLenum(format), 4, 4);
        glNamedFramebufferRenderbuffer(fbo, attachment, GL_RENDERBUFFER, rb);
        renderbuffers->push_back(rb);
        return;
    }
    GLuint t = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &t);
    glTextureStorage2D(t, 1, GLenum(format), 4, 4);
    glNamedFramebufferTexture(fbo, attachment, t, 0);
    textures->push_back(t);
}

void SetStates(const RehearsedDraw& d) {
    // Each capability is set on or off explicitly, so nothing carries over from the draw before.
    for (size_t i = 0; i < std::size(kEnables); ++i) {
        if (d.enables[i]) glEnable(kEnables[i]);
        else glDisable(kEnables[i]);
    }
    glBlendFuncSeparate(GLenum(d.blend[0]), GLenum(d.blend[1]), GLenum(d.blend[2]), GLenum(d.blend[3]));
    glBlendEquationSeparate(GLenum(d.blend[4]), GLenum(d.blend[5]));
    glColorMask(GLboolean(d.colour_mask[0]), GLboolean(d.colour_mask[1]), GLboolean(d.colour_mask[2]),
                GLboolean(d.colour_mask[3]));
    glDepthFunc(GLenum(d.depth_func));
    glDepthMask(GLboolean(d.depth_mask));
    for (int side = 0; side < 2; ++side) {
        const GLint* s = d.stencil[side];
        const GLenum face = side ? GL_BACK : GL_FRONT;
        glStencilFuncSeparate(face, GLenum(s[0]), s[1], GLuint(s[2]));
        glStencilOpSeparate(face, GLenum(s[3]), GLenum(s[4]), GLenum(s[5]));
        glStencilMaskSeparate(face, GLuint(s[6]));
    }
    glCullFace(GLenum(d.cull_face));
    glFrontFace(GLenum(d.front_face));
    // Front and back may differ in a compatibility context; a core one accepts only both faces
    // together.
    glPolygonMode(GL_FRONT, GLenum(d.polygon_mode[0]));
    glPolygonMode(GL_BACK, GLenum(d.polygon_mode[1]));
    glProvokingVertex(GLenum(d.provoking_vertex));
    glLogicOp(GLenum(d.logic_op));
    glShadeModel(GLenum(d.shade_model));
    glClipControl(GLenum(d.clip_origin), GLenum(d.clip_depth));
}

}  // namespace

// Call this while the draw's state is still in place: the objects are passed by name, but
// blending, depth, stencil and the rest are read from the context.
bool CaptureRehearsedDraw(const ProgramKey& key, GLenum mode, GLuint vao, GLuint fbo, const GLuint textures[8],
                          const GLenum targets[8], const GLuint samplers[8], RehearsedDraw* out) {
    // Framebuffer 0 names its buffers differently and has no GL_COLOR_ATTACHMENT0 to query. In
    // that case *out is left untouched.
    if (!fbo) return false;
    RehearsedDraw& d = *out;
    // Zero is what replay reads as absent: an attribute that is off, a texture unit without a
    // target, an attachment without a format.
    std::memset(&d, 0, sizeof d);
    d.key = key;
    // Strips, loops and fans are reduced to their basic primitive, so replay can draw just one. A
    // triangle strip is kept as GL_TRIANGLES and drawn with 3 vertices.
    d.mode = GLint(mode == GL_POINTS ? GL_POINTS
                   : mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP ? GL_LINES
                                                                                        : GL_TRIANGLES);
    for (GLuint loc = 0; loc < GLuint(kAttrCount); ++loc) {
        RehearsedAttrib& a = d.attribs[loc];
        glGetVertexArrayIndexediv(vao, loc, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
        if (!a.enabled) continue;
        glGetVertexArrayIndexediv(vao, loc, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
        glGetVertexArrayIndexediv(vao, loc, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
        glGetVertexArrayIndexediv(vao, loc, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
        glGetVertexArrayIndexediv(vao, loc, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &a.integer);
        glGetVertexArrayIndexediv(vao, loc, GL_VERTEX_ATTRIB_RELATIVE_OFFSET, &a.offset);
        glGetVertexArrayIndexediv(vao, loc, GL_VERTEX_ATTRIB_BINDING, &a.binding);
        glGetVertexArrayIndexediv(vao, loc, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
    }
    for (int i = 0; i < 8; ++i)
        if (textures[i] && targets[i]) CaptureTexture(textures[i], targets[i], samplers[i], &d.textures[i]);
    Attached(fbo, GL_COLOR_ATTACHMENT0, &d.colour_format, &d.colour_samples);
    Attached(fbo, GL_DEPTH_ATTACHMENT, &d.depth_format, &d.depth_samples);
    GLint stencil_samples = 0;
    Attached(fbo, GL_STENCIL_ATTACHMENT, &d.stencil_format, &stencil_samples);
    for (size_t i = 0; i < std::size(kEnables); ++i) d.enables[i] = glIsEnabled(kEnables[i]) ? 1 : 0;
    for (int i = 0; i < 6; ++i) d.blend[i] = Int(kBlend[i]);
    // GLboolean is a single byte, so the masks are read into their own array and widened, not
    // written straight into the record's fields.
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int i = 0; i < 4; ++i) d.colour_mask[i] = mask[i] ? 1 : 0;
    d.depth_func = Int(GL_DEPTH_FUNC);
    GLboolean depth_mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
    d.depth_mask = depth_mask ? 1 : 0;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 7; ++i) d.stencil[side][i] = Int(kStencil[side][i]);
    d.cull_face = Int(GL_CULL_FACE_MODE);
    d.front_face = Int(GL_FRONT_FACE);
    // GL may write two values here, front and back, and Int has room for only one.
    glGetIntegerv(GL_POLYGON_MODE, d.polygon_mode);
    d.provoking_vertex = Int(GL_PROVOKING_VERTEX);
    d.logic_op = Int(GL_LOGIC_OP_MODE);
    d.shade_model = Int(GL_SHADE_MODEL);
    d.clip_origin = Int(GL_CLIP_ORIGIN);
    d.clip_depth = Int(GL_CLIP_DEPTH_MODE);
    return true;
}

// Returns how many records were drawn; those with an incomplete framebuffer or a failed program
// are passed over. Bindings are reset at the end, but the viewport and the states from SetStates
// stay as last set, so the caller must set its own again.
unsigned DrawRehearsed(const std::vector<RehearsedDraw>& draws) {
    std::vector<GLuint> textures, samplers, renderbuffers, framebuffers, arrays;
    // One program for each key, with the first draw it made.
    struct Made {
        ProgramKey key;
        GLuint program;
    };
    std::vector<Made> programs;
    // Vertices, uniform values: zeros. What the draw shows does not matter;
    // the driver makes the code for its states all the same.
    GLuint zeros = 0;
    glCreateBuffers(1, &zeros);
    // One buffer serves as both vertices and uniforms. With strides held to 1024 below, the third
    // vertex starts at byte 2048 plus the attribute's offset, well inside the 16384 bytes.
    constexpr GLsizeiptr kZeroBytes = 16 << 10;
    static_assert(sizeof(UniformBlock) <= size_t(kZeroBytes));
    glNamedBufferStorage(zeros, kZeroBytes, nullptr, 0);
    unsigned drawn = 0;
    for (const RehearsedDraw& d : draws) {
        GLuint fbo = 0;
        glCreateFramebuffers(1, &fbo);
        framebuffers.push_back(fbo);
        if (d.colour_format) {
            Attach(fbo, GL_COLOR_ATTACHMENT0, d.colour_format, d.colour_samples, &textures, &renderbuffers);
        } else {
            // A new framebuffer draws to colour attachment 0, which is empty here.
            glNamedFramebufferDrawBuffer(fbo, GL_NONE);
        }
        // Equal formats mean a combined one, such as GL_DEPTH24_STENCIL8, so a single image is
        // attached for both.
        if (d.depth_format && d.depth_format == d.stencil_format)
            Attach(fbo, GL_DEPTH_STENCIL_ATTACHMENT, d.depth_format, d.depth_samples, &textures, &renderbuffers);
        else if (d.depth_format)
            Attach(fbo, GL_DEPTH_ATTACHMENT, d.depth_format, d.depth_samples, &textures, &renderbuffers);
        else if (d.stencil_format)
            Attach(fbo, GL_STENCIL_ATTACHMENT, d.stencil_format, d.depth_samples, &textures, &renderbuffers);
        // Drawing to an incomplete framebuffer is an error. Its name and images are already in the
        // lists, so leaving here still gets them deleted.
        if (glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) continue;
        GLuint vao = 0;
        glCreateVertexArrays(1, &vao);
        arrays.push_back(vao);
        for (GLuint loc = 0; loc < GLuint(kAttrCount); ++loc) {
            const RehearsedAttrib& a = d.attribs[loc];
            if (!a.enabled) continue;
            // Integer attributes reach the shader unconverted; the other call turns the data into
            // floats. The two are set up differently in GL, so the captured kind must be kept.
            if (a.integer)
                glVertexArrayAttribIFormat(vao, loc, a.size, GLenum(a.type), GLuint(a.offset));
            else
                glVertexArrayAttribFormat(vao, loc, a.size, GLenum(a.type), GLboolean(a.normalized), GLuint(a.offset));
            glVertexArrayAttribBinding(vao, loc, GLuint(a.binding));
            glVertexArrayVertexBuffer(vao, GLuint(a.binding), zeros, 0, std::clamp<GLsizei>(a.stride, 0, 1024));
            glEnableVertexArrayAttrib(vao, loc);
        }
        for (GLuint unit = 0; unit < 8; ++unit) {
            const RehearsedTexture& t = d.textures[unit];
            // Empty units are cleared too, or a texture of the previous record would stay bound.
            if (!t.target) {
                glBindTextureUnit(unit, 0);
                glBindSampler(unit, 0);
                continue;
            }
            const GLuint name = MakeTexture(t);
            textures.push_back(name);
            glBindTextureUnit(unit, name);
            const GLuint sampler = MakeSampler(t);
            samplers.push_back(sampler);
            glBindSampler(unit, sampler);
        }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        // The same 4 by 4 size that Attach gives the targets.
        glViewport(0, 0, 4, 4);
        glBindVertexArray(vao);
        // Binding 1 is also where GLDevice::ApplyUniforms puts the pixel block.
        glBindBufferRange(GL_UNIFORM_BUFFER, 1, zeros, 0, sizeof(PixelUniforms));
        // The fewest vertices that make one whole primitive of the mode.
        const GLsizei vertices = d.mode == GL_POINTS ? 1 : d.mode == GL_LINES ? 2 : 3;
        // Records that differ only in state, such as blending, share a program, so shaders are
        // compiled once for each key that succeeds.
        auto made = std::find_if(programs.begin(), programs.end(),
                                 [&](const Made& m) { return std::memcmp(&m.key, &d.key, sizeof d.key) == 0; });
        if (made == programs.end()) {
            GLuint v = CompileShader(GL_VERTEX_SHADER, VertexShaderSource(d.key), "vertex", nullptr, false);
            GLuint f =
                v ? CompileShader(GL_FRAGMENT_SHADER, FragmentShaderSource(d.key), "fragment", nullptr, false) : 0;
            const GLuint program = v && f ? LinkProgram(v, f, nullptr) : 0;
            if (v) glDeleteShader(v);
            if (f) glDeleteShader(f);
            // The failure is not remembered; a later record with the same key compiles again.
            if (!program) continue;
            // The driver gives a program's first state the program's own
            // compiled form and makes the code of each later state from a
            // stored copy of that form, and its cache finds code by the form
            // it was made from. The device's programs have drawn other states
            // before the ones rehearsed (its draws look their code up as a
            // later state's), so a program here draws first with a state the
            // device never sets (flat shading of the compatibility profile).
            glUseProgram(program);
            SetStates(d);
            // Has to follow SetStates, which sets the shade model from the record and would undo
            // it. This first draw is not counted.
            glShadeModel(GL_FLAT);
            glDrawArrays(GLenum(d.mode), 0, vertices);
            // Inserting may move the list's storage, so the iterator it returns replaces the old
            // one for the use below.
            made = programs.insert(programs.end(), Made{d.key, program});
        }
        glUseProgram(made->program);
        // For a new program this also puts back the recorded shade model after the flat draw.
        SetStates(d);
        glDrawArrays(GLenum(d.mode), 0, vertices);
        ++drawn;
    }
    // Waits for the draws to complete, so their cost falls here and not on later work.
    glFinish();
    // GL only marks a program for deletion while it is in use, so it is unbound first.
    glUseProgram(0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    for (GLuint unit = 0; unit < 8; ++unit) {
        glBindTextureUnit(unit, 0);
        glBindSampler(unit, 0);
    }
    // With no records the lists are empty, and deleting zero names does nothing.
    for (const Made& m : programs) glDeleteProgram(m.program);
    glDeleteVertexArrays(GLsizei(arrays.size()), arrays.data());
    glDeleteFramebuffers(GLsizei(framebuffers.size()), framebuffers.data());
    glDeleteRenderbuffers(GLsizei(renderbuffers.size()), renderbuffers.data());
    glDeleteSamplers(GLsizei(samplers.size()), samplers.data());
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    glDeleteBuffers(1, &zeros);
    return drawn;
}

}  // namespace win::d3d9gl
