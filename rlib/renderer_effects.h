// What the 3-D renderer uses of the global effect table: stepping, the effect
// frame bracket, drawing one kind and deleting everything. The class answers
// from the effect table; a test installs a derived one in its place that
// records the calls, and nullptr puts the effect table's answers back.
#pragma once
#include <cstdint>

namespace ronsel::renderer {

class effect_services_t {
public:
    virtual ~effect_services_t() = default;
    virtual uint32_t get_pause_mask();
    // Sets the mask; answers the one before.
    virtual uint32_t set_pause_mask(uint32_t mask);
    virtual void update_all(double seconds);
    virtual void begin_frame();
    virtual void end_frame();
    // Draws the effects of one kind whose draw mask meets `mask`, with the
    // kind's own device states; while warm-ups are on, also warms the kind's
    // billboard batches with those states (the driver makes their code
    // before an effect shows: WarmBillboardKind).
    virtual void draw_kind(int32_t kind, uint32_t mask);
    // Turns the warm-ups of draw_kind on or off (off at first).
    virtual void warm_up_kinds(bool on) { warm_up_ = on; }
    virtual void delete_all();

protected:
    bool warm_up_ = false;
};

// The installed services (the effect table's while none is installed).
effect_services_t& effect_services();
// nullptr puts the effect table's answers back.
void install_effect_services(effect_services_t* services);

}  // namespace ronsel::renderer
