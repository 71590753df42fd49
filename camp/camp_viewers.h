// The viewers of the camp's main screen: the turning carousel of standing
// pictures, the row of mini status panels, the status and element panels of
// the current unit (with the differences a candidate change would make) and
// its name picture. Each stands in the camp core's drawing container; the
// camp system owns it, places it and refreshes it on every unit change.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "battle/presentation/battle_shapes.h"
#include "battle/presentation/battle_texts.h"
#include "battle/presentation/mini_indicators.h"
#include "battle/presentation/status_panels.h"
#include "rlib/families.h"
#include "rlib/pre_shared.h"
#include "rlib/sprite_drawer.h"

namespace ronsel {

class unit_dat_t;
struct status_t;

namespace camp {

class system_t;

// Marks the viewers that show the current unit's status.
class base_status_viewer_t {
public:
    virtual ~base_status_viewer_t() = default;
};

// A viewer node: draws nothing itself, its children draw.
class viewer_node_t : public drawer::node_t {
public:
    void draw(drawer::draw_context_t&) override {}
};

// ---- the carousel -----------------------------------------------------------------

// Where a unit stands on the carousel at a place (in turns, 0 = front).
struct carousel_layout_t {
    double x = 0.0, y = 0.0;  // offset from the viewer
    double h = 0.0;           // depth: 200 in front, -200 at the back (the draw priority)
    double scale = 1.0;       // 1.0 in front, 0.6 at the back
};
carousel_layout_t carousel_layout(double place);

// One carousel step of `elapsed` seconds for a unit at `place` turning to
// `target`; direction +1 turns it the negative way, -1 the positive way, 0
// the shorter way. Returns the new place (the target, wrapped to [-0.5,
// 0.5), once within 0.0001 turns).
double carousel_step(double place, double target, int32_t direction, double elapsed);

class char_viewer_t : public viewer_node_t,
                      public drawer::pre::node_t,
                      public base_status_viewer_t,
                      public advancer::node_t,
                      public pre_shared::enable_pre_shared_from_this<char_viewer_t> {
public:
    class unit_t : public viewer_node_t, public drawer::pre::node_t {
    public:
        unit_t(char_viewer_t& viewer, std::shared_ptr<unit_dat_t> unit,
               std::shared_ptr<shape::sprite_drawer_t> picture);
        void pre_draw(drawer::draw_context_t&) override {}
        // Offset, scales and draw priority from `place`.
        void lay_out();

        std::shared_ptr<unit_dat_t> unit;
        int32_t race = 0;
        std::shared_ptr<shape::sprite_drawer_t> picture;
        std::shared_ptr<shape::named_image_drawer_t> shadow;
        double place = 0.0;
        double target = 0.0;
    };

    // A hit rectangle of a carousel place in virtual-screen units from the
    // screen's centre: the window point is turned into these units at each
    // test, so a resized window still hits the pictures.
    struct hit_rect_t {
        float left, top, right, bottom;
        int32_t priority;
    };

    char_viewer_t(const std::shared_ptr<char_viewer_t>& self, system_t* system, unit_dat_t& unit,
                  const std::vector<std::shared_ptr<unit_dat_t>>& units);

    void pre_draw(drawer::draw_context_t&) override {}
    void advance(inputter::state_t& state) override;

    // Turns the carousel to the unit (nothing for a unit not shown).
    void show(const unit_dat_t& unit, int32_t direction);
    // Loads the unit's standing picture again (its picture number changed
    // with its equipment); nothing for a unit not shown or without a picture.
    void reload_picture(const unit_dat_t& unit);
    // Whether the window point lies in the unit's rectangle.
    bool unit_rect(const unit_dat_t& unit, float window_x, float window_y) const;
    int32_t unit_priority(const unit_dat_t& unit) const;
    std::vector<std::shared_ptr<unit_t>> shown_units() const { return units; }
    // The rectangles (made on the first layout of the viewer's offset).
    void make_hit_rects();

    system_t* system;
    std::vector<std::shared_ptr<unit_t>> units;
    std::vector<hit_rect_t> hit_rects;
    int32_t turn_direction = 0;
    bool turning = false;

private:
    int index_of(const unit_dat_t& unit) const;
};

// The standing picture of a unit ("unit\ch%03d" playing "STAND_01"); none
// for a unit without a picture number.
std::shared_ptr<shape::sprite_drawer_t> make_standing_picture(const unit_dat_t& unit);

// A window point (client pixels) in virtual-screen units from the screen's centre.
void window_to_virtual(float window_x, float window_y, float& x, float& y);

// ---- the row of mini status panels ---------------------------------------------------

class statuss_viewer_t : public viewer_node_t, public pre_shared::enable_pre_shared_from_this<statuss_viewer_t> {
public:
    static constexpr double kRowY = -240.0, kCurrentRowY = -248.0;

    class unit_t : public unit_dat_getter_t {
    public:
        explicit unit_t(std::shared_ptr<unit_dat_t> unit) : unit_dat_getter_t(std::move(unit)) {}
        std::shared_ptr<mini_status_t> panel;
    };

    statuss_viewer_t(const std::shared_ptr<statuss_viewer_t>& self, system_t* system, unit_dat_t& unit,
                     const std::vector<std::shared_ptr<unit_dat_t>>& units);
    void show(const unit_dat_t& unit);
    // The spacing of n panels: 144 - (n - 1) / 5 x 50.
    static double spacing(size_t n);

    std::vector<std::shared_ptr<unit_t>> rows;
};

// ---- value rows, status and elements ----------------------------------------------------

class value_row_t {
public:
    value_row_t(drawer::node_t& parent, std::shared_ptr<shape::font_t> font, std::shared_ptr<shape::font_t> small_font,
                float x, float y);
    void set_value(const char* format, int32_t v);
    // The value moved gap to the left of base_x, the signed change at base_x.
    void set_value_with_change(const char* format, int32_t v, int32_t change, int32_t gap, int32_t base_x);

    std::shared_ptr<battle::shapes::shadowing_text_drawer_t> value;
    std::shared_ptr<battle::shapes::text_drawer_t> change;
};

// A status value as a whole number: truncated; no number gives 0, and the
// value is held to the int range.
int32_t truncated_value(float v);
// A percentage: v x 100 rounded to the nearest integer, halves to even; no
// number gives 0, and the value is held to the int range.
int32_t rounded_percent(double v);

class status_viewer_t : public viewer_node_t,
                        public base_status_viewer_t,
                        public pre_shared::enable_pre_shared_from_this<status_viewer_t> {
public:
    static constexpr int32_t kBackground = 2003;
    static constexpr int32_t kVitalGap = 44, kChangeGap = 41;

    status_viewer_t(const std::shared_ptr<status_viewer_t>& self, system_t* system);
    // `compare` is read only with preview.
    void show(unit_dat_t& unit, const status_t& compare, bool preview);

    std::shared_ptr<battle::shapes::font_t> font;
    std::shared_ptr<battle::shapes::font_t> small_font;
    std::shared_ptr<battle::shapes::image_drawer_t> background;
    std::shared_ptr<battle::shapes::shadowing_text_drawer_t> level_text;
    std::shared_ptr<battle::shapes::shadowing_text_drawer_t> exp_text;
    std::shared_ptr<battle::shapes::shadowing_text_drawer_t> next_exp_text;
    std::shared_ptr<battle::shapes::shadowing_text_drawer_t> element_text;
    std::vector<value_row_t> value_rows;
    std::shared_ptr<battle::shapes::shadowing_text_drawer_t> hp_text;
    std::shared_ptr<battle::shapes::shadowing_text_drawer_t> mp_text;
};

class elements_viewer_t : public viewer_node_t,
                          public base_status_viewer_t,
                          public pre_shared::enable_pre_shared_from_this<elements_viewer_t> {
public:
    static constexpr int32_t kBackground = 2004;
    static constexpr int32_t kChangeGap = 30;

    elements_viewer_t(const std::shared_ptr<elements_viewer_t>& self, system_t* system);
    // Twelve element values each (six when attacking, six when attacked);
    // `compare` is read only with preview.
    void show(const std::vector<float>& values, const std::vector<float>& compare, bool preview);

    std::shared_ptr<battle::shapes::font_t> font;
    std::shared_ptr<battle::shapes::font_t> small_font;
    std::shared_ptr<battle::shapes::image_drawer_t> background;
    std::vector<value_row_t> attack_rows;  // elements 1..5
    std::vector<value_row_t> resist_rows;
};

class name_viewer_t : public viewer_node_t,
                      public base_status_viewer_t,
                      public pre_shared::enable_pre_shared_from_this<name_viewer_t> {
public:
    static constexpr int32_t kNameBase = 20000;

    name_viewer_t(const std::shared_ptr<name_viewer_t>& self, system_t* system);
    void show(const unit_dat_t& unit);

    std::shared_ptr<battle::shapes::image_drawer_t> name_image;
};

}  // namespace camp
}  // namespace ronsel
