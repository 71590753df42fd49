// What the field container uses of the dungeon and 3-D field code: the scene
// settings of a field (held here only through settings_t, since the field
// code lies above this module), field maps, the frame render and the model's
// animation. The field code installs its own services at start-up; until it
// does, a logged stand-in answers each call (settings keep their defaults,
// no field map can be made).
#pragma once
#include <array>
#include <memory>

#include "effect/field_services.h"
#include "foundation/files/resource_path.h"

struct SFieldMapInfo;

namespace ronsel::field {

// A camera as at x, at y, at z, yaw, pitch, distance.
using camera_t = std::array<float, 6>;
enum : int { kAtX, kAtY, kAtZ, kYaw, kPitch, kDistance };

// The parts of the scene settings that the field container reads and writes.
struct view_t {
    float offset[3] = {0, 0, 0};  // added to the camera's at
    camera_t camera{};
    float fov = 0;      // vertical perspective angle, radians
    camera_t speed{};   // per component; 1 or less jumps to the target
};

// One SFieldMapInfo of the field code.
class settings_t {
public:
    virtual ~settings_t() = default;
    virtual std::unique_ptr<settings_t> clone() const = 0;
    // Copy assignment from settings made by the same services.
    virtual void assign(const settings_t& from) = 0;
    // Back to the defaults of a new record.
    virtual void reset() = 0;
    virtual view_t view() const = 0;
    virtual void set_view(const view_t& view) = 0;
    // Reads a field environment text into the settings; false when the file
    // cannot be read.
    virtual bool read_environment(const resource_path_t& path) = 0;
    // The device camera, projection, lights, fog and the other scene states.
    virtual void apply() = 0;
    // What environment modifiers receive (null from the stand-in).
    virtual SFieldMapInfo* info() = 0;
};

// (phase, flag, user) -> 1. The frame render calls it at its phases.
using render_callback_t = int (*)(int phase, int flag, void* user);

struct field_services_t {
    std::unique_ptr<settings_t> (*make_settings)() = nullptr;
    // A new empty field map holding one reference, or null.
    ::CFieldMap* (*make_map)() = nullptr;
    // Loads the mesh and its extension text ("*": named after the mesh) with
    // the settings; false on failure.
    bool (*create_map)(::CFieldMap* map, const resource_path_t& mesh, const char* text_name,
                       settings_t& settings) = nullptr;
    bool (*has_animations)(::CFieldMap* map) = nullptr;
    void (*select_animation)(::CFieldMap* map, int set) = nullptr;
    // Draws the field's frame; the callback and its user value are in force
    // for this render only (the previous ones are put back afterwards).
    void (*render)(settings_t& settings, ::CFieldMap* map, render_callback_t callback, void* user) = nullptr;
    void (*update_animation)(double seconds, ::CFieldMap* map) = nullptr;
};

// The installed services; a null member keeps its stand-in.
void install_field_services(const field_services_t& services);
const field_services_t& field_services();

// The camera step: each component whose speed is 1 or less takes the target
// value; otherwise, when elapsed > 0, it moves by
// (target - current) / (speed / (elapsed / step) + 1). True while some
// component still differs from its target by more than 0.01.
bool step_camera(view_t& view, const camera_t& target, double elapsed, double step);

}  // namespace ronsel::field
