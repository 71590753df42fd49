// The fixed-function pipeline as generated GLSL: a key made from the device
// state selects one cached program; its values are uniforms of the program
// (the vertex stage's) and one uniform block (the pixel stage's).
#pragma once
#include <cstdint>
#include <string>

#include "platform/d3d9/core.h"

namespace win::d3d9gl {

// Attribute locations shared by every generated program.
enum AttribLocation : unsigned {
    kAttrPosition = 0,
    kAttrNormal = 1,
    kAttrColor0 = 2,
    kAttrColor1 = 3,
    kAttrTexCoord0 = 4,  // .. 11
    // Read only by effect programs (the generated ones ignore them).
    kAttrTangent = 12,
    kAttrBinormal = 13,
    kAttrCount = 14,
};

struct StageKey {
    uint8_t color_op, color_arg0, color_arg1, color_arg2;
    uint8_t alpha_op, alpha_arg0, alpha_arg1, alpha_arg2;
    uint8_t result_temp, coord_index, coord_count, transform_count;  // transform_count: TTFF count, 0 = off
    uint8_t texture_kind;  // 0 none, 1 2D, 2 cube
    uint8_t texture_unbounded;  // the texture's format holds values outside 0..1 (float, signed)
    uint8_t pad[2];
};

// Every byte is significant: the key is compared and hashed as memory.
struct ProgramKey {
    uint8_t pretransformed, has_normal, has_diffuse, has_specular;
    uint8_t lighting, color_vertex, specular_enable, normalize_normals;
    uint8_t diffuse_source, ambient_source, specular_source, emissive_source;
    uint8_t local_viewer, fog_enable, fog_table_mode, fog_vertex_mode;
    uint8_t range_fog, alpha_test_func, flat_shading, clip_planes;
    uint8_t light_types[8];  // enabled lights in index order: 1 point, 2 spot, 3 directional, 0 none
    uint8_t texcoord_sizes[8];  // components of each vertex texture coordinate set, 0 = absent
    StageKey stages[8];
    uint8_t position_size, grey_shader;
    uint8_t all_coords;  // write vTC0..vTC7 for every stage (under an effect's fragment part)
    uint8_t effect_part;  // 1 vertex, 2 fragment: the part an effect program brings (0 none)
    // The vertex colours may lie outside 0..1 (given as floats, unlit).
    uint8_t colours_unbounded;
    uint8_t pad[3];
};
static_assert(sizeof(ProgramKey) % 4 == 0);

uint64_t HashKey(const ProgramKey& k);

// Rewrites the stages of a fixed-function key into one form for programs
// that compute the same values, so they share one program (and the driver
// builds and compiles it once): a stage without a texture reads its
// texture as 1, so modulating by it selects the other argument; at the
// first stage the current colour is the diffuse one (taken as such when the
// vertex colours lie within 0..1, where neither is clamped); selecting the
// second argument is selecting it as the first; arguments an operation does
// not read are zero.
void CanonicalizeStages(ProgramKey& k);

// The generated programs' values (every one a vec4 or mat4). What only the
// vertex stage reads are plain uniforms, set in each program
// (kVertexUniformMember); what the pixel stage reads is a uniform block
// (std140, binding 1; the vertex stage may read it too), bound again only
// when it changes. On llvmpipe every change of a bound uniform buffer, of
// any stage, makes the rasteriser store a new copy of the pixel stage's whole
// state (some 33 KB) in its scene, so the values that change from draw to
// draw (transforms, material, lights) stay out of buffers.
struct VertexUniforms {
    float world[16], world_view[16], proj[16], tex[8][16];
    float target[4];    // render-target width, height, 0, 0
    float viewport[4];  // width, height, min z, max z
    float mat_diffuse[4], mat_ambient[4], mat_specular[4], mat_emissive[4], mat_power[4];
    float ambient[4];
    float light_diffuse[8][4], light_specular[8][4], light_ambient[8][4];
    float light_pos[8][4], light_dir[8][4], light_att[8][4], light_spot[8][4];
    float clip_plane[6][4];
};
struct PixelUniforms {
    float fog_color[4], fog_params[4];
    float tfactor[4], stage_const[8][4];
    float alpha_ref[4];    // reference, test function (0 off), fog on, fog mode
    float ps_const[8][4];  // pixel-shader constants c0..c7
};
struct UniformBlock {
    VertexUniforms vertex;
    PixelUniforms pixel;
};

// A vertex uniform: its name in the GLSL text, where its values lie in
// VertexUniforms (in floats), its elements and whether they are matrices
// (column after column, as the floats lie).
struct VertexUniformMember {
    const char* name;
    uint16_t offset;
    uint8_t count;
    bool matrix;
};
inline constexpr int kVertexUniformMembers = 20;
extern const VertexUniformMember kVertexUniformMember[kVertexUniformMembers];

std::string VertexShaderSource(const ProgramKey& key);
std::string FragmentShaderSource(const ProgramKey& key);

}  // namespace win::d3d9gl
