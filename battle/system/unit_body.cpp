#include "battle/system/unit_body.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

#include "battle/data/bt_config.h"
#include "battle/data/bt_log.h"
#include "battle/data/master_tables.h"
#include "battle/data/unit_data.h"
#include "foundation/system/random.h"
#include "foundation/system/seam_log.h"
#include "media/d3d/d3d_texture.h"
#include "rlib/core.h"
#include "rlib/image_drawer.h"
#include "rlib/puppet.h"
#include "rlib/puppet2d.h"

namespace ronsel::battle {

// NaN is unequal to everything, itself included, so a stored invalid point differs from whatever
// is compared with it next and forces an update.
win::D3DXVECTOR3 invalid_point() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan, nan};
}

namespace unit {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSmallestScale = 1.1754944e-38f;  // the smallest normal float
constexpr int32_t kShadowOrder = -2147483647;
// The blend preset of the shadow: the destination less the source by its alpha.
constexpr int32_t kShadowBlend = 6;

// Nearest whole pixel, ties to even (the default rounding mode).
float round_pixel(float v) { return std::nearbyint(v); }

bool same_point(const win::D3DXVECTOR3& a, const win::D3DXVECTOR3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

using last_positions_t = std::map<std::weak_ptr<unit_t>, win::D3DXVECTOR3, std::owner_less<>>;
// Keys are ordered by ownership, not by address, so an entry can still be found after its unit has
// died. The key keeps the control block in existence, so a later unit cannot be mistaken for the
// old one. Entries stay until clear_last_positions.
last_positions_t& last_positions() {
    static last_positions_t positions;
    return positions;
}

// A body without unit record reads every record value as 0.
const bt_unit_t& empty_record() {
    static const bt_unit_t record{};
    return record;
}

std::shared_ptr<puppet::puppet_t> rlib_puppet_maker(core::core_t& battle, const char* path, bool articulated) {
    const puppet::string_t stand("STAND");
    // Parameters of every unit puppet: randomized start, advancer priority 1,
    // drawing priority 0x8000FFFE (the projected draw order replaces it), scale 1.
    const int32_t drawing = int32_t(0x8000FFFEu);
    if (articulated) return puppet::make_articulated_puppet(battle, path, stand, true, 1, drawing, 1.0f);
    return puppet::make_sprite_puppet(battle, path, stand, true, 1, drawing, 1.0f);
}

// The maker used for unit puppets; set_unit_puppet_maker replaces it, and passing null brings back
// the default.
detail::puppet_maker_t g_puppet_maker = rlib_puppet_maker;

// A new puppet of a picture change takes over the old one's state: the held
// factors, the idle overrides still held ("DOWN", "DEAD", a passive motion of
// a step) and the passive motion chosen without them. The holders' requests
// now belong to the new puppet, so releasing one makes it choose again.
void carry_puppet_state(puppet::puppet_t& old, const std::shared_ptr<puppet::puppet_t>& made) {
    // Must run while the old puppet still exists, because factors and entries are taken out of it
    // rather than copied.
    made->swap_factors(old);
    made->passive_entries = std::move(old.passive_entries);
    old.passive_entries.clear();
    for (const puppet::puppet_t::passive_entry_t& entry : made->passive_entries)
        if (std::shared_ptr<puppet::puppet_t::source_t> source = entry.source.lock()) source->owner = made;
    made->default_passive_name = old.default_passive_name;
    made->default_passive_randomize = old.default_passive_randomize;
    // Makes the new puppet choose its passive motion again from the entries it has just received.
    made->passive_dirty = true;
}

}  // namespace

// ---- snapshots and last positions

std::shared_ptr<visual_status_t> make_visual_status(uint64_t& counter, unit_dat_t& data,
                                                    std::vector<int32_t> condition_ids) {
    auto s = std::make_shared<visual_status_t>();
    // Incremented before use: a counter at 0 numbers its first snapshot 1, and later snapshots of
    // the same counter have higher numbers.
    s->sequence = ++counter;
    s->unit_id = data.race_id();
    s->attack_element = data.attack_element();
    s->level = data.level();
    s->hp = data.current_hp();
    s->mp = data.current_mp();
    const status_t& total = data.total_status();
    s->max_hp = total.max_hp;
    s->max_mp = total.max_mp;
    s->conditions = std::move(condition_ids);
    return s;
}

void record_last_position(const std::weak_ptr<unit_t>& unit, const win::D3DXVECTOR3& point) {
    last_positions()[unit] = point;
}

// A unit without a recorded point answers NaN coordinates, so callers must be ready for an invalid
// point.
win::D3DXVECTOR3 last_position(const std::weak_ptr<unit_t>& unit) {
    auto it = last_positions().find(unit);
    return it == last_positions().end() ? invalid_point() : it->second;
}

void clear_last_positions() { last_positions().clear(); }

std::size_t last_position_count() { return last_positions().size(); }

namespace detail {

// ---- puppet

std::string unit_puppet_path(int32_t picture) {
    char path[32];
    // The sign is dropped here and picks the puppet kind in make_unit_puppet: -7 gives ch007 and
    // an articulated puppet, 7 the same path and a sprite. Widening first keeps the absolute value
    // defined for the lowest int32_t. Three digits are a minimum, so 1234 gives ch1234.
    std::snprintf(path, sizeof path, "unit\\ch%03lld", std::llabs(static_cast<long long>(picture)));
    return path;
}

void set_unit_puppet_maker(puppet_maker_t maker) { g_puppet_maker = maker ? maker : rlib_puppet_maker; }

std::shared_ptr<puppet::puppet_t> make_unit_puppet(core::core_t& battle, int32_t picture, bool mirrored,
                                                   bool half_resolution) {
    const std::string path = unit_puppet_path(picture);
    std::shared_ptr<puppet::puppet_t> made;
    if (half_resolution) {
        // The divisor is a global setting, so it is changed just around the loading and then put
        // back; otherwise textures loaded later would be reduced too.
        const UINT saved = D3D_GetTextureDivisor();
        D3D_SetTextureDivisor(2);
        made = g_puppet_maker(battle, path.c_str(), picture < 0);
        D3D_SetTextureDivisor(saved);
    } else {
        made = g_puppet_maker(battle, path.c_str(), picture < 0);
    }
    if (made && !made->is_loaded()) made.reset();  // a puppet without content counts as none
    if (auto* placed = dynamic_cast<puppet::puppet2d_t*>(made.get())) {
        // The placement is marked dirty only when the flip really changes.
        if (placed->flip_x != mirrored) {
            placed->flip_x = mirrored;
            placed->placement_dirty = true;
        }
        // Placed in screen pixels by the body: its drawing ignores the tree's offset.
        placed->attributes.absolute = true;
    }
    return made;
}

// ---- construction

inner_t::inner_t(const std::shared_ptr<inner_t>& self_ref, const std::shared_ptr<core::core_t>& battle,
                 const bt_unit_t* unit_record, float unit_scale, int32_t picture_number, int32_t unit_side,
                 const win::D3DXVECTOR3& grid_point)
    : enable_pre_shared_from_this<inner_t>(self_ref),
      core(battle),
      self(self_ref),
      record_(unit_record ? unit_record : &empty_record()) {
    const bt_unit_t& r = *record_;
    // The record's size times the caller's factor; later distances and heights are multiplied by
    // it.
    scale = r.size * unit_scale;
    // The projected scale is the screen size of one world unit times the
    // body's size, so that a puppet's pixels are drawn in proportion to it.
    projector.anchor.scale_factor = scale;
    side = unit_side;
    side1 = unit_side == 1;
    float h = r.hover_height;
    // Bit 0 of the flags gives the swaying hover. Start phase and speed are random, so that units
    // do not sway in step: the phase is one of eight steps of 45 degrees, the speed one of 0.8,
    // 0.9, 1.0, 1.1 or 1.2. A draw whose low bits are 2 starts at 90 degrees, 0.45 above the base
    // height.
    if (r.flags & 1u) {
        hover = std::make_unique<hover_t>();
        xorshift128_t& g = global_xorshift128();
        hover->phase = double(g.next() & 7u) * (kPi / 4.0);
        hover->speed = double(g.next() % 5u) * 0.1 + 0.8;
        hover->base_height = r.hover_height;
        h = float(hover->base_height + 0.45 * std::sin(hover->phase));
    }
    home = grid_point;
    offset = {0.0f, h, 0.0f};
    position = home;
    // Depends on the height and not on the sway flag: a body held still above the ground also
    // needs its foot point projected separately.
    if (r.hover_height != 0.0f) hover_projector = std::make_unique<projector_t>();
    // Picture number 0 means "use the record's own".
    picture = picture_number != 0 ? picture_number : int32_t(r.picture);

    // A body without record, or without a battle, gets neither puppet nor shadow; the methods
    // below therefore test for both.
    if (unit_record && battle) {
        shadow = std::make_shared<shape::named_image_drawer_t>("shadow");
        puppet = make_unit_puppet(*battle, picture, (r.flags & 2u) != 0, (r.flags & 0x40u) != 0);
    }
    if (battle) {
        // The body is entered weakly, so the pre-draw and advance lists do not keep it alive.
        if (battle->drawer_root) battle->drawer_root->pre_tree.add_weak(std::shared_ptr<drawer::pre::node_t>(self_ref));
        battle->advancers.add_weak(std::shared_ptr<advancer::node_t>(self_ref));
        if (shadow && battle->drawer_root) {
            shadow->set_priority(kShadowOrder);
            // At the foot point in screen pixels, darkening what lies under it
            // (the reverse-subtract blend), at half strength.
            shadow->attributes.absolute = true;
            shadow->attributes.blend_index = kShadowBlend;
            shadow->attributes.alpha = 0.5;
            battle->drawer_root->add(shadow);
        }
    }
    // A body without record (the bare body of step tests) waits for its first pre-draw pass.
    if (unit_record) update_placement();
}

inner_t::~inner_t() = default;

// A bare body without record, puppet or shadow, on side 0 at the origin.
std::shared_ptr<inner_t> inner_t::make(const std::shared_ptr<core::core_t>& core) {
    return pre_shared_make<inner_t>(core, nullptr, 1.0f, 0, 0, win::D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

// ---- per frame

bool projector_t::current(const win::D3DXVECTOR3& point) const {
    // A cached projection counts as current only if neither the point nor what the screen
    // projection compares for this anchor has changed.
    return cached && screen_projection().unchanged(anchor, point);
}

const projection_t& projector_t::project(const win::D3DXVECTOR3& point) {
    projected = screen_projection().project(anchor, point);
    cached = true;
    return projected;
}

// Step drivers are polled even while the battle is not running; the sway stands still then. Its
// reach, 1.5 times 0.3, is the same 0.45 the constructor uses, so the first frame does not jump.
void inner_t::advance(inputter::state_t& state) {
    drivers.poll();
    if (hover && state.running) {
        hover->phase += hover->speed * state.elapsed;
        offset.y = float(hover->base_height + std::sin(hover->phase) * 1.5 * 0.3);
    }
}

// Works in three steps: the foot of a raised body, then the body itself, then the listeners. Each
// projection is skipped while it is still current, and listeners are called at most once per pass.
void inner_t::update_placement() {
    const bt_unit_t& r = *record_;
    if (shadow && puppet) shadow->attributes.alpha = puppet_opacity() * 0.5;

    bool hover_moved = false;
    // Projects the position without its offset. Listeners get this foot point as their anchor, so
    // a change of it alone is enough to tell them.
    if (hover_projector && !hover_projector->current(position)) {
        const projection_t& foot = hover_projector->project(position);
        const win::D3DXVECTOR3 at(round_pixel(foot.x), round_pixel(foot.y), foot.depth);
        if (!same_point(at, hover_projector->screen)) {
            hover_projector->screen = at;
            hover_moved = true;
        }
    }

    const win::D3DXVECTOR3 target = position + offset;
    if (!projector.current(target)) {
        const projection_t p = projector.project(target);
        const float e = p.scale;
        if (auto* placed = dynamic_cast<puppet::puppet2d_t*>(puppet.get())) {
            placed->depth = p.depth;
            // A drawing node's offset is scaled by its own scale when the
            // drawing tree combines it: the offset is the screen point
            // divided by the scale, so that the figure stands on the point.
            const bool divisible = std::isfinite(e) && e != 0.0f;
            placed->x = divisible ? p.x / e : p.x;
            placed->y = divisible ? p.y / e : p.y;
            placed->scale_x = placed->scale_y = e;
            placed->placement_dirty = true;
            if (auto* node = dynamic_cast<drawer::node_t*>(puppet.get())) {
                if (node->priority() != p.order) node->set_priority(p.order);
            }
            draw_order = p.order;
        }
        // The puppet above follows the exact projection, while shadow and listeners wait for a
        // change of a whole pixel or of the scale.
        const float x = round_pixel(p.x), y = round_pixel(p.y);
        // Takes the body's own size back out, leaving the screen size of one world unit.
        const float s = e / scale;
        if (!(x == screen.x && y == screen.y && s == screen_scale)) {
            screen = {x, y, p.depth};
            screen_scale = s;
            screen_width = r.half_width * e * 2.0f;
            screen_height = r.height * e;
            if (shadow) {
                // Uses the ground x and z with the record's shadow height and leaves out the
                // offset, so the shadow does not rise and fall with the sway.
                const projection_t foot = shadow_projector.project({position.x, r.shadow_height, position.z});
                shadow->center_x = foot.x;
                shadow->center_y = foot.y;
                // The height is a third of the width: a shadow size of 1 at a scale of 10 gives 60
                // by 20 pixels.
                shadow->width = r.shadow_size * e * 6.0f;
                shadow->height = shadow->width / 3.0f;
                shadow->touch_locate();
            }
            call_listeners();
            // Returns so that a simultaneous move of the foot point does not call the listeners a
            // second time.
            return;
        }
    }
    if (hover_moved) call_listeners();
}

void inner_t::call_listeners() {
    // Both points are copied before the broadcast, so each listener gets the same values even if
    // one of them moves the body.
    const win::D3DXVECTOR3 anchor = hover_projector ? hover_projector->screen : screen;
    const win::D3DXVECTOR3 at = screen;
    listeners.broadcast([&](placement_listener_t& fn) { fn(at, anchor); });
}

// ---- listeners, picture, puppet

std::shared_ptr<void> inner_t::add_placement_listener(placement_listener_t fn) {
    // An empty function is not registered, and the caller gets a dummy handle. A real listener is
    // called once straight away, so it knows the placement without waiting for a move.
    if (!fn) return dummy_handle(1);
    auto holder = std::make_shared<placement_listener_t>(std::move(fn));
    listeners.add(holder);
    (*holder)(screen, hover_projector ? hover_projector->screen : screen);
    return holder;
}

// Answers true only if the picture was really changed. The new puppet is made first, so a failure
// leaves the old one and its state in place.
bool inner_t::set_picture(int32_t number) {
    if (number == picture) return false;
    std::shared_ptr<core::core_t> battle = core.lock();
    if (!battle) return false;
    const bt_unit_t& r = *record_;
    std::shared_ptr<puppet::puppet_t> made = make_unit_puppet(*battle, number, (r.flags & 2u) != 0,
                                                              (r.flags & 0x40u) != 0);
    if (!made) return false;
    if (puppet) carry_puppet_state(*puppet, made);
    puppet = std::move(made);
    // The new puppet was made with the record's mirroring alone, so the current facing has to be
    // applied to it.
    apply_mirror();
    // The body has not moved, so without forgetting the projections and invalidating the screen
    // point, update_placement would take everything as current and leave the new puppet unplaced.
    projector.forget();
    if (hover_projector) {
        hover_projector->forget();
        hover_projector->screen = invalid_point();
    }
    screen = invalid_point();
    screen_scale = kSmallestScale;
    picture = number;
    update_placement();
    return true;
}

std::shared_ptr<void> inner_t::idle_override(const puppet::string_t& motion, int32_t state) {
    if (!puppet) return dummy_handle();
    std::shared_ptr<void> source = puppet->add_passive(motion, true, state);
    return source ? source : dummy_handle();
}

// The token is remembered weakly: while somebody holds it, later callers share the same one
// instead of adding another factor of 0. Once it has been released, the next call makes a new one.
std::shared_ptr<void> inner_t::hold_token() {
    if (!puppet) return dummy_handle();
    if (auto held = hold_token_.lock()) return held;
    std::shared_ptr<void> made = puppet_factor(0.0);
    hold_token_ = made;
    return made;
}

// Shared in the same way, so two holders at once add one brightness of 0.5 and not two.
std::shared_ptr<void> inner_t::half_token() {
    if (!puppet) return dummy_handle();
    if (auto held = half_token_.lock()) return held;
    std::shared_ptr<void> made = puppet->add_brightness(0.5f);
    half_token_ = made;
    return made;
}

// Without a puppet the value is still handed out, in a token with no effect. A factor below 1
// refreshes the shadow at once; otherwise the shadow follows at the next update_placement.
std::shared_ptr<void> inner_t::puppet_factor(double value) {
    if (!puppet) return std::make_shared<double>(value);
    std::shared_ptr<double> token = puppet->add_factor(value, true);
    if (value < 1.0 && shadow) shadow->attributes.alpha = puppet_opacity() * 0.5;
    return token;
}

// Leaves the shadow alone, unlike puppet_factor; it catches up in update_placement.
std::shared_ptr<double> inner_t::add_alpha_factor(double value) {
    if (!puppet) return std::make_shared<double>(value);
    return puppet->add_factor(value, true);
}

// The token carries no data, and whether it is still held is all that matters. Without a puppet
// the answer is null here, not a dummy handle.
std::shared_ptr<void> inner_t::colour_token() {
    if (!puppet) return nullptr;
    if (auto held = colour_token_.lock()) return held;
    auto made = std::make_shared<int>(0);
    colour_token_ = made;
    return made;
}

void inner_t::apply_mirror() {
    const bool mirrored = (record_->flags & 2u) != 0;
    if (auto* placed = dynamic_cast<puppet::puppet2d_t*>(puppet.get())) {
        // Flipped when exactly one of facing and record mirroring is set; the two together cancel
        // out.
        const bool flip = facing_flag != mirrored;
        if (placed->flip_x != flip) {
            placed->flip_x = flip;
            placed->placement_dirty = true;
        }
    }
}

void inner_t::set_facing(bool flag) {
    facing_flag = flag;
    apply_mirror();
}

// ---- points

win::D3DXVECTOR3 inner_t::point_at(float f) const {
    return {position.x, position.y + record_->height * f * scale, position.z};
}

// Measured from home, so it does not follow a body that is on the move. Side 1 faces towards lower
// x and other sides towards higher x: half width 1, scale 2 and d 0.5 reach 2.5.
win::D3DXVECTOR3 inner_t::front_point(float d) const {
    const float reach = record_->half_width * scale + d;
    return {side1 ? home.x - reach : home.x + reach, home.y, home.z};
}

// across 1 is the body's front edge and up 1 its top; screen y grows downwards, hence the
// subtraction. On side 1 with a width of 80, across 1 lies 40 pixels to the left of the centre.
win::D3DXVECTOR3 inner_t::screen_point_at(float across, float up) const {
    const float c = screen_width * (side1 ? -0.5f : 0.5f);
    return {screen.x + across * c, screen.y - up * screen_height, screen.z};
}

// NaN as d asks for the default distance of 2. With gap 1, half width 1 and scale 1 the reach is
// then 2 + 2 + 1.25 = 5.25, taken towards lower x for a cell of side 1. The small z shift keeps
// the two from sharing the same z.
win::D3DXVECTOR3 inner_t::approach_point(const grid_position_t& cell, float d) const {
    if (std::isnan(d)) d = 2.0f;
    const grid_rect_t t = grid_rect(cell);
    const float reach = (record_->approach_gap + record_->half_width) * scale + d + 1.25f;
    return {cell.side == 1 ? t.x - reach : t.x + reach, t.y, t.z - 0.01f};
}

// Like approach_point, but the target's own scaled half width replaces the fixed 1.25: a target of
// half width 1.5 at scale 2 adds 3.
win::D3DXVECTOR3 inner_t::approach_point_of(const inner_t& other, float d) const {
    if (std::isnan(d)) d = 2.0f;
    const float reach =
        (record_->approach_gap + record_->half_width) * scale + d + other.record_->half_width * other.scale;
    return {other.side1 ? other.home.x - reach : other.home.x + reach, other.home.y, other.home.z - 0.01f};
}

// Two times for the way from home to p, one for each travel factor of the record, with the
// distance measured in field widths.
std::pair<double, double> inner_t::travel_times(const win::D3DXVECTOR3& p) const {
    const win::D3DXVECTOR3 v = p - home;
    const double distance = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    double width = std::fabs(double(bt_config_float(9, 0.0f)) - double(bt_config_float(15, 0.0f)));
    // Written as a negated comparison so that a NaN width is caught as well as zero.
    if (!(width > 0.0) || !std::isfinite(width)) {
        // The two grids' first columns coincide: no field width to measure by.
        // Distances then count in field units rather than becoming infinite.
        static bool reported = false;
        if (!reported) {
            reported = true;
            log_error_line(btlog::kConfig, __LINE__,
                           "ids 9 and 15 give no field width; travel times count in field units");
        }
        width = 1.0;
    }
    const double d = distance / width;
    // Proportional up to one field width, then growing with the square root. Factor 0.6 gives 0.3
    // at half a width, 0.6 at one and 0.9 at four, so the halves meet without a jump. Factor 0
    // means no time at all.
    auto one = [d](float factor) -> double {
        if (factor == 0.0f) return 0.0;
        const double a = factor;
        if (d < 1.0) return a * d;
        return a + (std::sqrt(d) * a - a) * 0.5;
    };
    return {one(record_->travel_factor[0]), one(record_->travel_factor[1])};
}

// ---- queries

bool inner_t::is_busy() const {
    driver::detail::drivables_t& list = *drivers.runner();
    ++list.depth;
    bool any = false;
    for (const auto& step : list.running)
        if (step) {
            any = true;
            break;
        }
    --list.depth;
    return any;
}

// The screen point is the bottom centre of the box. The left and top edges are excluded and the
// right and bottom included: centre 100 and width 40 accept x above 80 up to and including 120. An
// invalid screen point makes each comparison false, so nothing is hit.
bool inner_t::hit_test(float x, float y) const {
    return x > screen.x - screen_width / 2.0f && x <= screen.x + screen_width / 2.0f && y > screen.y - screen_height &&
           y <= screen.y;
}

bool inner_t::has_motion(const puppet::string_t& name) const { return puppet && puppet->has(name); }

double inner_t::motion_length(const puppet::string_t& name) const {
    if (!puppet) return 0.0;
    return puppet->info(name).length;
}

puppet::motion_timing_t inner_t::motion_timing(const puppet::string_t& name) const {
    if (!puppet) return {};
    return puppet->motion_timing(name, false);
}

std::size_t inner_t::motion_count(const puppet::string_t& name) const {
    if (!puppet) return 0;
    return puppet->motion_timing(name, false).hits.size();
}

// A missing puppet counts as fully opaque.
double inner_t::puppet_opacity() const { return puppet ? puppet->opacity : 1.0; }

// ---- facade

outer_t::outer_t(const std::shared_ptr<core::core_t>& battle, const bt_unit_t* record, float scale, int32_t picture,
                 int32_t side, const win::D3DXVECTOR3& grid_point)
    : outer_t(pre_shared_make<inner_t>(battle, record, scale, picture, side, grid_point)) {}

std::shared_ptr<driver::drivable_t> outer_t::driver() { return inner_->drivers.tail(); }

}  // namespace detail

// ---- the unit as the steps see it

std::shared_ptr<unit_t> unit_t::make(const std::shared_ptr<core::core_t>& core,
                                     std::shared_ptr<detail::outer_t> body) {
    auto made = std::make_shared<unit_t>();
    made->self = made;
    made->core = core;
    made->body = std::move(body);
    return made;
}

// Foot point first, then top point, as x, y, z each. The unit must have a body.
std::array<float, 6> unit_t::target_record() const {
    const win::D3DXVECTOR3 at = body->body().position;
    const win::D3DXVECTOR3 top = body->body().point_at(1.0f);
    return {at.x, at.y, at.z, top.x, top.y, top.z};
}

// Three cases: a living unit with a body gives its half height, a living one without a body an
// invalid point, and a unit that is gone its last recorded position.
win::D3DXVECTOR3 unit_t::middle_point(const std::weak_ptr<unit_t>& unit) {
    if (std::shared_ptr<unit_t> held = unit.lock()) {
        if (held->body) return held->body->body().point_at(0.5f);
        return invalid_point();
    }
    return last_position(unit);
}

win::D3DXVECTOR3 unit_t::approach_point(const grid_position_t& cell, float d) const {
    return body->body().approach_point(cell, d);
}

win::D3DXVECTOR3 unit_t::approach_point_of(const unit_t& other, float d) const {
    return body->body().approach_point_of(other.body->body(), d);
}

// Width over height. The scale would multiply both, so the unscaled record is enough: half width 1
// and height 4 give 0.5.
float unit_t::body_aspect() const {
    const bt_unit_t& r = body->body().record();
    return 2.0f * r.half_width / r.height;
}

// The record's resting height, without scale and without the current sway.
float unit_t::hover_height() const { return body->body().record().hover_height; }

}  // namespace unit
}  // namespace ronsel::battle
