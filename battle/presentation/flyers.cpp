/*
 * Moves figures across the battle scene: a flyer that bursts into two splashes, one that goes out
 * and comes back, and a stampede of runners sent off in pairs. Each object enters the core's owner
 * list and its advancers when made, and leaves through suicide(), after which it must not be
 * touched. For the flyers and splashes, advance() keeps the time and any movement, and pre_draw()
 * turns the position into the puppet's place on the screen. The entry points do nothing without an
 * active battle.
 */
#include "battle/presentation/flyers.h"

#include <cmath>

#include "battle/data/master_tables.h"
#include "battle/presentation/presentation_effects.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_steps.h"
#include "foundation/system/random.h"
#include "rlib/core.h"
#include "rlib/puppet2d.h"

namespace ronsel::battle {

namespace {

// Only a starting value: figure_placement_t::place() replaces it with the order that comes from
// the projection.
constexpr int32_t kFigureDrawPriority = int32_t(0x8000FFFEu);

// The size factor of a btUnit record (1.0 without one).
float flyer_size_factor(int32_t race) {
    const bt_unit_t* record = find_first_bt_unit(race);
    return record ? record->size : 1.0f;
}

std::shared_ptr<puppet::puppet2d_t> flyer_puppet(core::core_t& core, const std::string& path, const char* motion,
                                                 bool articulated, bool mirrored) {
    std::shared_ptr<puppet::puppet2d_t> p =
        articulated ? puppet::make_articulated_puppet(core, path.c_str(), puppet::string_t(motion), false, 1,
                                                      kFigureDrawPriority, 1.0f)
                    : puppet::make_sprite_puppet(core, path.c_str(), puppet::string_t(motion), false, 1,
                                                 kFigureDrawPriority, 1.0f);
    // A puppet that could not be made is returned as null. The flyers then still run their course,
    // just without a picture.
    if (p) {
        p->attributes.absolute = true;
        p->flip_x = mirrored;
    }
    return p;
}

void flyer_join_pre_tree(core::core_t& core, const std::shared_ptr<drawer::pre::node_t>& node) {
    if (core.drawer_root) core.drawer_root->pre_tree.add_weak(node);
}

win::D3DXVECTOR3 flyer_lerp(const win::D3DXVECTOR3& a, const win::D3DXVECTOR3& b, double f) {
    // With equal ends the fraction plays no part, so even one that is not finite gives the point
    // itself. Otherwise f is not clamped, and a value above 1 goes past b, which the look-ahead
    // point relies on.
    if (a.x == b.x && a.y == b.y && a.z == b.z) return a;
    return win::D3DXVECTOR3(float(a.x + (b.x - a.x) * f), float(a.y + (b.y - a.y) * f), float(a.z + (b.z - a.z) * f));
}

// The arc height at fraction f of a leg: 0 at both ends, 1 half way.
double flyer_arc(double f) { return 1.0 - (2.0 * f - 1.0) * (2.0 * f - 1.0); }

}  // namespace

// The upper 24 bits scaled by 2 to the power of -24: from 0 up to, but never reaching, 1.
double draw24(xorshift128_t& random) { return double(random.next() >> 8) * (1.0 / 16777216.0); }
double draw53(xorshift128_t& random) { return random.next_uint53() * (1.0 / 9007199254740992.0); }

void figure_placement_t::place(puppet::puppet2d_t* puppet, const win::D3DXVECTOR3& point, float size,
                               int32_t order_offset) {
    if (!puppet) return;
    // The test sees only the anchor and the point. A new size or order offset alone is therefore
    // not applied until the projection or the point changes; the figures here keep both fixed for
    // life.
    if (placed && screen_projection().unchanged(anchor, point)) return;
    anchor.range = &kUnitPriorityRange;
    anchor.scale_factor = size;
    const projection_t p = screen_projection().project(anchor, point);
    placed = true;
    puppet->scale_x = puppet->scale_y = p.scale;
    puppet->x = p.x;
    puppet->y = p.y;
    puppet->depth = p.depth;
    puppet->placement_dirty = true;
    if (auto* node = dynamic_cast<drawer::node_t*>(puppet)) {
        const int32_t order = p.order + order_offset;
        // The offset separates figures that share a point: with a projected order of 500, offsets
        // of 5 and -5 give 505 and 495. The priority is set only when it differs.
        if (node->priority() != order) node->set_priority(order);
    }
}

flyer_t::flyer_t(const std::shared_ptr<flyer_t>& self, core::core_t& core, const win::D3DXVECTOR3& start,
                 const win::D3DXVECTOR3& target)
    : start(start), target(target), current(start) {
    // The owner list keeps the flyer alive and the advancers hold it weakly, so the code that
    // makes one need not keep the result.
    suicidable_t::attach(core.owned, self);
    core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
}

// ---- corvo flyer --------------------------------------------------------------------------

corvo_flyer_t::corvo_flyer_t(const std::shared_ptr<corvo_flyer_t>& self, core::core_t& core_,
                             const win::D3DXVECTOR3& start, const win::D3DXVECTOR3& target, double duration,
                             float size_, float satellite_factor)
    : flyer_t(self, core_, start, target),
      enable_pre_shared_from_this(self),
      core(&core_),
      size(flyer_size_factor(1060) * size_),
      satellite_size(size * satellite_factor),
      duration(duration),
      look_ahead(start) {
    // Sets both points before the first draw, which may come before the first running update.
    compute_path();
    flyer_join_pre_tree(core_, self);
    puppet = flyer_puppet(core_, "unit\\ch1060a", "DOKU_01", false, true);
}

win::D3DXVECTOR3 corvo_flyer_t::path_at(double c) const {
    win::D3DXVECTOR3 p = flyer_lerp(start, target, c);
    // Lifts the straight line by up to 2 units half way; at c = 0.25 the arc is 0.75 and the lift
    // 1.5. Just past the end the arc turns negative, so the look-ahead point still leads downward
    // there.
    p.y = float(p.y + 2.0 * flyer_arc(c));
    return p;
}

void corvo_flyer_t::compute_path() {
    // A flight of no time is at its end from the start.
    const double c = duration > 0.0 ? elapsed / duration : 1.0;
    current = path_at(c);
    // A hundredth of the flight ahead: pre_draw() takes the heading from the step between the two
    // points.
    look_ahead = path_at(c + 0.01);
}

void corvo_flyer_t::advance(inputter::state_t& state) {
    // Done once it has left its owner list (a holder may keep it a while).
    if (!state.running || !owner()) return;
    elapsed += state.elapsed;
    if (elapsed < duration) {
        compute_path();
        return;
    }
    // The last computed point lies short of the end, so the splashes are placed at the exact
    // target instead.
    current = target;
    (void)pre_shared_make<satellite_t>(*core, current, satellite_size, "DOKU_02", 5);
    (void)pre_shared_make<satellite_t>(*core, current, satellite_size, "DOKU_03", -5);
    // Leaving the owner list may destroy this flyer: nothing after it.
    suicide();
}

void corvo_flyer_t::pre_draw(drawer::draw_context_t&) {
    if (!puppet) return;
    placement.place(puppet.get(), current, size);
    const win::D3DXVECTOR3 a = renderer::project(current);
    const win::D3DXVECTOR3 b = renderer::project(look_ahead);
    // The heading is measured between the projected points, not in the scene, so it follows the
    // camera. A step of (10, 10) gives about -0.785.
    const float rotation = -std::atan2(b.y - a.y, b.x - a.x);
    // A projection that yields no finite angle leaves the last rotation in place. The finite test
    // is needed as well as the comparison, since NaN differs from every value and would be stored.
    if (std::isfinite(rotation) && rotation != puppet->rotation) {
        puppet->rotation = rotation;
        puppet->placement_dirty = true;
    }
}

corvo_flyer_t::satellite_t::satellite_t(const std::shared_ptr<satellite_t>& self, core::core_t& core,
                                        const win::D3DXVECTOR3& position, float size, const char* motion,
                                        int32_t order_offset)
    : enable_pre_shared_from_this(self), size(size), order_offset(order_offset), position(position) {
    suicidable_t::attach(core.owned, self);
    core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    flyer_join_pre_tree(core, self);
    puppet = flyer_puppet(core, "unit\\ch1060a", "STAND_01", false, true);
    // The puppet is made with a standing motion and switched at once to the splash motion the
    // caller named.
    if (puppet) puppet->play_named(puppet::string_t(motion), false);
}

void corvo_flyer_t::satellite_t::advance(inputter::state_t& state) {
    // Done once it has left its owner list (a holder may keep it a while).
    if (!state.running || !owner()) return;
    life -= state.elapsed;
    // Leaving the owner list may destroy this splash: nothing after it.
    if (life <= 0.0) suicide();
}

void corvo_flyer_t::satellite_t::pre_draw(drawer::draw_context_t&) {
    // The position never changes, so after the first time the splash is placed again only when the
    // projection changes.
    placement.place(puppet.get(), position, size, order_offset);
}

// ---- skeleton flyer -----------------------------------------------------------------------

skeleton_flyer_t::skeleton_flyer_t(const std::shared_ptr<skeleton_flyer_t>& self, core::core_t& core,
                                   const win::D3DXVECTOR3& start, const win::D3DXVECTOR3& target, double duration,
                                   float size_, int32_t unit_id)
    : flyer_t(self, core, start, target),
      enable_pre_shared_from_this(self),
      size(flyer_size_factor(unit_id) * size_),
      duration(duration) {
    flyer_join_pre_tree(core, self);
    puppet = flyer_puppet(core, unit::detail::unit_puppet_path(unit_id) + "a", "ATTACK", true, false);
}

void skeleton_flyer_t::advance(inputter::state_t& state) {
    // Done once it has left its owner list (a holder may keep it a while).
    if (!state.running || !owner()) return;
    elapsed += state.elapsed;
    // A leg of no time (or one that no number describes) ends at once.
    while (elapsed >= duration || !(duration > 0.0)) {
        if (returning) {
            current = target;  // the first leg's start
            // Leaving the owner list may destroy this flyer: nothing after it.
            suicide();
            return;
        }
        returning = true;
        // Time beyond the first leg counts toward the way back, which lasts 1.5 times as long.
        // With a duration of 1.0 and 1.2 elapsed, 0.2 of 1.5 is used, about 13 percent. A step
        // long enough for both legs ends the flight in the same call.
        elapsed -= duration;
        duration *= 1.5;
        // The way back runs through the same interpolation, so the ends change places; from here
        // on target is where the flight began.
        std::swap(start, target);
    }
    const double f = elapsed / duration;
    current = flyer_lerp(start, target, f);
    // Only the way back is arched, up to 8 units half way; the way out is a straight line.
    if (returning) current.y = float(current.y + 8.0 * flyer_arc(f));
}

void skeleton_flyer_t::pre_draw(drawer::draw_context_t&) { placement.place(puppet.get(), current, size); }

// ---- the stampede -------------------------------------------------------------------------

overrun_t::overrun_t(const std::shared_ptr<overrun_t>& self, core::core_t& core, const bt_unit_t* record,
                     float scale, const win::D3DXVECTOR3& start, const win::D3DXVECTOR3& target, double duration)
    : enable_pre_shared_from_this(self), start(start), target(target) {
    xorshift128_t& random = global_xorshift128();
    const uint32_t k = random.next();
    // The remainder 0 to 3 gives one of four sizes: 0.6, 0.9, 1.2 or 1.5 times the scale.
    size = float((double(int32_t(k % 4)) - 2.0) * 0.3 + 1.2) * scale;
    body = std::make_unique<unit::detail::outer_t>(core.shared_from_this(), record, size, record ? record->picture : 0,
                                                   2, start);
    core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    suicidable_t::attach(core.owned, self);
    // This move sets the runner's lifetime: advance() removes the runner once the body is no
    // longer driving.
    body->driver()->push(body->make_move_straight(target, duration, 1.0f));
    const char* run = draw24(random) < 0.2 ? "RUN2" : "RUN";
    if (body->body().puppet) motion = body->body().puppet->add_passive(puppet::string_t(run), false, 0);
    // About one runner in five rolls, starting between 50 and 80 percent of the way through: for a
    // 2-second run, from 1.0 to 1.6 s.
    if (draw24(random) < 0.2) roll_timer = draw53(random) * duration * 0.3 + duration * 0.5;
}

overrun_t::~overrun_t() = default;

void overrun_t::advance(inputter::state_t& state) {
    // Done once it has left its owner list (a holder may keep it a while).
    if (!state.running || !owner()) return;
    xorshift128_t& random = global_xorshift128();
    dust_timer -= state.elapsed;
    if (dust_timer < 0.0) {
        // Added to the timer rather than set, so lateness carries over and puffs keep to one every
        // 0.1 to 0.15 s on average, with at most one in each update.
        dust_timer += draw53(random) * 0.05 + 0.1;
        const win::D3DXVECTOR3 drift(3.0f, 0.0f, 0.0f);
        const win::D3DXVECTOR3& at = body->body().position;
        presentation::effect_spawner().dust_puff(win::D3DXVECTOR3(at.x, at.y + 0.5f, at.z), 3.0f * size, &drift);
    }
    if (roll_timer > 0.0) {
        // The timer counts only while above zero, so it crosses zero once and the roll is started
        // once.
        roll_timer -= state.elapsed;
        if (roll_timer <= 0.0 && body->body().puppet)
            motion = body->body().puppet->add_passive(puppet::string_t("ROLL"), false, 0);
    }
    // The move is over: the runner leaves with its body. Nothing after it.
    if (!body->driving()) suicide();
}

overruns_t::overruns_t(const std::shared_ptr<overruns_t>& self, core::core_t& core_, const bt_unit_t* a,
                       const bt_unit_t* b, const bt_unit_t* c, const win::D3DXVECTOR3& centre, double kept,
                       float scale)
    : enable_pre_shared_from_this(self), core(&core_), records{a, b, c}, centre(centre), kept(kept), scale(scale) {
    suicidable_t::attach(core_.owned, self);
    core_.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    xorshift128_t& random = global_xorshift128();
    // Four rounds of 11 lanes, from -15 to 15 in steps of 3, make 44 runs.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::pair<win::D3DXVECTOR3, win::D3DXVECTOR3>> runs;
        for (int lane = -15; lane <= 15; lane += 3) {
            const double u1 = draw24(random), u2 = draw24(random);
            // Both ends are shifted sideways by up to 1.5, half the gap between lanes, so
            // neighbouring lanes meet but do not cross over at the ends.
            runs.push_back({centre + win::D3DXVECTOR3(-58.0f, 0.0f, float(u1 * 3.0 - 1.5 + lane)),
                            centre + win::D3DXVECTOR3(35.0f, 0.0f, float(u2 * 3.0 - 1.5 + lane))});
        }
        // Shuffled within its round, so each lane is used once before any comes again. Runs are
        // taken from the back, so the round made last starts first.
        for (size_t i = runs.size() - 1; i > 0; --i) std::swap(runs[i], runs[random.next() % (i + 1)]);
        pending.insert(pending.end(), runs.begin(), runs.end());
    }
    launch();
    // Making the runners takes a while: the core's next update with time runs with none.
    core_.first_update = true;
}

bool overruns_t::launch() {
    xorshift128_t& random = global_xorshift128();
    // The 44 runs leave in 22 pairs, and the last pair still returns true. It is the launch after
    // it that finds the list empty and removes the stampede.
    if (pending.empty()) {
        suicide();
        return false;
    }
    launch_timer = draw53(random) * 0.03 + 0.07;
    for (int i = 0; i < 2; ++i) {
        // Becomes the running time, from 2.0 up to 2.5 s, so runners in a pair cover the distance
        // at different speeds.
        const double d = draw53(random);
        const uint32_t k = random.next();
        // Of eight equally likely remainders, one picks the second record, one the third, and the
        // other six the first.
        const bt_unit_t* record = k % 8 == 0 ? records[1] : k % 8 == 1 ? records[2] : records[0];
        const auto run = pending.back();
        pending.pop_back();
        (void)pre_shared_make<overrun_t>(*core, record, scale, run.first, run.second, d * 0.5 + 2.0);
        // Stops before a second runner is taken from an empty list, as would happen with an odd
        // number of runs.
        if (i == 0 && pending.empty()) {
            suicide();
            return false;
        }
    }
    return true;
}

void overruns_t::advance(inputter::state_t& state) {
    // Done once it has left its owner list (a holder may keep it a while).
    if (!state.running || !owner()) return;
    launch_timer -= state.elapsed;
    if (launch_timer <= 0.0) launch();  // may remove this stampede: nothing after it
}

// ---- entry points -------------------------------------------------------------------------

void start_corvo_flyer(const win::D3DXVECTOR3& start, const win::D3DXVECTOR3& target, double duration, float size,
                       float satellite_factor) {
    // The shared pointer keeps the core alive while the flyer is being made; afterwards the flyer
    // belongs to the core's owner list.
    if (std::shared_ptr<core::core_t> core = active_battle())
        (void)pre_shared_make<corvo_flyer_t>(*core, start, target, duration, size, satellite_factor);
}

void start_skeleton_flyer(const win::D3DXVECTOR3& start, const win::D3DXVECTOR3& target, double duration,
                          float size, int32_t unit_id) {
    if (std::shared_ptr<core::core_t> core = active_battle())
        (void)pre_shared_make<skeleton_flyer_t>(*core, start, target, duration, size, unit_id);
}

void start_stampede(const win::D3DXVECTOR3& centre, double kept, float scale) {
    std::shared_ptr<core::core_t> core = active_battle();
    if (!core) return;
    const bt_unit_t* a = find_first_bt_unit(9997);
    // The first record is required, since it also stands in for the other two when they are not
    // found.
    if (!a) return;
    const bt_unit_t* b = find_first_bt_unit(9998);
    const bt_unit_t* c = find_first_bt_unit(9999);
    (void)pre_shared_make<overruns_t>(*core, a, b ? b : a, c ? c : a, centre, kept, scale);
}

}  // namespace ronsel::battle
