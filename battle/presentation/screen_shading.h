// The two screen treatments of an action: the darkening, a translucent black
// panel over the whole battle screen that stays while any token handed to it
// lives (fading in over 0.25 s and out over 0.5 s), and the quakes, a shake
// of the battle camera whose strength decays over each quake's time, the
// strongest running quake counting. At most one of each exists at a time;
// every request joins the one running. The play-dark and play-quake steps
// reach them through the screen shade port (presentation_effects.h).
#pragma once
#include <deque>
#include <memory>
#include <vector>

#include "platform/d3dx/d3dx9math.h"
#include "rlib/families.h"
#include "rlib/suicidable.h"

namespace ronsel::core {
class core_t;
}
namespace ronsel::shape {
class panel_drawer_t;
}

namespace ronsel::battle {

// A panel over the whole 1024 x 576 virtual screen of the battle's drawing
// tree, whose coordinates run from the screen's centre: its top-left corner
// lies half the screen up and left of it.
std::shared_ptr<shape::panel_drawer_t> make_screen_panel();

class dark_t : public suicidable_t, public advancer::node_t {
public:
    // The panel's colour (black at alpha 120/255) and its drawing order, just
    // below the battle field's renderer node.
    static constexpr uint32_t kColour = 0x78000000u;
    static constexpr int32_t kPriority = int32_t(0x80007FFEu);

    explicit dark_t(core::core_t& core);
    void advance(inputter::state_t& state) override;

    core::core_t* battle;  // the core the darkening was made for
    std::vector<std::weak_ptr<void>> requests;
    std::shared_ptr<shape::panel_drawer_t> panel;
    double target = 0.0;
    double level = 0.0;
};

class quakes_t : public suicidable_t,
                 public advancer::node_t,
                 public drawer::pre::node_t,
                 public environment_modifier::node_t {
public:
    struct quake_entry_t {
        double elapsed = 0.0;
        double duration = 0.0;
        float amplitude = 0.0f;
        double remaining() const { return duration - elapsed; }
    };

    void advance(inputter::state_t& state) override;
    void pre_draw(drawer::draw_context_t& context) override { shake(); }
    void modify_environment(SFieldMapInfo* settings) override;
    // A new offset at most once every 0.05 s of game time.
    void shake();

    std::deque<quake_entry_t> quakes;  // ascending remaining time
    win::D3DXVECTOR3 offset{0.0f, 0.0f, 0.0f};
    float amplitude = 0.0f;
    double since_shake = 1.0;
};

// Darkens the battle screen while `token` lives (with every other token given).
void request_darkness(core::core_t& core, const std::shared_ptr<void>& token);
// Starts a quake; nothing unless amplitude and duration are greater than 0.
void add_quake(core::core_t& core, float amplitude, double duration);

// The darkening and quake set now running, or null (tests).
std::shared_ptr<dark_t> current_darkness();
std::shared_ptr<quakes_t> current_quakes();

}  // namespace ronsel::battle
