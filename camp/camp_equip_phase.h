// The camp's equipment phase: the equipment viewer enlarged in the middle of
// the screen with the other viewers dimmed, its slot and socket areas as
// buttons, a button that asks to take every gem out, page keys that move on
// to the next or previous unit, and key navigation over slots and sockets.
#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/presentation/buttons.h"
#include "battle/presentation/comment_area.h"
#include "camp/camp_equip_viewers.h"
#include "camp/camp_selectors.h"
#include "camp/camp_system.h"

namespace ronsel::camp {

// ---- key navigation over the equipment buttons ----------------------------------------

// Where a navigation starts or ends besides an equipment button.
inline constexpr int32_t kNavNone = -1;       // no button
inline constexpr int32_t kNavRemoveAll = -2;  // the remove-all button
inline constexpr int32_t kNoSocketColumn = INT32_MAX;

struct equip_key_t {
    int32_t slot;    // 1..3
    int32_t socket;  // -1 for the slot's own button
};

struct equip_nav_t {
    int32_t target = kNavNone;              // a button index, kNavRemoveAll or kNavNone
    int32_t socket_column = kNoSocketColumn;  // the remembered column after a sideways move
};

// One move of the key navigation from `current` (a button index, or
// kNavRemoveAll when the pointer is over the remove-all button, or kNavNone)
// in direction (dx, dy), y downward; `fresh` is a first press (an auto-repeat
// or a wheel step is not). The buttons lie in lines: slot-1 button, slot-1
// sockets, slot-2 button, ..., slot-3 sockets, with the remove-all button
// above the slot-1 button.
equip_nav_t equip_navigate(const std::vector<equip_key_t>& buttons, int32_t current, int32_t dx, int32_t dy,
                           bool fresh, int32_t socket_column);

// The socket's kind: 1 (big) below the slot's first count, else 2.
inline int32_t socket_kind_of(int32_t socket, int32_t first_count) { return socket < first_count ? 1 : 2; }

class equip_phase_t : public phase_t, public buttons_node_t, public drawer::node_t {
public:
    static constexpr int32_t kInputOrder = 5;
    static constexpr int32_t kRemoveAllImage = 2035, kRemoveAllHover = 2036;
    static constexpr int32_t kRemoveAllSlot = 4;  // equip_slot of the remove-all button
    static constexpr float kZoom = 1.4f;
    static constexpr double kDimmed = 0.65, kGemDimmed = 0.5;

    equip_phase_t(const std::shared_ptr<equip_phase_t>& self, system_t* system);
    // Undoes the dimming and the enlargement.
    ~equip_phase_t() override;

    void activate(const std::shared_ptr<virtual_t>& hold) override;
    std::shared_ptr<virtual_t> deactivate() override;

    // Page keys and key navigation, then the generic update.
    void update(inputter::state_t& state) override;
    void on_click(const std::shared_ptr<ronsel::button_t>& button, inputter::device device) override;
    void on_change(const std::shared_ptr<ronsel::button_t>& button) override;
    // Restores the remembered focus in the fourth frame drawn after activation.
    void draw(drawer::draw_context_t& context) override;

    bool dimmed = false;
    std::shared_ptr<int> enable_token;
    std::shared_ptr<comment_item_t> help_comment;
    std::vector<std::weak_ptr<equip_viewer_t::button_t>> buttons;
    std::shared_ptr<images_button_t> remove_all_button;
    int32_t focus_delay = 1;
    int32_t socket_column = kNoSocketColumn;
    bool active = false;

private:
    void restore_focus();
    void navigate(inputter::state_t& state);
    // The page keys: +1 next unit, -1 previous, 0 for both or neither.
    bool page_keys(inputter::state_t& state);
    // Whether the focus change may be remembered (not during the restore
    // nor during an automatic glide).
    bool may_remember() const;
};

}  // namespace ronsel::camp
