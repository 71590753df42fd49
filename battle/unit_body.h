// The visual body of a battle unit: it places the unit's puppet on the battle
// field, keeps its screen placement, depth and draw order up to date once per
// pre-draw pass, draws the "shadow" image under it, lets hovering units bob,
// runs the unit's queued presentation steps and tells registered listeners
// when the unit moved on screen. The unit holds the body through the facade
// outer_t and asks it every geometric question.
//
// Also here: the numbered snapshot of a unit's shown vitals, the process-wide
// record of where gone units were last (kept by weak reference, so a freed
// unit's address never finds another unit's entry), and the unit as the
// steps and the body's queries see it until the battle unit is built in full.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "battle/grid.h"
#include "battle/screen_projection.h"
#include "battle/weak_list.h"
#include "foundation/values/shared_string.h"
#include "platform/d3dx/d3dx9math.h"
#include "rlib/driver.h"
#include "rlib/families.h"
#include "rlib/pre_shared.h"
#include "rlib/puppet_timing.h"

namespace ronsel {
struct bt_unit_t;
class unit_dat_t;
}
namespace ronsel::core {
class core_t;
}
namespace ronsel::puppet {
class puppet_t;
}
namespace ronsel::shape {
class named_image_drawer_t;
}

namespace ronsel::battle {

// The point no unit stands on: (NaN, NaN, NaN).
win::D3DXVECTOR3 invalid_point();

namespace unit {

class unit_t;

// Units as steps and cameras take them: weak references, in order.
using unit_list_t = std::vector<std::weak_ptr<unit_t>>;

// A numbered snapshot of a unit's shown vitals; an older one than the one
// shown is ignored.
struct visual_status_t {
    uint64_t sequence = 0;
    int32_t unit_id = 0;
    int32_t attack_element = 0;
    int32_t level = 0;
    float hp = 0.0f, mp = 0.0f, max_hp = 0.0f, max_mp = 0.0f;
    std::vector<int32_t> conditions;  // sorted
};

// The snapshot of a unit's data: sequence = ++counter, the data's id, attack
// element, level, current HP and MP, max HP and MP of the total status, and
// the condition ids given.
std::shared_ptr<visual_status_t> make_visual_status(uint64_t& counter, unit_dat_t& data,
                                                    std::vector<int32_t> condition_ids);

// Where gone units were last (their middle point), by weak reference.
void record_last_position(const std::weak_ptr<unit_t>& unit, const win::D3DXVECTOR3& point);
// The recorded point of a unit; the invalid point when there is none.
win::D3DXVECTOR3 last_position(const std::weak_ptr<unit_t>& unit);
void clear_last_positions();
std::size_t last_position_count();

namespace detail {

class outer_t;

// The bob of a hovering unit.
struct hover_t {
    float base_height = 0.0f;
    double phase = 0.0;  // radians
    double speed = 0.0;
};

// A screen projector: its anchor with the renderer, whether the anchor holds
// a projection, and what the projection gave.
struct projector_t {
    renderer::screen_anchor_t anchor;
    bool cached = false;
    projection_t projected;
    win::D3DXVECTOR3 screen = invalid_point();  // x, y rounded to whole pixels, depth
    void forget() { cached = false; }
    // The cached projection still holds for the point (and the camera has not moved).
    bool current(const win::D3DXVECTOR3& point) const;
    const projection_t& project(const win::D3DXVECTOR3& point);
};

// What a placement listener receives: the body's screen point and the anchor
// (the hover projector's point for a hovering body, else the screen point).
using placement_listener_t = std::function<void(const win::D3DXVECTOR3& screen, const win::D3DXVECTOR3& anchor)>;

// Makes a unit puppet: (battle, path, articulated, mirrored) -> puppet or empty.
using puppet_maker_t = std::shared_ptr<puppet::puppet_t> (*)(core::core_t& battle, const char* path,
                                                             bool articulated);

// The path of picture n: "unit\ch%03d" with |n|.
std::string unit_puppet_path(int32_t picture);
// The puppet of picture n (negative: articulated, else sprite) with the motion
// "STAND"; with half resolution its textures load at half size. Empty when
// the puppet has no content.
std::shared_ptr<puppet::puppet_t> make_unit_puppet(core::core_t& battle, int32_t picture, bool mirrored,
                                                   bool half_resolution);
// Tests: replaces the rlib puppet makers (null restores them).
void set_unit_puppet_maker(puppet_maker_t maker);

// The drawable body of a unit.
class inner_t : public drawer::pre::node_t,
                public advancer::node_t,
                public pre_shared::enable_pre_shared_from_this<inner_t> {
public:
    // A body on the cell point of a side: btUnit record (may be null: every
    // record value 0), the unit's scale, picture number (0: the record's).
    inner_t(const std::shared_ptr<inner_t>& self, const std::shared_ptr<core::core_t>& battle,
            const bt_unit_t* record, float scale, int32_t picture, int32_t side, const win::D3DXVECTOR3& grid_point);
    ~inner_t() override;

    // A body without unit record at the origin (no puppet, no shadow), placed
    // first by its first pre-draw pass.
    static std::shared_ptr<inner_t> make(const std::shared_ptr<core::core_t>& core);

    // ---- per frame
    void pre_draw(drawer::draw_context_t&) override { update_placement(); }
    // Polls the queued steps, then bobs a hovering body in running frames.
    void advance(inputter::state_t& state) override;
    void update_placement();

    // ---- listeners, picture, puppet
    std::shared_ptr<void> add_placement_listener(placement_listener_t fn);
    bool set_picture(int32_t picture);
    // An idle motion that lasts while the handle is held ("DOWN", "DEAD").
    std::shared_ptr<void> idle_override(const puppet::string_t& motion, int32_t state);
    // The puppet's hold token (factor 0) and its half-strength token (0.5),
    // each the same one while held; a dummy handle without puppet.
    std::shared_ptr<void> hold_token();
    std::shared_ptr<void> half_token();
    std::shared_ptr<void> puppet_factor(double value);
    void set_facing(bool flag);
    bool facing() const noexcept { return side1 ? facing_flag : !facing_flag; }

    // ---- points
    win::D3DXVECTOR3 point_at(float f) const;
    win::D3DXVECTOR3 raised_point_at(float f) const { return point_at(f) + offset; }
    win::D3DXVECTOR3 front_point(float d) const;
    win::D3DXVECTOR3 screen_point_at(float across, float up) const;
    win::D3DXVECTOR3 approach_point(const grid_position_t& cell, float d) const;
    win::D3DXVECTOR3 approach_point_of(const inner_t& other, float d) const;
    // Travel times (a, b) to a point.
    std::pair<double, double> travel_times(const win::D3DXVECTOR3& p) const;

    // ---- queries
    bool is_busy() const;
    bool hit_test(float x, float y) const;
    bool has_motion(const puppet::string_t& name) const;
    double motion_length(const puppet::string_t& name) const;
    puppet::motion_timing_t motion_timing(const puppet::string_t& name) const;
    std::size_t motion_count(const puppet::string_t& name) const;
    // The puppet's own scale value (1.0 without puppet).
    double puppet_scale() const;
    const bt_unit_t& record() const noexcept { return *record_; }

    // ---- fields
    std::weak_ptr<core::core_t> core;  // the battle
    outer_t* owner = nullptr;
    float scale = 1.0f;  // the body's size: btUnit size factor x the unit's scale
    int32_t side = 0;
    bool side1 = false;
    std::unique_ptr<hover_t> hover;
    win::D3DXVECTOR3 home{0.0f, 0.0f, 0.0f};
    win::D3DXVECTOR3 offset{0.0f, 0.0f, 0.0f};
    win::D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};  // the current point; steps move it
    win::D3DXVECTOR3 screen = invalid_point();
    float screen_width = 0.0f, screen_height = 0.0f;
    float screen_scale = 1.1754944e-38f;
    int32_t draw_order = 0;
    projector_t projector;
    std::unique_ptr<projector_t> hover_projector;
    projector_t shadow_projector;  // the foot point under the shadow
    weak_list_t<placement_listener_t> listeners;
    int32_t picture = 0;
    bool facing_flag = false;
    std::shared_ptr<shape::named_image_drawer_t> shadow;
    std::shared_ptr<puppet::puppet_t> puppet;  // may be empty
    std::weak_ptr<inner_t> self;
    driver::drivables_t drivers;  // the body's own steps

private:
    void call_listeners();
    void apply_mirror();

    const bt_unit_t* record_;
    std::weak_ptr<void> hold_token_;
    std::weak_ptr<void> half_token_;
};

// The body handle of a unit.
class outer_t {
public:
    explicit outer_t(std::shared_ptr<inner_t> inner) : inner_(std::move(inner)), body_(inner_.get()) {
        if (body_) body_->owner = this;
    }
    outer_t(const std::shared_ptr<core::core_t>& battle, const bt_unit_t* record, float scale, int32_t picture,
            int32_t side, const win::D3DXVECTOR3& grid_point);
    ~outer_t() {
        if (body_ && body_->owner == this) body_->owner = nullptr;
    }
    outer_t(const outer_t&) = delete;
    outer_t& operator=(const outer_t&) = delete;

    // The head of a chain on the body's own driver: steps pushed onto it
    // start after every step now running there.
    std::shared_ptr<driver::drivable_t> driver();
    // Whether any step runs on the body's driver.
    bool driving() const { return body_->is_busy(); }

    const std::shared_ptr<inner_t>& inner() const noexcept { return inner_; }
    inner_t& body() const noexcept { return *body_; }

private:
    std::shared_ptr<inner_t> inner_;
    inner_t* body_;
};

}  // namespace detail

// The battle unit as the steps and the body's queries see it: its weak
// self-reference, battle core, body and the identity the field state reads.
class unit_t {
public:
    // A shared unit with its weak self-reference recorded.
    static std::shared_ptr<unit_t> make(const std::shared_ptr<core::core_t>& core,
                                        std::shared_ptr<detail::outer_t> body);
    // Records the body's middle point as the unit's last position.
    ~unit_t();

    std::weak_ptr<unit_t> self;
    std::weak_ptr<core::core_t> core;  // the battle core
    std::shared_ptr<detail::outer_t> body;
    int32_t unit_id = 0;
    int32_t side = 0;
    int32_t voice_set = 0;  // the race record's voice set

    // Whether the unit can give a voice of this kind now: a logged stand-in
    // (every kind but 0) until the battle unit's voice rule is built.
    bool can_speak(int32_t kind) const;

    // ---- position and body (forwarded to the body)
    win::D3DXVECTOR3 position() const { return body->body().home; }
    win::D3DXVECTOR3 anchor_position() const { return body->body().position; }
    win::D3DXVECTOR3 grid_point(float f) const { return body->body().point_at(f); }
    // The current point followed by the top point.
    std::array<float, 6> target_record() const;
    // The middle point of a unit; of a gone unit, the point recorded when it
    // went; else the invalid point.
    static win::D3DXVECTOR3 middle_point(const std::weak_ptr<unit_t>& unit);
    // A NaN distance counts as 2.0.
    win::D3DXVECTOR3 approach_point(const grid_position_t& cell, float d) const;
    win::D3DXVECTOR3 approach_point_of(const unit_t& other, float d) const;
    std::pair<double, double> travel_times(const win::D3DXVECTOR3& p) const {
        return body->body().travel_times(p);
    }
    // 2 x half width / height of the unit record.
    float body_aspect() const;
    float hover_height() const;
    bool is_busy() const { return body->driving(); }

    // ---- camera look steps; the ticket is one of the look channel's
    // (serial::take_ticket<1>); a rate of NaN asks for the camera's default
    std::shared_ptr<driver::drivable_t> make_look_full(uint64_t ticket, int32_t kind, bool flag,
                                                       double rate) const;
    std::shared_ptr<driver::drivable_t> make_look_unit(uint64_t ticket, int32_t mode, double rate) const;
    std::shared_ptr<driver::drivable_t> make_look_units(uint64_t ticket, int32_t mode, const win::D3DXVECTOR3& centre,
                                                        unit_list_t units, double rate) const;
    // Framing mode 1 and no centre.
    std::shared_ptr<driver::drivable_t> make_look_units(uint64_t ticket, unit_list_t&& units, double rate) const;
    std::shared_ptr<driver::drivable_t> make_look_units(uint64_t ticket, const unit_list_t& units,
                                                        double rate) const;
    std::shared_ptr<driver::drivable_t> make_look_points(uint64_t ticket, double rate,
                                                         std::vector<grid_cell_t>&& cells) const;
    std::shared_ptr<driver::drivable_t> make_look_points(uint64_t ticket, double rate,
                                                         const std::vector<grid_cell_t>& cells) const;
};

}  // namespace unit
}  // namespace ronsel::battle
