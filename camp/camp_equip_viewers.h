// The camp's equipment panels: the equipment viewer (the three slots with
// their item names and gem sockets, enlarged while the equipment phase runs,
// with a glowing marker over a socket whose gem list is open) and the gem
// viewer (the unit's level and experience in each of the fifteen gem kinds).
// Their buttons follow the cursor only; the button under it shows a detail
// panel in the camp's comment area: an item, a gem or an empty socket.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "battle/presentation/battle_shapes.h"
#include "battle/presentation/battle_texts.h"
#include "battle/presentation/comment_area.h"
#include "camp/camp_selectors.h"
#include "camp/camp_viewers.h"
#include "rlib/drawer_group.h"

namespace ronsel {

class unit_dat_t;

namespace camp {

class system_t;

// ---- detail panels -------------------------------------------------------------------

// The colour mark-up of the gem panel: grey for what is out of reach, the
// highlight for the slot the gem sits in.
inline constexpr const char* kGreyMarkup = "[808080]";
inline constexpr const char* kHighlightMarkup = "[808000]";

// The rows of each panel as data (row, side, x in comment-area units); an
// empty optional-like result (no rows and no gaps) means nothing to show.
// The item panel: title with the element icon, description, status bonuses,
// element power and resistance bonuses, and the sockets' icons.
bool item_detail_rows(int32_t id, comment_item_t& out);
// The gem panel: title (both forms in the gem viewer), element, the effect of
// each level (greyed above the reached level, hidden above the party's), and
// the effect in each slot kind.
bool gem_detail_rows(int32_t gem, int32_t unit_level, int32_t party_level, bool viewer, int32_t slot,
                     comment_item_t& out);
// The empty socket's panel: the socket kind's name and description.
bool socket_detail_rows(int32_t kind, comment_item_t& out);

// The same, pushed on the comment stack: each shows while the result is held
// (empty when there is nothing to show).
std::shared_ptr<comment_item_t> item_detail(int32_t id);
std::shared_ptr<comment_item_t> gem_detail(int32_t gem, int32_t unit_level, int32_t party_level, bool viewer,
                                           int32_t slot);
std::shared_ptr<comment_item_t> socket_detail(int32_t kind);

// The highest level of the gem among the party's present units (0 without any).
int32_t party_gem_level(int32_t gem);
// Whether the party owns at least one of the item or gem (free or held).
bool party_owns(int32_t id);

// Keeps a detail panel for a while of running time, then lets it go.
class detail_holder_t : public advancer::node_t, public suicidable_t {
public:
    static constexpr double kKeepSeconds = 0.1;
    // Joins the camp's advancers and owned objects.
    static void keep(system_t& system, std::shared_ptr<comment_item_t> detail);

    explicit detail_holder_t(std::shared_ptr<comment_item_t> detail) : detail(std::move(detail)) {}
    void advance(inputter::state_t& state) override;

    std::shared_ptr<comment_item_t> detail;
    double remaining = kKeepSeconds;
};

// ---- the equipment viewer ------------------------------------------------------------------

class equip_viewer_t : public viewer_node_t, public base_status_viewer_t, public buttons_node_t {
public:
    static constexpr int32_t kNormalImage = 2000, kEnlargedImage = 2001;
    static constexpr int32_t kBigSocketFrame = 2011, kLittleSocketFrame = 2010, kMarkerImage = 2012;
    static constexpr int32_t kDrawOrder = 98318;
    static constexpr uint32_t kAreaColour = 0x010000FF;
    static constexpr float kRowAreaWidth = 154, kRowAreaHeight = 18, kSocketSize = 18;
    static constexpr float kNormalPitch = 46.0f, kEnlargedPitch = 45.714287f;
    static constexpr float kEnlargedPicturesScale = 0.7142857f;  // 1 / 1.4 as a float

    // A slot (socket -1) or socket button over its area.
    class button_t : public blink_button_t {
    public:
        button_t(const std::shared_ptr<button_t>& self, system_t* system, drawer::node_t& parent,
                 const std::shared_ptr<battle::shapes::panel_drawer_t>& area, std::weak_ptr<unit_dat_t> unit,
                 int32_t slot, int32_t socket)
            : blink_button_t(self, system, parent, area, true), unit(std::move(unit)), slot(slot), socket(socket) {}
        std::weak_ptr<unit_dat_t> unit;
        int32_t slot;
        int32_t socket;
    };

    struct slot_row_t {
        std::shared_ptr<battle::shapes::shadowing_text_drawer_t> name_text;
        std::shared_ptr<battle::shapes::panel_drawer_t> row_area;
        std::vector<std::shared_ptr<battle::shapes::panel_drawer_t>> socket_areas;
        std::vector<std::shared_ptr<battle::shapes::image_drawer_t>> socket_frames;
        std::vector<std::shared_ptr<battle::shapes::image_drawer_t>> gem_pictures;
        std::map<int32_t, std::weak_ptr<drawer::group_t>> markers;
    };

    equip_viewer_t(const std::shared_ptr<equip_viewer_t>& self, system_t* system);

    // Shows the unit's slots and sockets and makes the buttons over them.
    void show(unit_dat_t& unit);
    // 1.0 on the main screen, 1.4 while the equipment phase runs.
    void set_zoom(float scale);
    // The slot and socket buttons of the shown unit, in slot order (each
    // slot's button, then its sockets).
    std::vector<std::shared_ptr<button_t>> make_buttons();
    // A glowing marker over the socket while the handle is held; empty for a
    // socket that does not exist.
    std::shared_ptr<drawer::group_t> socket_marker(int32_t slot, int32_t socket);

    void on_click(const std::shared_ptr<ronsel::button_t>&, inputter::device) override {}
    void on_change(const std::shared_ptr<ronsel::button_t>& button) override;

    std::shared_ptr<battle::shapes::font_t> font;
    std::shared_ptr<drawer::group_t> panel;
    std::shared_ptr<drawer::group_t> panel_pictures;
    std::shared_ptr<battle::shapes::image_drawer_t> normal_image;
    std::shared_ptr<battle::shapes::image_drawer_t> enlarged_image;
    slot_row_t rows[3];
    std::weak_ptr<unit_dat_t> unit;
    float origin_x = -41.0f, origin_y = -24.0f;
    float row_pitch = 0.0f;
    float socket_pitch = 19.0f;
    std::vector<std::shared_ptr<button_t>> buttons;
    std::shared_ptr<int> enable_token;
    std::shared_ptr<comment_item_t> detail;
};

// ---- the gem viewer -------------------------------------------------------------------------

class gem_viewer_t : public viewer_node_t, public base_status_viewer_t, public buttons_node_t {
public:
    static constexpr int32_t kPanelImage = 2002, kGaugeImage = 2030;
    static constexpr int32_t kRows = 15;
    static constexpr uint32_t kAreaColour = 0x01000000;

    // A gem row's button over its area.
    class button_t : public ref_button_t {
    public:
        button_t(std::weak_ptr<shape::has_inside_t> area, int32_t gem) : ref_button_t(std::move(area), true), gem(gem) {}
        int32_t gem;
    };

    struct gem_row_t {
        std::shared_ptr<battle::shapes::panel_drawer_t> row_area;
        std::shared_ptr<battle::shapes::shadowing_text_drawer_t> lv_text;
        std::shared_ptr<battle::shapes::shadowing_text_drawer_t> level_text;
        std::shared_ptr<battle::shapes::image_gauge_drawer_t> gauge;
        std::shared_ptr<button_t> button;
    };

    // The half gem of row i: 0x0B010100, 0x0B010200, ...
    static int32_t row_gem(int32_t i) { return 0x0B010000 | ((i + 1) << 8); }

    gem_viewer_t(const std::shared_ptr<gem_viewer_t>& self, system_t* system);

    void show(unit_dat_t& unit);

    void on_click(const std::shared_ptr<ronsel::button_t>&, inputter::device) override {}
    void on_change(const std::shared_ptr<ronsel::button_t>& button) override;

    std::shared_ptr<battle::shapes::font_t> font;
    std::shared_ptr<battle::shapes::image_drawer_t> panel_picture;
    std::vector<gem_row_t> rows;
    std::weak_ptr<unit_dat_t> unit;
    std::shared_ptr<int> enable_token;
    std::shared_ptr<comment_item_t> detail;
};

// The gauge of a gem row: {minimum, maximum, value} for experience e in a
// level whose bounds are lo and hi (hi 0 at the top level).
struct gem_gauge_t {
    double minimum, maximum, value;
};
gem_gauge_t gem_gauge(double e, double lo, double hi);

}  // namespace camp
}  // namespace ronsel
