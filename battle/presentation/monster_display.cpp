/*
 * Brings a monster's figure onto the screen in timed stages and removes it once a kept object is
 * gone. show_monster_t creates a monster_t and finishes; the monster_t registers itself with the
 * battle core, adds its figure to the drawing tree and may start an effect. Each advance then runs
 * the timers entry, slide, follow and exit, which set position and fade, and place_figure copies
 * these to the figure. In slide, follow and exit 0 means waiting and NaN means done, whereas entry
 * uses 0 for done.
 */
#include "battle/presentation/monster_display.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "battle/presentation/effect_cmd/effect_commands.h"
#include "battle/presentation/text_format.h"
#include "rlib/core.h"
#include "rlib/renderer.h"
#include "rlib/screen.h"
#include "rlib/sprite_drawer.h"
#include "shell/shell_state.h"

namespace ronsel::battle {

namespace {

constexpr double kMonsterNaN = std::numeric_limits<double>::quiet_NaN();

// Plays a btEffect entry with one positional mark at p as its source and
// targets.
void play_entry_at_point(int32_t id, const win::D3DXVECTOR3& p) {
    const effect::command_entry* entry = effect::find_entry(id);
    if (!entry) return;
    const std::vector<std::weak_ptr<unit::unit_t>> none;
    weak_units_marker_t targets(&none, mark_t::at(p));
    mark_t self = mark_t::at(p);
    // The same mark serves as source and as both target lists. No unit or grid cell stands behind
    // it, so the cell is a default one and the area is empty.
    effect::run_commands(*entry, self, grid_position_t{}, {}, targets, targets);
}

}  // namespace

std::shared_ptr<shape::sprite_like_drawer_t> make_unit_figure(const bt_monster_t& record) {
    const presentation::monster_display_t d = presentation::monster_display(record);
    // Picture 0 means no figure; monster_t then runs its timers without one.
    if (d.picture == 0) return nullptr;
    basic_string_t<char> path;
    // The sign picks the drawer and the absolute value the path: -12 and 12 both give number 012,
    // the first as an articulated figure, the second as a sprite.
    string_format(path, "unit\\ch%03lld", static_cast<long long>(std::llabs(static_cast<long long>(d.picture))));
    const bool flip = (d.flags & 2u) != 0;
    std::shared_ptr<shape::sprite_like_drawer_t> figure;
    if (d.picture < 0)
        figure = std::make_shared<shape::articulated_drawer_t>(path.c_str(), d.idle.c_str(), flip, d.figure_scale);
    else
        figure = std::make_shared<shape::sprite_drawer_t>(path.c_str(), d.idle.c_str(), flip, d.figure_scale);
    figure->attributes.alpha = 0.0;  // invisible until the display fades it in
    return figure;
}

std::shared_ptr<driver::drivable_t> make_show_monster(core::core_t& core, const bt_monster_t& record,
                                                      std::weak_ptr<void> keep) {
    return std::make_shared<unit::detail::show_monster_t>(core, record, std::move(keep));
}

}  // namespace ronsel::battle

namespace ronsel::battle::unit::detail {

monster_t::monster_t(const std::shared_ptr<monster_t>& self, core::core_t& core, const bt_monster_t& source,
                     std::weak_ptr<void> keep_)
    : enable_pre_shared_from_this(self), keep(std::move(keep_)), record(presentation::monster_display(source)) {
    const float x = record.base_x, y = record.base_y;
    // For a base of (0, 0) the figure starts at A (200, 300), rises to B (200, 200) and later
    // slides to C (450, 200).
    a[0] = x + 200.0f, a[1] = y + 300.0f;
    b[0] = x + 200.0f, b[1] = y + 200.0f;
    c[0] = x + 450.0f, c[1] = y + 200.0f;
    position[0] = a[0], position[1] = a[1];
    suicidable_t::attach(core.owned, self);
    core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));

    figure = make_unit_figure(source);
    if (figure) {
        if (figure->drawer::node_t::priority() != kFigureOrder) figure->drawer::node_t::set_priority(kFigureOrder);
        // Position and alpha are set before the figure enters the tree, so it never shows there at
        // a default place.
        place_figure();
        if (core.drawer_root) core.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(figure));
        // Only a figure that is also an advancer node gets time steps, hence the cast at run time.
        if (auto moving = std::dynamic_pointer_cast<advancer::node_t>(figure)) core.advancers.add_weak(moving);
    }

    if (record.effect_id != 0) {
        // The ground under the point where the figure comes to rest.
        const win::RECT v = current_screen_layout().viewport;
        const double scale = shell::shell_state().view_scale;
        // Virtual units become pixels: with a 1280 x 720 viewport at the origin and a scale of
        // 1.5, B (200, 200) lands on (940, 660).
        const float sx = float(double(b[0]) * scale + double(v.left + (v.right - v.left) / 2));
        const float sy = float(double(b[1]) * scale + double(v.top + (v.bottom - v.top) / 2));
        const win::D3DXVECTOR3 w = renderer::pick_on_plane(sx, sy, renderer::ground_plane(0.0f));
        // A NaN height from the pick counts as 0, so effect_height is still added to a usable
        // number.
        const float wy = std::isnan(w.y) ? 0.0f : w.y;
        play_entry_at_point(record.effect_id, win::D3DXVECTOR3(w.x, wy + record.effect_height, w.z));
    }
}

void monster_t::play(const std::string& name, bool loop) {
    motion = name;
    motion_loops = loop;
    if (figure) figure->play(name.c_str(), loop);
}

void monster_t::place_figure() {
    if (!figure) return;
    figure->attributes.alpha = fade;
    figure->attributes.x = position[0];
    figure->attributes.y = position[1];
}

void monster_t::advance(inputter::state_t& state) {
    // Done once it has left its owner list (a holder may keep it a while).
    if (!state.running || !owner()) return;
    const double dt = state.elapsed;
    elapsed += dt;

    // The entry: up from A to B while fading in.
    if (entry != 0.0) {
        entry += 2.0 * dt;
        if (entry < 1.0) {
            fade = entry;
            // The square root makes the move quick at first and slow at the end: at entry 0.25 the
            // figure is halfway to B but only a quarter faded in.
            const double s = std::sqrt(entry);
            position[0] = float(a[0] + (b[0] - a[0]) * s);
            position[1] = float(a[1] + (b[1] - a[1]) * s);
        } else {
            entry = 0.0;
            fade = 1.0;
            position[0] = b[0], position[1] = b[1];
        }
    }

    // The slide from B to C, begun at 0.7 s; it moves from the next frame on.
    if (!std::isnan(slide)) {
        if (slide == 0.0) {
            if (elapsed >= 0.7) {
                // follow starts together with the slide, so its delay counts from here and not
                // from the creation. Its block below already adds this frame's time.
                slide = kRunning;
                follow = record.follow.empty() ? kMonsterNaN : kRunning;
                if (!record.entrance.empty() && figure) {
                    // Bit 8 of the flags makes the entrance motion play once; without it the
                    // motion loops.
                    play(record.entrance, (record.flags & 8u) == 0);
                    motion_played = true;
                }
            }
        } else if (slide > 0.0) {
            slide += 2.0 * dt;
            if (slide < 1.0) {
                const double s = std::sqrt(slide);
                position[0] = float(b[0] + (c[0] - b[0]) * s);
                position[1] = float(b[1] + (c[1] - b[1]) * s);
            } else {
                position[0] = c[0], position[1] = c[1];
                // NaN ends the slide for good; a 0 would start it again, since elapsed stays above
                // 0.7.
                slide = kMonsterNaN;
            }
        }
    }

    // The follow motion, once, after its delay.
    if (!std::isnan(follow) && follow != 0.0) {
        follow += dt;
        if (follow >= double(record.follow_delay)) {
            follow = kMonsterNaN;
            if (!record.follow.empty() && figure) {
                play(record.follow, false);
                motion_played = true;
            }
        }
    }

    // The exit: waits for the kept object to go, then fades out.
    if (!std::isnan(exit)) {
        if (exit == 0.0) {
            // A keep that never held an object counts as expired too. This block comes after the
            // entry, so its fade wins if the object goes while the figure is still fading in.
            if (keep.expired()) {
                exit = 1.0;
                // Only a figure that has left its idle motion needs to be put back into it.
                if (motion_played) play(record.idle, true);
            }
        } else {
            exit -= 2.0 * dt;
            if (exit > 0.0) {
                fade = exit;
            } else {
                fade = 0.0;
                exit = kMonsterNaN;
                // The return below skips the usual place_figure at the end, so the zero alpha has
                // to reach the figure here.
                place_figure();
                // Leaving the owner list may destroy this node: nothing after it.
                suicide();
                return;
            }
        }
    }
    place_figure();
}

show_monster_t::show_monster_t(core::core_t& core_, const bt_monster_t& record, std::weak_ptr<void> keep)
    : core(core_.weak_from_this()), record(record), keep(std::move(keep)) {}

void show_monster_t::on_start() {
    // The returned pointer is dropped: the monster_t lives on through what its constructor
    // registered with the core, and the step ends without waiting for it. If the battle is gone,
    // nothing is made.
    if (std::shared_ptr<core::core_t> battle = core.lock()) (void)pre_shared_make<monster_t>(*battle, record, keep);
    finish();
}

}  // namespace ronsel::battle::unit::detail
