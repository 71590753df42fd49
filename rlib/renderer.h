// The drawing container of a mode that shows a 3-D scene. Besides the two
// trees of the plain drawing container it keeps a flat list of 3-D nodes
// drawn in four fixed passes, captures the camera once per draw (for
// projecting world points and picking them back from the screen), steps and
// draws the global effects inside the scene, and draws the main tree in
// priority bands around the 3-D picture:
//   up to -2147483647            at interleave stage 3 (the field's phase 14),
//   -2147483646 .. -32767        at interleave stage 1 (after the 3-D passes),
//   -32766 .. 2147483632         over the finished scene,
//   2147483633 and up            after the effects overlay.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "rlib/drawing_tree.h"
#include "rlib/families.h"
#include "sprite/articulated/captured_transforms.h"

namespace ronsel::graphic {
class file_texture_t;
}
namespace ronsel::core {
class core_t;
}

namespace ronsel::renderer {

// What a 3-D node's prepare receives.
struct prepare_context_t {
    const articulated::CCapturedTransforms* transforms = nullptr;
};

// What a 3-D node's pass draw receives.
struct pass_context_t {
    static constexpr int kNoPass = 6;
    drawer::draw_context_t* context = nullptr;
    const articulated::CCapturedTransforms* transforms = nullptr;
    int pass = kNoPass;       // 1, 2, 4 or 5 during a pass
    bool fog_enabled = false;  // fog was on before the passes switched it off
};

inline uint32_t master_counter = 0;

// A node of the 3-D list.
class node_t : public linear::simplex::node_t<node_t, &master_counter> {
public:
    virtual ~node_t() = default;
    virtual void prepare(prepare_context_t* context) = 0;
    virtual void draw_pass(pass_context_t* context) = 0;

protected:
    explicit node_t(int32_t priority = 0) noexcept : linear::simplex::node_t<node_t, &master_counter>(priority) {}
};

using list_t = linear::simplex::container_t<node_t, &master_counter>;

// The camera as the last draw saw it.
struct camera_state_t {
    D3DXVECTOR3 eye{0, 0, 0};
    D3DXVECTOR3 view_direction{0, 0, 0};        // normalised at - eye
    D3DXVECTOR3 horizontal_direction{0, 0, 0};  // the view direction without y, normalised
    D3DXVECTOR3 at{0, 0, 0};
    float yaw = 0;       // atan2(dx, dz) of at - eye
    float pitch = 0;     // asin(-dy / distance); pi/2 at distance 0
    float distance = 0;  // |at - eye|
};
camera_state_t& camera_state();
// Raised whenever the camera's eye or at changed since the previous refresh;
// never 0.
int32_t& camera_stamp();
// The viewport and transforms of the last camera refresh.
articulated::CCapturedTransforms& captured_transforms();
// What the picks return when the line misses the plane.
const D3DXVECTOR3& miss_point();
// Nesting depth of the effect frame bracket.
int32_t& effect_frame_depth();

// The 3-D device state of a renderer's draw, put back in reverse order on
// destruction (each value only if it could be read). Afterwards sampler 0's
// filters come from the user's texture-filter settings (not put back).
class render_states_3d_t {
public:
    render_states_3d_t();
    ~render_states_3d_t();
    render_states_3d_t(const render_states_3d_t&) = delete;
    render_states_3d_t& operator=(const render_states_3d_t&) = delete;

private:
    struct entry_t {
        bool sampler = false;
        DWORD type = 0;
        DWORD saved = 0;
        bool read = false;
    };
    static constexpr int kEntries = 21;
    entry_t entries_[kEntries];
    graphic::blend_ex_ptr saved_blend_ex_;
    D3DLIGHT9 light_{};
    bool light_read_ = false;
    BOOL light_enabled_ = FALSE;
    bool light_enable_read_ = false;
};

class container_t : public drawer::container_t {
public:
    static constexpr int32_t kStage3High = -2147483647;
    static constexpr int32_t kStage1Low = -2147483646;
    static constexpr int32_t kStage1High = -32767;
    static constexpr int32_t kSceneLow = -32766;
    static constexpr int32_t kSceneHigh = 0x7ffffff0;
    static constexpr int32_t kOverlayLow = 0x7ffffff1;

    // Steps the effects by the time the mode ran since the last draw.
    class effect_advancer_t : public advancer::node_t {
    public:
        explicit effect_advancer_t(int32_t priority) : advancer::node_t(priority) {}
        void advance(inputter::state_t& state) override;
        double seconds = 0.0;
    };

    // Adds the effect advancer to the core's advancer list.
    container_t(core::core_t& core, int32_t effect_priority);
    ~container_t() override;

    void clear() override;
    void remove(const drawer::base_node_t* node) override;
    // Also takes a 3-D node, which is no drawing node.
    void remove_3d(const node_t* node);
    void draw() override;
    void add(const std::shared_ptr<drawer::base_node_t>& node) override;
    void add_3d(const std::shared_ptr<node_t>& node);
    // Run at the start of every camera refresh.
    virtual void prepare_scene() {}
    // The 3-D passes, at most once per draw.
    virtual void draw_passes(drawer::draw_context_t& context);
    // Draws a 2-D band from inside the 3-D scene (stage 1 or 3).
    virtual void interleave(drawer::draw_context_t& context, int stage);
    virtual void before_pass(pass_context_t* context) {}

    // Refreshes the captured transforms, the camera record and its stamp.
    void update_camera();
    // The same inside its own 3-D state (after loading a scene).
    void update_camera_alone();
    // Stops the effect stepping for good and deletes every effect.
    void release_effects();
    void draw_effects_overlay();

    const std::shared_ptr<effect_advancer_t>& effect_advancer() const noexcept { return effect_advancer_; }
    // The scene's shadow image, loaded on first use; the renderer itself never binds it.
    const std::shared_ptr<graphic::file_texture_t>& shadow_texture();

    list_t list_3d;
    int32_t band_start = INT32_MIN;
    bool passes_due = true;

protected:
    drawer::draw_context_t frame_context() const { return root_context(); }

private:
    void run_passes(drawer::draw_context_t& context);
    void draw_pass(pass_context_t& pass, int number, DWORD depth_write, float slope_bias);

    std::shared_ptr<effect_advancer_t> effect_advancer_;
    std::shared_ptr<graphic::file_texture_t> shadow_texture_;
    // Effect overlays drawn so far (counted up to kWarmUpOverlays): the
    // first second's warm the effect kinds' batches.
    int32_t overlays_drawn_ = 0;
};

// ---- projection and picking with the captured transforms

D3DXVECTOR3 project(const D3DXVECTOR3& point);
void project_array(D3DXVECTOR3* out, UINT out_stride, const D3DXVECTOR3* in, UINT in_stride, UINT count);
// The point of the plane under the screen point; miss_point() when the line
// of sight runs parallel to the plane.
D3DXVECTOR3 pick_on_plane(float x, float y, const D3DXPLANE& plane);
void pick_on_plane_array(D3DXVECTOR3* out, UINT out_stride, const float* screen, UINT screen_stride,
                         const D3DXPLANE& plane, UINT count);
// The plane y = height (normal toward -y); the last height is cached.
const D3DXPLANE& ground_plane(float height);

// A camera as target (at), yaw, pitch and distance.
struct camera_record_t {
    float at[3] = {0, 0, 0};
    float yaw = 0, pitch = 0, distance = 0;
};
// The point (0, 0, -distance) turned by pitch about x, then by yaw about y,
// then moved by at.
D3DXVECTOR3 camera_eye(const camera_record_t& camera);
// As project and pick_on_plane, with a view looking from the record's eye at
// its at plus `offset`.
D3DXVECTOR3 project_with_camera(const D3DXVECTOR3& point, const camera_record_t& camera, const D3DXVECTOR3& offset);
D3DXVECTOR3 pick_with_camera(float x, float y, const camera_record_t& camera, const D3DXPLANE& plane,
                             const D3DXVECTOR3& offset);

// ---- screen positions of 2-D figures that follow 3-D points

struct priority_range_t {
    int64_t low = 0, high = 0;
};

struct screen_anchor_t {
    int32_t stamp = 0;
    float cached_scale = 1.0f;
    const priority_range_t* range = nullptr;
    D3DXVECTOR3 point{0, 0, 0};
    float pull_distance = 0;  // toward the camera, horizontally
    float pull_turn = 0;      // radians added to the pull direction's yaw
    float scale_factor = 1.0f;
};

struct screen_point_result_t {
    float x = 0, y = 0, depth = 0;
    float scale = 0;
    int32_t priority = 0;
};

void screen_point_input(screen_anchor_t& anchor, const D3DXVECTOR3& point);
bool screen_point_unchanged(const screen_anchor_t& anchor, const D3DXVECTOR3& point);
screen_point_result_t screen_point(screen_anchor_t& anchor);

namespace detail {
// Tests: the camera record, stamp, previous eye and at, ground-plane cache
// and effect frame depth back to their start values.
void reset_globals();
}

}  // namespace ronsel::renderer
