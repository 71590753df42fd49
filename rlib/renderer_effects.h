// What the 3-D renderer uses of the global effect table: stepping, the effect
// frame bracket, drawing one kind and deleting everything. Each call is a
// hook bound to the effect code by default; tests install recorders.
#pragma once
#include <cstdint>

namespace ronsel::renderer {

struct effect_services_t {
    uint32_t (*get_pause_mask)() = nullptr;
    uint32_t (*set_pause_mask)(uint32_t mask) = nullptr;
    void (*update_all)(double seconds) = nullptr;
    void (*begin_frame)() = nullptr;
    void (*end_frame)() = nullptr;
    // Draws the effects of one kind whose draw mask meets `mask`, with the
    // kind's own device states.
    void (*draw_kind)(int32_t kind, uint32_t mask) = nullptr;
    void (*delete_all)() = nullptr;
};

// The installed hooks; a null member keeps the effect table's own call.
void install_effect_services(const effect_services_t& services);
const effect_services_t& effect_services();

}  // namespace ronsel::renderer
