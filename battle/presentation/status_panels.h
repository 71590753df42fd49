// Status panels: small drawing nodes that show a unit's HP and MP (with its
// face, element, level or name) read through a getter interface, and redraw
// their parts when told that the unit changed. The large panel of a party
// member and the foot panel under a unit during command input belong to the
// battle screen; the compact mini panel serves the camp and the game menu.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "battle/presentation/battle_shapes.h"
#include "battle/presentation/battle_texts.h"
#include "rlib/drawer_group.h"
#include "rlib/pre_shared.h"
#include "rlib/suicidable.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel {

// ---- the interface family -------------------------------------------------------

// A node that shows only through its children and refreshes on `update`.
class updatable_interface_t : public drawer::node_t {
public:
    void draw(drawer::draw_context_t&) override {}
    virtual void update() = 0;
};

// Told by an observed battle unit when its values changed and when it goes.
class unit_observer_t {
public:
    virtual ~unit_observer_t() = default;
    virtual void on_unit_changed() = 0;
    virtual void on_unit_destroyed() = 0;
};

// `update` and `on_unit_changed` run the same refresh; a panel keeps its
// last values when its unit goes.
class unit_interface_t : public updatable_interface_t, public unit_observer_t {
public:
    void update() override { on_unit_changed(); }
    void on_unit_destroyed() override {}
};

class faced_unit_interface_t : public unit_interface_t {
public:
    // The screen point lies on the panel.
    virtual bool contains(float x, float y) = 0;
};

class mini_unit_interface_t : public faced_unit_interface_t {
public:
    virtual void flash() = 0;
};

class head_unit_interface_t : public updatable_interface_t {
public:
    virtual void set_flip_x(bool flip) = 0;
    virtual void set_flip_y(bool flip) = 0;
};

// ---- the getters (implemented by the panels' owners) ----------------------------

class unit_vital_getter_t {
public:
    virtual ~unit_vital_getter_t() = default;
    // Current HP and MP.
    virtual void vitals(float out[2]) = 0;
    // Maximum HP and MP (two floats).
    virtual const float* max_vitals() = 0;
};

class faced_unit_getter_t : public virtual unit_vital_getter_t {
public:
    virtual int32_t level() = 0;
    virtual bool first_mark() = 0;
    virtual bool second_mark() = 0;
};

class foot_unit_getter_t : public virtual unit_vital_getter_t {
public:
    // Attack element 1 to 5; 0 none.
    virtual int32_t element() = 0;
    // Place in the input order; 0 none.
    virtual int32_t ordinal() = 0;
};

class mini_unit_getter_t : public virtual unit_vital_getter_t {
public:
    virtual int32_t element() = 0;
    virtual int32_t level() = 0;
};

// ---- shared arithmetic ---------------------------------------------------------------

inline constexpr uint32_t kVitalLowColor = 0xFFFF8000;
// current / maximum at or below a quarter, in double precision; a ratio that
// is no finite number (a maximum of 0, a vital that is no number) is not low.
bool vital_is_low(float current, float maximum);
// A vital as a whole number to show: truncated toward zero; no number gives
// 0, and the value is held to [minimum, 2^31 - 1].
int32_t shown_vital(float value, int32_t minimum = 0);

// ---- the party member's large panel ----------------------------------------------------

class faced_status_t : public faced_unit_interface_t {
public:
    static constexpr int32_t kPriority = 0x18005;

    faced_status_t(const std::shared_ptr<faced_status_t>& self, core::core_t& core, int32_t race_id,
                   int32_t element, std::weak_ptr<faced_unit_getter_t> getter);
    void on_unit_changed() override;
    bool contains(float x, float y) override { return background && background->inside(x, y); }
    // The top edge of the background picture in the parent's units (the
    // panel's offset and the picture's own); NaN without a picture.
    double top() const;

    int32_t state = 0;
    std::weak_ptr<faced_unit_getter_t> getter;
    std::shared_ptr<battle::shapes::image_drawer_t> background;
    std::shared_ptr<battle::shapes::image_drawer_t> face_image;
    std::shared_ptr<battle::shapes::image_drawer_t> element_image;
    std::shared_ptr<battle::shapes::image_drawer_t> hp_frame;
    std::shared_ptr<battle::shapes::image_drawer_t> mp_frame;
    std::shared_ptr<battle::shapes::image_number_drawer_t> level_number;
    std::shared_ptr<battle::shapes::image_number_drawer_t> hp_number;
    std::shared_ptr<battle::shapes::image_number_drawer_t> mp_number;
    std::shared_ptr<battle::shapes::image_number_drawer_t> max_hp_number;
    std::shared_ptr<battle::shapes::image_number_drawer_t> max_mp_number;
    std::shared_ptr<battle::shapes::image_gauge_drawer_t> hp_gauge;
    std::shared_ptr<battle::shapes::image_gauge_drawer_t> mp_gauge;
};

std::shared_ptr<faced_status_t> make_faced_status(core::core_t& core, int32_t race_id, int32_t element,
                                                  std::weak_ptr<faced_unit_getter_t> getter);

// ---- the panel under a unit during command input ---------------------------------------

class foot_status_t : public unit_interface_t {
public:
    static constexpr int32_t kFrame = 1020, kGauge = 1023, kElements = 1110;
    static constexpr float kIconWidth = 23.0f;

    foot_status_t(const std::shared_ptr<foot_status_t>& self, core::core_t& core, int32_t race_id, int32_t side,
                  std::weak_ptr<foot_unit_getter_t> getter);
    void on_unit_changed() override;

    std::weak_ptr<foot_unit_getter_t> getter;
    const shape::image_record_t* frame_record = nullptr;
    std::shared_ptr<drawer::group_t> ordinal_group;
    std::shared_ptr<battle::shapes::image_drawer_t> frame;
    std::shared_ptr<battle::shapes::image_drawer_t> element_image;
    std::shared_ptr<battle::shapes::image_drawer_t> ordinal_image;
    std::shared_ptr<battle::shapes::image_gauge_drawer_t> hp_gauge;
    std::shared_ptr<battle::shapes::bordering_text_drawer_t> name_text;
    int32_t last_element = 0;
    int32_t last_ordinal = 0;
    uint8_t dirty = 1;
    uint8_t has_gauge = 0;

private:
    void lay_out();
};

std::shared_ptr<foot_status_t> make_foot_status(core::core_t& core, int32_t race_id, int32_t side,
                                                std::weak_ptr<foot_unit_getter_t> getter);

// ---- the compact panel ----------------------------------------------------------------------

class mini_status_t : public mini_unit_interface_t {
public:
    static constexpr int32_t kPriority = 0x18005;
    static constexpr int32_t kBackground = 2050, kElements = 1100;

    // A short white flash over a panel: grows from 1.0 to 1.25 and fades out in 0.5 s.
    class flash_t : public advancer::node_t, public drawer::node_t, public suicidable_t {
    public:
        static constexpr int32_t kPriority = 0x1800F;
        flash_t(core::core_t& core, const drawer::attributes_t& panel_attributes);
        void advance(inputter::state_t& state) override;
        void draw(drawer::draw_context_t&) override {}

        std::shared_ptr<battle::shapes::panel_drawer_t> panel;
        double time = 0.0;
    };

    struct row_t {
        std::shared_ptr<battle::shapes::text_drawer_t> label;
        std::shared_ptr<battle::shapes::text_drawer_t> slash;
        std::shared_ptr<battle::shapes::text_drawer_t> current_text;
        std::shared_ptr<battle::shapes::text_drawer_t> maximum_text;
        std::shared_ptr<battle::shapes::image_gauge_drawer_t> gauge;
    };

    // Without a core the panel stands in no drawing container: its owner draws it.
    mini_status_t(const std::shared_ptr<mini_status_t>& self, core::core_t* core, int32_t race_id,
                  std::weak_ptr<mini_unit_getter_t> getter);
    void on_unit_changed() override;
    // Keeps the name apart from the level on its right: a name that the
    // name font would lay up to the level (closer than kNameGap) lowers that
    // font to the largest smaller size that keeps the gap, down to
    // kLeastNameSize. The panels of one core (and those without one) share
    // the name font, so every member's name shows in one size. The texts
    // themselves are drawn by the children after this.
    void draw(drawer::draw_context_t& context) override;
    bool contains(float x, float y) override { return background && background->inside(x, y); }
    // A flash for the panel's core over the panel; nothing without a core.
    void flash() override;

    core::core_t* core;
    std::weak_ptr<mini_unit_getter_t> getter;
    std::shared_ptr<battle::shapes::font_t> large_font;
    std::shared_ptr<battle::shapes::font_t> small_font;
    std::shared_ptr<battle::shapes::image_drawer_t> background;
    std::shared_ptr<battle::shapes::image_drawer_t> element_image;
    std::shared_ptr<battle::shapes::text_drawer_t> name_text;
    std::shared_ptr<battle::shapes::text_drawer_t> level_text;
    // The name's font, shared with the other panels of the core: the large
    // font's face and size, lowered only for a name that would reach the
    // level, and then for every panel's name.
    std::shared_ptr<battle::shapes::font_t> name_font;
    static constexpr float kNameGap = 4.0f;  // panel units between the name and the level
    static constexpr uint32_t kLeastNameSize = 10;
    // What the name's size was last fitted for: the texts, the scale and the
    // shared font's size.
    std::string fitted_name, fitted_level;
    double fitted_scale = 0.0;
    uint32_t fitted_size = 0;
    row_t rows[2];
};

std::shared_ptr<mini_status_t> make_mini_status(core::core_t* core, int32_t race_id,
                                                std::weak_ptr<mini_unit_getter_t> getter);

}  // namespace ronsel
