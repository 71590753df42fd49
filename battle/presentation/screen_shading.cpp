/*
 * Darkening and camera quakes run as single shared objects that a request either joins or creates.
 * Each is found through a weak global, kept alive by core.owned and moved on by advance(), which
 * calls suicide() once its work is over. Darkness follows the tokens given to it and fades a
 * panel. For quakes, advance() works out the strength, pre_draw() turns it into a camera offset
 * through shake(), and modify_environment() hands that offset to the field.
 */
#include "battle/presentation/screen_shading.h"

#include <algorithm>
#include <cmath>

#include "battle/presentation/effect_cmd/effect_commands.h"
#include "battle/system/battle_system.h"
#include "contracts/field.h"
#include "rlib/core.h"
#include "rlib/drawing_tree.h"
#include "rlib/panel_drawer.h"

namespace ronsel::battle {

namespace {

// The virtual screen the drawing tree draws, centred on its root and scaled
// to the window: the panel covers it whatever the window's size.
constexpr float kTreeScreenWidth = 1024.0f;
constexpr float kTreeScreenHeight = 576.0f;

// Levels per second: a full fade in takes 0.25 s and a full fade out 0.5 s.
constexpr double kFadeInPerSecond = 4.0;
constexpr double kFadeOutPerSecond = 2.0;
constexpr double kShakeInterval = 0.05;

// Weak, so the objects end with their owner list and not with these globals.
std::weak_ptr<dark_t> g_darkness;
std::weak_ptr<quakes_t> g_quakes;

bool token_alive(const std::weak_ptr<void>& token) { return !token.expired(); }

}  // namespace

std::shared_ptr<shape::panel_drawer_t> make_screen_panel() {
    auto panel = std::make_shared<shape::panel_drawer_t>(0.0f, 0.0f, kTreeScreenWidth, kTreeScreenHeight);
    // Moves the top-left corner to (-512, -288), because the tree's origin is the middle of the
    // screen.
    panel->set_offset(-kTreeScreenWidth * 0.5f, -kTreeScreenHeight * 0.5f);
    return panel;
}

dark_t::dark_t(core::core_t& core) : battle(&core), panel(make_screen_panel()) {
    // Splits kColour into alpha, red, green and blue bytes from the top down. The top byte 0x78 is
    // 120, so the colour's alpha is about 0.47; the fade works on attributes.alpha and leaves this
    // colour as it is.
    panel->set_color(float((kColour >> 16) & 0xFF) / 255.0f, float((kColour >> 8) & 0xFF) / 255.0f,
                     float(kColour & 0xFF) / 255.0f, float(kColour >> 24) / 255.0f);
    panel->set_priority(kPriority);
    panel->attributes.alpha = level;
}

void dark_t::advance(inputter::state_t& state) {
    if (!state.running) return;
    while (!requests.empty() && !token_alive(requests.back())) requests.pop_back();
    // Only dead tokens at the back have been dropped. A dead one in front of a live one stays
    // until the live one ends, which does no harm as only an empty list matters here.
    target = requests.empty() ? 0.0 : 1.0;
    if (target > level) {
        // A request that comes during the fade out turns it round from the level reached: from 0.6
        // it takes 0.1 s to be full again.
        level += state.elapsed * kFadeInPerSecond;
        if (level >= target) level = target;
        panel->attributes.alpha = level;
    } else if (target < level) {
        level -= state.elapsed * kFadeOutPerSecond;
        if (level <= target) {
            level = target;
            // Leaving the owner list may destroy this object: nothing after it.
            suicide();
            return;
        }
        panel->attributes.alpha = level;
    }
}

void quakes_t::advance(inputter::state_t& state) {
    if (!state.running) return;
    // Worked out afresh each frame as the largest of the running quakes, not their sum, so
    // overlapping quakes do not add up.
    amplitude = 0.0f;
    for (quake_entry_t& q : quakes) {
        q.elapsed += state.elapsed;
        if (q.duration > q.elapsed) {
            // Linear decay: amplitude 2 over 1 s counts 1.5 after 0.25 s. The test above keeps
            // ended quakes from giving a negative strength.
            const float v = float(1.0 - q.elapsed / q.duration) * q.amplitude;
            if (v > amplitude) amplitude = v;
        }
    }
    while (!quakes.empty() && quakes.front().elapsed >= quakes.front().duration) quakes.pop_front();
    // Taking ended quakes from the front is enough, because the list is in order of remaining time
    // and that time runs down equally for each entry.
    if (quakes.empty()) {
        // Leaving the owner list may destroy this object: nothing after it.
        suicide();
        return;
    }
    since_shake += state.elapsed;
}

void quakes_t::shake() {
    // Drawing may come more often than the interval, and the offset then stays as it is. The
    // starting value of 1.0 lets the first draw shake at once.
    if (!(since_shake > kShakeInterval)) return;
    since_shake = 0.0;
    // The power weakens small quakes and strengthens large ones: amplitude 4 gives 8, while 0.25
    // gives 0.125.
    const float e = float(std::pow(double(amplitude), 1.5));
    const double f = double(e) * 0.2;
    // A fraction of 0 gives -f and of 1 gives f, so x and z stay within a fifth of the vertical
    // strength.
    offset.x = float(double(effect::random_fraction()) * 2.0 * f - f);
    // The vertical offset swings by the full strength and changes sign at each shake: from 0 it
    // goes to +e, then -e, then +e.
    const float flipped = -offset.y;
    offset.z = float(double(effect::random_fraction()) * 2.0 * f - f);
    offset.y = flipped < 0.0f ? -e : e;
}

void quakes_t::modify_environment(SFieldMapInfo* settings) {
    contracts::field().MoveCameraTarget(settings, offset.x, offset.y, offset.z);
}

void request_darkness(core::core_t& core, const std::shared_ptr<void>& token) {
    std::shared_ptr<dark_t> dark = g_darkness.lock();
    // The weak pointer can still lock after suicide() when someone else holds the object. Without
    // an owner it has ended, so a new one is made.
    if (!dark || !dark->owner()) {
        dark = std::make_shared<dark_t>(core);
        g_darkness = dark;
        if (core.drawer_root) core.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(dark->panel));
        core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(dark));
        suicidable_t::attach(core.owned, dark);
    }
    dark->requests.push_back(token);
}

void add_quake(core::core_t& core, float amplitude, double duration) {
    // Written as negated comparisons so that a NaN is refused too. A positive duration is also
    // what the division in advance() relies on.
    if (!(amplitude > 0.0f) || !(duration > 0.0)) return;
    std::shared_ptr<quakes_t> set = g_quakes.lock();
    if (!set || !set->owner()) {
        set = std::make_shared<quakes_t>();
        g_quakes = set;
        // The set has no picture of its own; it joins the drawing root so that pre_draw() can
        // shake it.
        if (core.drawer_root) core.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(set));
        core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(set));
        suicidable_t::attach(core.owned, set);
        // The battle field's renderer applies its modifier list to its camera.
        if (auto* battle = dynamic_cast<system_t*>(&core))
            battle->field.modifiers.add_weak(std::static_pointer_cast<environment_modifier::node_t>(set));
    }
    set->quakes.push_back({0.0, duration, amplitude});
    // Sorted by time left, not by length: a 2 s quake with 0.5 s to go stays ahead of a new 1 s
    // quake. This order is what advance() needs to drop ended quakes from the front.
    std::stable_sort(set->quakes.begin(), set->quakes.end(),
                     [](const quakes_t::quake_entry_t& a, const quakes_t::quake_entry_t& b) {
                         return a.remaining() < b.remaining();
                     });
}

std::shared_ptr<dark_t> current_darkness() { return g_darkness.lock(); }
std::shared_ptr<quakes_t> current_quakes() { return g_quakes.lock(); }

}  // namespace ronsel::battle
