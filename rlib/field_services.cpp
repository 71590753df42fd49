#include "rlib/field_services.h"

#include <cmath>

#include "foundation/system/seam_log.h"

namespace ronsel::field {

namespace {

// The defaults of a new SFieldMapInfo as far as the container reads them.
view_t default_view() {
    view_t v;
    v.camera = {0, 0, 0, 0, 0.34906584f, 80.0f};
    v.fov = 0.19634955f;
    v.speed = {1, 1, 1, 1, 1, 1};
    return v;
}

class standin_settings_t final : public settings_t {
public:
    std::unique_ptr<settings_t> clone() const override { return std::make_unique<standin_settings_t>(*this); }
    void assign(const settings_t& from) override { view_ = from.view(); }
    void reset() override { view_ = default_view(); }
    view_t view() const override { return view_; }
    void set_view(const view_t& view) override { view_ = view; }
    bool read_environment(const resource_path_t&) override {
        foundation::seam_called("field environment reader");
        return false;
    }
    void apply() override { foundation::seam_called("field scene settings"); }
    SFieldMapInfo* info() override { return nullptr; }

private:
    view_t view_ = default_view();
};

std::unique_ptr<settings_t> standin_settings() { return std::make_unique<standin_settings_t>(); }
::CFieldMap* no_map() {
    foundation::seam_called("CFieldMap");
    return nullptr;
}
bool no_create(::CFieldMap*, const resource_path_t&, const char*, settings_t&) {
    foundation::seam_called("CFieldMap::Create");
    return false;
}
bool no_animations(::CFieldMap*) { return false; }
void no_selection(::CFieldMap*, int) {}
void no_render(settings_t&, ::CFieldMap*, render_callback_t, void*) { foundation::seam_called("field frame render"); }
void no_animation(double, ::CFieldMap*) { foundation::seam_called("UpdateModelAnimation"); }

field_services_t with_defaults(field_services_t s) {
    if (!s.make_settings) s.make_settings = standin_settings;
    if (!s.make_map) s.make_map = no_map;
    if (!s.create_map) s.create_map = no_create;
    if (!s.has_animations) s.has_animations = no_animations;
    if (!s.select_animation) s.select_animation = no_selection;
    if (!s.render) s.render = no_render;
    if (!s.update_animation) s.update_animation = no_animation;
    return s;
}

field_services_t& installed() {
    static field_services_t s = with_defaults({});
    return s;
}

}  // namespace

void install_field_services(const field_services_t& services) { installed() = with_defaults(services); }
const field_services_t& field_services() { return installed(); }

bool step_camera(view_t& view, const camera_t& target, double elapsed, double step) {
    bool moving = false;
    for (int i = 0; i < 6; ++i) {
        float& current = view.camera[i];
        const float speed = view.speed[i];
        if (speed <= 1.0f) {
            current = target[i];
        } else if (elapsed > 0.0) {
            current = float(current + (target[i] - current) / (speed / (elapsed / step) + 1.0));
        }
        if (std::fabs(target[i] - current) > 0.01f) moving = true;
    }
    return moving;
}

}  // namespace ronsel::field
