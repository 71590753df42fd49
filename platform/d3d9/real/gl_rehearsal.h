// Rehearsed draws (D3DBeginRehearsal): what the driver's code for a draw
// depends on, read from the device's context where the draw would have been
// issued, and the same states drawn once on another context. llvmpipe makes
// the code for a state at its first draw (tens of milliseconds) and keeps it
// in its shader cache on disk, keyed by the program and the states, not by
// the context: drawn first on another thread, the state costs the drawing
// thread a load from the cache instead of a compile.
#pragma once
#include "platform/d3d9/real/gl_calls.h"

#include <cstdint>
#include <vector>

#include "platform/d3d9/real/ff_program.h"

namespace win::d3d9gl {

// Every byte is significant (zeroed where unused): rehearsals of the same
// states are found equal as memory.
struct RehearsedTexture {
    GLint target;  // 0: no texture on the unit
    GLint internal_format;
    GLint width, height;  // level 0's; only whether each is a power of two is kept
    GLint levels, base_level, max_level;
    GLint swizzle[4];
    GLint sampler;  // 1: a sampler object gave the values below, 0: the texture's own
    GLint min_filter, mag_filter, wrap[3], compare_mode, compare_func;
    GLfloat min_lod, max_lod, lod_bias, anisotropy;
};

struct RehearsedAttrib {
    GLint enabled, size, type, normalized, integer, offset, binding, stride;
};

struct RehearsedDraw {
    ProgramKey key;  // the generated program drawn with
    GLint mode;      // points, lines or triangles
    RehearsedAttrib attribs[kAttrCount];
    RehearsedTexture textures[8];
    GLint colour_format, colour_samples;  // the target's first colour picture
    GLint depth_format, stencil_format, depth_samples;  // 0: none
    // Fixed per-fragment and raster states (compatibility profile values included).
    GLint enables[32];
    GLint blend[6];  // source and destination factors (colour, alpha), equations (colour, alpha)
    GLint colour_mask[4];
    GLint depth_func, depth_mask;
    GLint stencil[2][7];  // front, back: function, reference, value mask, fail, depth fail, pass, write mask
    GLint cull_face, front_face, polygon_mode[2], provoking_vertex, logic_op, shade_model;
    GLint clip_origin, clip_depth;
};

// With the device's context current: the states a draw issued now would be
// drawn with (program `key`, vertex array `vao`, draw framebuffer `fbo`, the
// textures bound to units 0 to 7 with their targets, 2D or cube, and the
// samplers). False when the draw cannot be rehearsed (the window's own
// framebuffer).
bool CaptureRehearsedDraw(const ProgramKey& key, GLenum mode, GLuint vao, GLuint fbo, const GLuint textures[8],
                          const GLenum targets[8], const GLuint samplers[8], RehearsedDraw* out);

// With another context current: each draw made once with the same states
// into small pictures of the same formats, waiting until the driver has
// drawn them; every object made for them is deleted again. Returns how many
// were drawn.
unsigned DrawRehearsed(const std::vector<RehearsedDraw>& draws);

}  // namespace win::d3d9gl
