// Plain drawing records of the scene framework, shared between drawers
// through shared pointers: camera, perspective, blend states (with their
// fixed presets), lights, materials and matrices; the functions that turn
// them into matrices and device states.
#pragma once
#include <memory>

#include "media/d3d/smart_ptr.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The two orbit functions the camera record places its eye with: the
// translation by (0, 0, distance) (the identity for distance 0), then the
// turn about x by pitch (when not 0), then about y by yaw (when not 0).
D3DXMATRIX orbit_matrix(float yaw, float pitch, float distance);
// Where the origin goes under orbit_matrix.
D3DXVECTOR3 orbit_offset(float yaw, float pitch, float distance);

struct _FLDPERS {
    float fov = 0, aspect = 0, znear = 0, zfar = 0;
};

namespace ronsel::graphic {

struct raw_camera_t {
    D3DXVECTOR3 target;
    float yaw = 0, pitch = 0, distance = 0;
    D3DXVECTOR3 up;
};

struct raw_blend_t {
    DWORD src = 0, dest = 0, op = 0;
    INT id = -1;
};

struct raw_blend_ex_t {
    BYTE separate_alpha = 0;
    DWORD blend_op = 0, src = 0, dest = 0;
    DWORD alpha_op = 0, alpha_src = 0, alpha_dest = 0;
    DWORD texture_factor = 0;
    DWORD stage1_result = 0, stage1_color_op = 0, stage1_color_arg1 = 0, stage1_color_arg2 = 0;
    DWORD stage1_alpha_op = 0, stage1_alpha_arg1 = 0;
    DWORD stage2_color_op = 0, stage2_alpha_op = 0;
    INT id = -1;
};

struct fvf_t {
    DWORD value = 0;
    BYTE stored = 0;
};

using camera_ptr = std::shared_ptr<raw_camera_t>;
using matrix_ptr = std::shared_ptr<D3DXMATRIXA16>;
using light_ptr = std::shared_ptr<D3DLIGHT9>;
using material_ptr = std::shared_ptr<D3DMATERIAL9>;
using blend_ptr = std::shared_ptr<raw_blend_t>;
using blend_ex_ptr = std::shared_ptr<raw_blend_ex_t>;
using perspective_ptr = std::shared_ptr<_FLDPERS>;

camera_ptr make_camera(const D3DXVECTOR3& viewpoint, const D3DXVECTOR3& target, const D3DXVECTOR3& up);
matrix_ptr view_matrix(const raw_camera_t& camera);
matrix_ptr projection_matrix(const _FLDPERS& perspective);
matrix_ptr identity_matrix();
light_ptr zero_light();
light_ptr make_directional_light(const D3DCOLORVALUE& diffuse, const D3DVECTOR& direction,
                                 const D3DCOLORVALUE& specular, const D3DCOLORVALUE& ambient);
void make_unique_light(light_ptr& holder);
void make_unique_matrix(matrix_ptr& holder);

blend_ptr default_blend();
blend_ex_ptr default_blend_ex();
// The preset equal in its states, shared; else a new record with id -1.
blend_ptr share_blend(const raw_blend_t& value);
blend_ex_ptr share_blend_ex(const raw_blend_ex_t& value);
// A preset by id; an id outside the table gives preset 1.
blend_ptr blend_preset(int id);
blend_ex_ptr blend_ex_preset(int id);
inline constexpr int kBlendPresetCount = 7;
inline constexpr int kBlendExPresetCount = 6;

// Reads the sixteen states from the device into a shared record (a state
// that cannot be read stays 0); true.
bool get_blend_ex(blend_ex_ptr& holder);
void set_blend_ex(const raw_blend_ex_t& record);
void apply_fvf(const fvf_t& format);

// The framework's defaults (made on first use, live for the whole run).
camera_ptr default_camera();
perspective_ptr default_perspective();
material_ptr default_material();
light_ptr default_light();
matrix_ptr default_view();
matrix_ptr default_projection();
matrix_ptr default_world();

}  // namespace ronsel::graphic
