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
#include <map>
#include <set>
#include <cstdint>
#include <string>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "battle/system/field_state.h"
#include "battle/system/grid.h"
#include "battle/data/master_tables.h"
#include "battle/data/passive.h"
#include "battle/system/screen_projection.h"
#include "battle/system/weak_list.h"
#include "foundation/values/shared_string.h"
#include "platform/d3dx/d3dx9math.h"
#include "rlib/driver.h"
#include "rlib/families.h"
#include "rlib/pre_shared.h"
#include "rlib/puppet_timing.h"

namespace ronsel {
struct bt_unit_t;
struct status_t;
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

namespace calculator {
struct unit_state_t;
}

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
    // The puppet's hold token (opacity factor 0) and its half-strength token
    // (brightness 0.5), each the same one while held; a dummy handle without
    // puppet.
    std::shared_ptr<void> hold_token();
    std::shared_ptr<void> half_token();
    std::shared_ptr<void> puppet_factor(double value);
    // A factor of the puppet's alpha while the token lives (a token that
    // affects nothing without puppet); its value may change while held.
    std::shared_ptr<double> add_alpha_factor(double value);
    // The body's shared colour token: the same one to every caller while one
    // is held, a new one otherwise; empty without puppet. The body is in its
    // coloured state while the token lives.
    std::shared_ptr<void> colour_token();
    bool coloured() const { return !colour_token_.expired(); }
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
    // The puppet's cached opacity, the product its fade factors gave at
    // their last evaluation (1.0 without puppet): the shadow is drawn at half
    // of it and the head display follows it, so both fade with the unit.
    double puppet_opacity() const;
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
    std::weak_ptr<void> colour_token_;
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

    // ---- movement and animation steps on the body (each returned unstarted)
    // Exponent 1 with "RUN"; with an exponent, without "RUN".
    std::shared_ptr<driver::drivable_t> make_move_straight(const win::D3DXVECTOR3& target, double duration) const;
    std::shared_ptr<driver::drivable_t> make_move_straight(const win::D3DXVECTOR3& target, double duration,
                                                           float exponent) const;
    // Exponent 1, without "JUMP" and "LAND".
    std::shared_ptr<driver::drivable_t> make_move_jump(const win::D3DXVECTOR3& target, double duration,
                                                       float height) const;
    // Turn in radians over the move, without "RUN".
    std::shared_ptr<driver::drivable_t> make_move_helical(const win::D3DXVECTOR3& target, double duration,
                                                          float turn) const;
    std::shared_ptr<driver::drivable_t> make_play_active_anime(const basic_string_t<char>& name,
                                                               double hold_time) const;
    std::shared_ptr<driver::drivable_t> make_play_passive_anime(const basic_string_t<char>& name, int32_t priority,
                                                                double duration) const;

private:
    std::shared_ptr<inner_t> inner_;
    inner_t* body_;
};

}  // namespace detail

class conditions_ti;
class faced_indicator_t;
class unit_observer_t;

// The permission record of a unit's commands: bytes 0 to 2 from the
// permission passives, 3 to 6 and 9 from conditions, 7 and 8 from the field
// condition.
using permissions_t = std::array<uint8_t, 10>;

// What a unit's end of battle gave.
struct finalize_result_t {
    int32_t unit_id = 0;
    // Weak: the unit keeps its result, so a strong reference back would keep
    // both alive for ever.
    std::weak_ptr<unit_t> unit;
    int32_t experience = 0;
    int32_t level_before = 0, level_after = 0;
    std::map<int32_t, std::pair<int32_t, int32_t>> raised;  // key -> {before, after}
    std::vector<int32_t> new_skills;
};

// One combatant of a battle: the persistent character data joined with the
// cell, side, serial, conditions, visual body, shown vitals and the command
// lists of a battle. Units are made by the battle's unit installer (make with
// the unit data); the bare make serves the steps' tests.
class unit_t : public has_passive_t {
public:
    // A shared unit with its weak self-reference recorded.
    static std::shared_ptr<unit_t> make(const std::shared_ptr<core::core_t>& core,
                                        std::shared_ptr<detail::outer_t> body);
    // A battle unit of the unit data on its cell: record (the loader's btUnit
    // record), scale (1.0 for party members), options word. The caller adds
    // it to the field state's roster.
    static std::shared_ptr<unit_t> make(field_state_t& field, const std::shared_ptr<core::core_t>& battle,
                                        const std::shared_ptr<unit_dat_t>& data, const bt_unit_t* record,
                                        float scale, const grid_position_t& cell, uint32_t options);
    // Records the body's middle point as the unit's last position; tells the
    // observers; the unit data leaves with at least 1 HP.
    ~unit_t() override;

    // Level before battle: key 0 the level, other keys gem ids; skill ids sorted.
    struct level_memo_t {
        std::map<int32_t, int32_t> levels;
        std::vector<int32_t> skills;
    };

    std::weak_ptr<unit_t> self;
    std::weak_ptr<core::core_t> core;  // the battle
    std::shared_ptr<detail::outer_t> body;
    // What the unit keeps until it is destroyed (a faded-out unit's zero
    // alpha and dead pose).
    std::vector<std::shared_ptr<void>> keep;
    int32_t unit_id = 0;
    int32_t side = 0;
    int32_t voice_set = 0;  // the race record's voice set

    // ---- battle state (empty for a bare unit)
    std::shared_ptr<unit_dat_t> data;
    const bt_unit_t* record = nullptr;
    float scale = 1.0f;
    int32_t class_word = 0;
    int32_t grid_x = 0, grid_y = 0, home_side = 0;
    uint32_t options = 0;
    uint32_t serial = 0;
    uint32_t random_word = 0;
    bool defeat_tally = false;
    // The one-turn flag of this turn and the one carried over from the last.
    bool turn_flag = false;
    bool prev_turn_flag = false;
    field_state_t* field = nullptr;
    std::map<const bt_skill_t*, int32_t> use_counts;
    std::set<const bt_skill_t*> used_care_skills;
    // The calculator's random state and counters for this unit, made on first use.
    std::shared_ptr<calculator::unit_state_t> calculator_state;

    // Takes the unit out of its battle's unit list, which owns it: the unit
    // may be destroyed before this returns.
    void suicide();

    // ---- identity and vitals
    // 1 for side 1; else 3 with options bit 0, else 2.
    int32_t faction() const;
    bool is_alive() const;
    float current_hp() const;
    float current_mp() const;
    std::pair<float, float> current_vitals() const;
    void set_mp_value(float mp);
    // Vitals changes of the calculator's procedures: each change of hit
    // points that takes an alive unit down records the defeat once. Kind 1
    // is hit points, 2 magic points; other kinds change nothing.
    void change_hp(float value);
    void change_vitals(float hp, float mp);
    void change_vital(int32_t kind, float value);
    // Tells the body that the unit went down and writes a foe's defeat into
    // the battle's defeat records.
    void record_defeat();
    // Kind 1 HP, 2 MP, clamped to max(max value, 1); 0 below 1 and for other kinds.
    float vital_value(int32_t kind) const;
    int32_t level() const;
    // The unit data's total status record.
    status_t total_status() const;
    int32_t attack_element() const;
    std::vector<float> elements() const;
    int32_t race_index() const;
    uint32_t race_flags() const;
    double wait_seconds(double value) const;
    // Draws the random word anew (bit 0 is read by the command makers).
    void reseed();

    // ---- passives: the unit data's collection (conditions included)
    void collect(passiveinf::command_counts_t& counts, const std::vector<int32_t>& kinds) const override;
    void collect_kind(passiveinf::command_counts_t& counts, int32_t kind) const override;

    // ---- conditions, shown status, idle state
    conditions_ti* conditions() const noexcept { return conditions_.get(); }
    bool has_condition(int32_t id) const;
    // A numbered snapshot of the unit data's vitals with the condition ids.
    std::shared_ptr<visual_status_t> snapshot_visual_status();
    // Keeps a newer snapshot, shows its condition icons, sets the idle state
    // (0 normal, 1 down, 2 dead) and tells the observers.
    void apply_visual_status(const std::shared_ptr<const visual_status_t>& status);
    const visual_status_t& shown_status() const noexcept { return shown_; }
    int32_t idle_state() const noexcept { return idle_state_; }
    void add_observer(const std::shared_ptr<unit_observer_t>& observer);

    // ---- commands
    permissions_t command_permissions() const;
    // 0 usable, else the reason 1 to 6.
    int32_t check_command(const skill_t& entry, const permissions_t& p) const;
    std::vector<skill_t> skill_commands(const permissions_t& p) const;
    std::vector<skill_t> magic_commands(const permissions_t& p) const;
    std::vector<skill_t> table_commands(const permissions_t& p) const;
    // The weighted list of the automatic choice (the weight is the entry's level field).
    std::vector<skill_t> auto_commands(const permissions_t& p) const;
    skill_t normal_command(const permissions_t& p) const;
    skill_t counter_command(bool front, bool stray) const;
    skill_t defend_command() const;
    skill_t special_command_b() const;
    // The normal attack id (the first skill of the race's btUnit record).
    int32_t normal_attack_id() const;

    // ---- end of battle: computed once; empty for units without level memo
    std::shared_ptr<finalize_result_t> finalize(int32_t outcome, int32_t base_experience);
    const level_memo_t* level_memo() const noexcept { return level_memo_.get(); }

    // ---- effects and indicators
    // The bond marker (attendant 201): held while the bond unit keeps out of
    // the fight, also when the presentation shows no effect for it.
    void ensure_marker_effect();
    bool has_marker_effect() const { return marker_effect_ != nullptr; }
    void drop_marker_effect() { marker_effect_.reset(); }
    const std::shared_ptr<void>& attendant_effect() const noexcept { return attendant_; }
    // Side-1 units, once: the panel of slot i of n.
    void make_faced_indicator(int32_t slot, int32_t count);
    faced_indicator_t* faced_indicator() const noexcept { return faced_.get(); }
    std::shared_ptr<void> hold_panel_update();
    std::shared_ptr<void> hold_highlight();
    std::shared_ptr<void> hold_panel_raise();
    // What the command input shows of a party member while it holds the
    // token: chosen (its selection marker: the panel highlighted and the
    // figure brightened), under the cursor or pointer (its panel raised), and
    // ordered (its panel in the ordered state). Empty for a unit without a
    // figure; a unit without status panel gives a token that shows nothing.
    std::shared_ptr<void> selection_token();
    std::shared_ptr<void> hover_token();
    std::shared_ptr<void> ordered_token();
    bool hit_test(float x, float y, bool panel) const;

    // ---- voices
    bool can_speak(int32_t kind) const;
    bool speak(int32_t kind);
    bool speak_if_able(int32_t kind);
    void collect_voice(std::vector<voice_entry_t>& list, int32_t kind) const;
    void collect_voice_always(std::vector<voice_entry_t>& list, int32_t kind) const;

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

    // ---- movement and animation steps (forwarded to the body handle)
    std::shared_ptr<driver::drivable_t> make_move_straight(const win::D3DXVECTOR3& target, double duration) const;
    std::shared_ptr<driver::drivable_t> make_move_straight(const win::D3DXVECTOR3& target, double duration,
                                                           float exponent) const;
    std::shared_ptr<driver::drivable_t> make_move_jump(const win::D3DXVECTOR3& target, double duration,
                                                       float height) const;
    std::shared_ptr<driver::drivable_t> make_move_helical(const win::D3DXVECTOR3& target, double duration,
                                                          float turn) const;
    // Back to the body's home: a jump of height 4 with "JUMP" and "LAND", or
    // a run with "RUN".
    std::shared_ptr<driver::drivable_t> make_move_home(double duration, bool as_jump) const;
    std::shared_ptr<driver::drivable_t> make_play_active_anime(const basic_string_t<char>& name,
                                                               double hold_time) const;
    std::shared_ptr<driver::drivable_t> make_play_passive_anime(const basic_string_t<char>& name, int32_t priority,
                                                                double duration) const;

    // ---- further body queries
    win::D3DXVECTOR3 front_point(float d) const { return body->body().front_point(d); }
    bool faces_forward() const { return body->body().facing(); }
    // The figure's size: btUnit size factor x the unit's scale.
    float size_factor() const { return body->body().scale; }
    bool moves_by_jump() const;
    int32_t picture_number() const { return body->body().picture; }
    bool set_picture(int32_t picture) { return body->body().set_picture(picture); }
    bool has_motion(const puppet::string_t& name) const { return body->body().has_motion(name); }
    double motion_length(const puppet::string_t& name) const { return body->body().motion_length(name); }
    puppet::motion_timing_t motion_timing(const puppet::string_t& name) const {
        return body->body().motion_timing(name);
    }
    std::size_t motion_count(const puppet::string_t& name) const { return body->body().motion_count(name); }

private:
    float attendant_scale() const;
    void make_attendant();

    std::shared_ptr<conditions_ti> conditions_;
    std::shared_ptr<void> idle_handle_;
    int32_t idle_state_ = 0;
    std::shared_ptr<void> attendant_;
    std::shared_ptr<void> marker_effect_;
    std::shared_ptr<faced_indicator_t> faced_;
    std::unique_ptr<level_memo_t> level_memo_;
    std::shared_ptr<finalize_result_t> finalize_result_;
    uint64_t status_sequence_ = 0;
    std::unique_ptr<weak_list_t<unit_observer_t>> observers_;
    visual_status_t shown_;
};

// Voices: plays a table voice (factor 1.0) and records the start time of
// every voice kind started in this process.
bool play_voice(int32_t voice_set, int32_t kind, int32_t speaker);
// Plays one voice of the candidates chosen by the sound layer; false when none started.
bool play_voice_list(const std::vector<voice_entry_t>& candidates);
// Seconds since the last voice of the kind started; the largest double when never.
double voice_seconds_since(int32_t kind);
void clear_voice_start_times();

}  // namespace unit
}  // namespace ronsel::battle
