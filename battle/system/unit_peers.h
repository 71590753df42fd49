// What the battle unit and its conditions ask of their peers, one adapter per
// peer, each with a default that answers from the peer (the battle screen's
// answers through the presentation hooks) and that a test may replace by
// installing its own:
// - unit_battle_port: the battle core, its phases and the calculator (the
//   normal-attack factor of the battle group, which the group file sets, and
//   the battle's check of one unit id);
// - unit_presentation_port: the battle screen's displays that follow a unit
//   (the head display of condition icons, the status panel of a party member,
//   attendant effects).
// The display objects are seen through the small interfaces below, which the
// presentation implements.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ronsel::core {
class core_t;
}

namespace ronsel::battle::unit {

class unit_t;
namespace detail {
class outer_t;
}

// What the head display of a unit's condition icons asks.
class head_unit_getter_t {
public:
    virtual ~head_unit_getter_t() = default;
    // The condition ids shown (a copy).
    virtual std::vector<int32_t> shown_ids() const = 0;
    // The puppet's cached opacity (1.0 without puppet).
    virtual double head_scale() const = 0;
    // The alpha of the unit's figure, which the display takes on so that it
    // fades with the unit (1.0 without figure).
    virtual double figure_alpha() const { return 1.0; }
};

// The head display of a unit's condition icons.
class head_display_t {
public:
    virtual ~head_display_t() = default;
    virtual void refresh() = 0;
    virtual void set_mirror(bool mirrored) = 0;
    // The flag byte of its drawer base.
    virtual void set_flag_byte(uint8_t flags) = 0;
    virtual void set_position(double x, double y) = 0;
    virtual void set_sizes(double width, double height) = 0;
    // Answers whether the draw order changed.
    virtual bool set_draw_order(int32_t order) = 0;
};

// Told when a unit's shown status changed and when the unit goes.
class unit_observer_t {
public:
    virtual ~unit_observer_t() = default;
    virtual void unit_changed(unit_t& unit) = 0;
    virtual void unit_going(unit_t& unit) = 0;
};

// What a party member's status panel asks.
class faced_unit_getter_t {
public:
    virtual ~faced_unit_getter_t() = default;
    // The unit's shown level (1 when the unit is gone).
    virtual int32_t level() const = 0;
    virtual bool update_held() const = 0;
    virtual bool highlight_held() const = 0;
    // Shown {HP, MP} ({0, 0} when the unit is gone).
    virtual std::pair<float, float> vitals() const = 0;
    // Shown {max HP, max MP} ({1, 1} when the unit is gone).
    virtual std::pair<float, float> max_vitals() const = 0;
};

// A party member's status panel on the battle screen.
class faced_panel_t : public unit_observer_t {
public:
    virtual void set_position(double x, double y) = 0;
    virtual void refresh() = 0;
    // The panel's update operation (it reads whether the update token is held).
    virtual void update() = 0;
    // The top edge of the panel's picture in the battle screen's units, from
    // the middle of the screen (y downwards); NaN while it shows none.
    virtual double top() const = 0;
};

class unit_battle_port {
public:
    virtual ~unit_battle_port() = default;
    // The battle group's factor of the normal attack's share in automatic
    // choices (1.0 unless the group sets it); answered by default from the
    // battle-wide automatic-command factor.
    virtual double normal_attack_factor();
    // The battle's check for the unit id whose automatic list becomes its
    // normal attack.
    virtual bool normal_attack_only(core::core_t* battle, int32_t unit_id);
};

class unit_presentation_port {
public:
    virtual ~unit_presentation_port() = default;
    // The head display of a unit's condition icons; may be empty. Displays hold
    // their getter weakly (the unit holds the display).
    virtual std::shared_ptr<head_display_t> make_head_condition(core::core_t* battle,
                                                                std::weak_ptr<head_unit_getter_t> getter);
    // The status panel of a party member (by default the battle screen's large
    // panel); may be empty.
    virtual std::shared_ptr<faced_panel_t> make_faced_status(core::core_t* battle, int32_t unit_id,
                                                             int32_t attack_element,
                                                             std::weak_ptr<faced_unit_getter_t> getter);
    // An attendant effect following the body; it ends when its last holder lets go. May be empty.
    // Untyped: the effect is its peer's own, which the body only keeps.
    virtual std::shared_ptr<void> make_attendant(core::core_t* battle, int32_t attendant_id,
                                                 detail::outer_t* body, float scale);
    // Tells the unit's body about an event of the unit by its code (the
    // unit went down: 0x2800003).
    virtual void notify_body(core::core_t* battle, detail::outer_t* body, int32_t code);
};

// The installed implementations (the defaults while none is installed).
unit_battle_port& unit_battle();
unit_presentation_port& unit_presentation();
// nullptr puts the default back.
void install_unit_battle(unit_battle_port* port);
void install_unit_presentation(unit_presentation_port* port);

}  // namespace ronsel::battle::unit
