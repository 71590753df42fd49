// The 3-D scene of a battle: a renderer that draws a field map (a mesh with
// its extension text and scene settings) and lets the field's frame render
// call back into it, at its phases 14 and 9, to draw the 2-D bands and the
// 3-D passes in between. It is also a node of its core: as advancer it
// collects the camera's smoothing time and steps the field model's
// animation, as input node it offers a debug camera, and as drawing node it
// makes sure the 3-D passes run in the main tree's order even without a field.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/d3dx/d3dx9math.h"
#include "rlib/field_services.h"
#include "rlib/renderer.h"

namespace ronsel {
class debug_t;
}

namespace ronsel::field {

// The scene settings in force and the camera they ease toward.
struct scene_settings_t {
    std::unique_ptr<settings_t> info;
    camera_t target{};
};

// Offsets added to the camera while the debug camera is in use.
struct debug_camera_t {
    camera_t offset{};
};

class container_t : public renderer::container_t,
                    public virtual advancer::node_t,
                    public virtual inputter::node_t,
                    public virtual drawer::node_t {
public:
    static constexpr int32_t kBattleDrawerPriority = int32_t(0x80007FFFu);
    static constexpr int32_t kBattleEffectPriority = 2;
    static constexpr int32_t kAdvancerPriority = 0;
    static constexpr int32_t kInputPriority = -2147483646;

    using settings_hook_t = std::function<void(settings_t& settings)>;

    // Adds its node parts to the core's advancer list, input tree and the
    // main tree of the core's drawing container, and a camera line to the
    // core's debug overlay.
    container_t(core::core_t& core, bool camera_keys, int32_t drawer_priority, int32_t effect_priority);
    ~container_t() override;

    using renderer::container_t::draw;
    // Steps the camera toward its target and puts the settings on the device.
    void prepare_scene() override;
    // Draws the field map (the 3-D passes and bands come through its callback).
    void draw_passes(drawer::draw_context_t& context) override { draw_field(context); }
    void draw_field(drawer::draw_context_t& context);
    // Loads the field `name` of the field mesh folder; true when a field map
    // was made. The hook may change the settings before they are kept.
    virtual bool load(const char* name, const settings_hook_t& hook = {});
    // The mesh path with its extension replaced by "_env.txt".
    virtual std::string environment_path(const std::string& mesh_path) const;
    virtual std::string mesh_path(const std::string& path) const { return path; }

    void advance(inputter::state_t& state) override;
    bool input(inputter::state_t& state) override;
    void draw(drawer::draw_context_t& context) override;

    // The frame render's callback: interleave stage 3 at phase 14, stage 1 at
    // phase 9 (flag 0 only); always 1.
    static int render_callback(int phase, int flag, void* user);
    // The camera line of the debug overlay.
    std::string camera_text() const;

    bool camera_keys;
    scene_settings_t current;
    std::unique_ptr<settings_t> base;
    environment_modifier::container_t modifiers;
    debug_t* debug = nullptr;
    ::CFieldMap* field_map = nullptr;  // one reference held
    D3DXMATRIX world_save;
    double camera_time = 0.0;
    std::unique_ptr<debug_camera_t> debug_camera;
    std::unique_ptr<settings_t> scratch;

private:
    void release_map();
    void reset_settings();
    void debug_camera_keys(const inputter::state_t& state, bool move, bool turn);
    // The world transform and sampler 0's mip filter around the field's drawing.
    class draw_scope_t;

    std::shared_ptr<int> text_token_;
};

}  // namespace ronsel::field
