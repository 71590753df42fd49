// The field container's scene settings, maps, frame and animation: the
// field's answers to the container's part of its contract.
#include <memory>

#include "field/field_contract.h"
#include "field/field_map.h"
#include "field/field_render.h"
#include "field/model.h"
#include "field/extension_texts.h"
#include "media/mesh/d3d_object.h"
#include "rlib/field_services.h"

namespace field {

namespace {

namespace rf = ronsel::field;

// The six values go in the order of the indices rf::kAtX to rf::kDistance that FromCamera reads;
// if the two disagreed, a view read and set again would swap its fields.
rf::camera_t ToCamera(const SFieldCamera& c) { return {c.x, c.y, c.z, c.yaw, c.pitch, c.distance}; }

SFieldCamera FromCamera(const rf::camera_t& c) {
    SFieldCamera out;
    out.x = c[rf::kAtX];
    out.y = c[rf::kAtY];
    out.z = c[rf::kAtZ];
    out.yaw = c[rf::kYaw];
    out.pitch = c[rf::kPitch];
    out.distance = c[rf::kDistance];
    return out;
}

// One scene settings record owned by the container.
class Settings final : public rf::settings_t {
public:
    std::unique_ptr<rf::settings_t> clone() const override { return std::make_unique<Settings>(*this); }
    // The cast is unchecked, so from must itself be a Settings, such as one from MakeSceneSettings
    // or clone.
    void assign(const rf::settings_t& from) override { info_ = static_cast<const Settings&>(from).info_; }
    void reset() override { info_ = SFieldMapInfo(); }
    rf::view_t view() const override {
        rf::view_t v;
        for (int i = 0; i < 3; ++i) v.offset[i] = info_.cameraOffset[i];
        v.camera = ToCamera(info_.camera);
        v.fov = info_.fov;
        v.speed = ToCamera(info_.cameraSpeed);
        return v;
    }
    // Only the offset, camera, fov and easing speeds change; lights, fog and the rest of info_
    // stay. Nothing is sent to the device here, that is left to apply().
    void set_view(const rf::view_t& v) override {
        for (int i = 0; i < 3; ++i) info_.cameraOffset[i] = v.offset[i];
        info_.camera = FromCamera(v.camera);
        info_.fov = v.fov;
        info_.cameraSpeed = FromCamera(v.speed);
    }
    // After a false result info_ may be partly filled, so a caller that needs the old values takes
    // a clone first.
    bool read_environment(const resource_path_t& path) override { return CFieldExtend::Apply(info_, path.c_str()); }
    void apply() override { info_.Apply(); }
    SFieldMapInfo* info() override { return &info_; }

private:
    SFieldMapInfo info_;
};

// The downcast is unchecked, so the map must be one made by MakeFieldMap or CreateFieldMap. Gives
// null for a null map, a map with no model or a model with no mesh; no reference is added to the
// controller returned.
ID3DXAnimationController* ControllerOf(::CFieldMap* map) {
    auto* field_map = static_cast<CFieldMap*>(map);
    if (!field_map || !field_map->fieldModel || !field_map->fieldModel->mesh) return nullptr;
    return field_map->fieldModel->mesh->controller;
}

// The container's callback for the render under way; the field's callback
// type differs only in the signedness of the pass mask.
rf::render_callback_t g_container_callback = nullptr;

int CallContainerCallback(int stage, uint32_t pass_mask, void* user) {
    return g_container_callback ? g_container_callback(stage, static_cast<int>(pass_mask), user) : 1;
}

void RenderForContainer(rf::settings_t& settings, ::CFieldMap* map, rf::render_callback_t callback, void* user) {
    // The former callback is kept because a callback may itself render a container frame; the
    // outer one is then back in place for the rest of its own render.
    const rf::render_callback_t saved = g_container_callback;
    g_container_callback = callback;
    {
        // The braces end this scope before g_container_callback is restored, so the outer callback
        // is not called with the inner user pointer.
        ScopedFieldRenderCallback scope(callback ? CallContainerCallback : nullptr, user);
        RenderField(nullptr, settings.info(), nullptr, static_cast<CFieldMap*>(map));
    }
    g_container_callback = saved;
}

}  // namespace

std::unique_ptr<contracts::FieldSceneSettings> FieldServices::MakeSceneSettings() {
    return std::make_unique<Settings>();
}

::CFieldMap* FieldServices::MakeFieldMap() { return new CFieldMap; }

bool FieldServices::LoadFieldMap(::CFieldMap* map, const resource_path_t& mesh, const char* text_name,
                                 contracts::FieldSceneSettings&) {
    // The settings argument is not used. A failed load leaves the map without a model, since Load
    // drops the old one first.
    return static_cast<CFieldMap*>(map)->Create(mesh.c_str(), text_name, 0, nullptr, false);
}

bool FieldServices::FieldMapHasAnimations(::CFieldMap* map) {
    ID3DXAnimationController* controller = ControllerOf(map);
    return controller && controller->GetNumAnimationSets() > 0;
}

void FieldServices::SelectFieldMapAnimation(::CFieldMap* map, int set) {
    auto* field_map = static_cast<CFieldMap*>(map);
    if (field_map && field_map->fieldModel) field_map->fieldModel->SetAnimation(set, 0.0);
}

void FieldServices::RenderFieldFrame(contracts::FieldSceneSettings& settings, ::CFieldMap* map,
                                     contracts::FieldRenderCallback callback, void* user) {
    RenderForContainer(settings, map, callback, user);
}

void FieldServices::MoveCameraTarget(SFieldMapInfo* settings, float dx, float dy, float dz) {
    if (!settings) return;
    // Moving the target carries the eye along, because GetEye builds the eye from it. No limits
    // are applied here; ClampCamera is a separate step.
    settings->camera.x += dx;
    settings->camera.y += dy;
    settings->camera.z += dz;
}

void FieldServices::AdvanceFieldMapAnimation(double seconds, ::CFieldMap* map) {
    // The qualified name is needed: inside the class the member of the same name hides the free
    // function.
    field::UpdateModelAnimation(seconds, map);
}

}  // namespace field
