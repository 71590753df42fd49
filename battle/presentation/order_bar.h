// The order bar: during the player's input the predicted acting order as a
// row of small faces in the top-right corner of the game viewport, spans
// above and below the row for runs of units whose actions combine, and a
// soft pulse over the faces of the player's element chains. The input top
// level makes it when it starts and refreshes it whenever it recomputes the
// order; the bar goes with the input top level's reference.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "battle/presentation/battle_shapes.h"
#include "rlib/drawer_group.h"
#include "rlib/families.h"
#include "rlib/pre_shared.h"

namespace ronsel {

namespace core {
class core_t;
}

// One unit of the predicted order (order_bar_t::order_entry_t), the order
// with its runs (orders_t): below, inside the bar's own scope, since the
// calculator has an order entry of its own.
class order_bar_t : public drawer::node_t,
                    public advancer::node_t,
                    public pre_shared::enable_pre_shared_from_this<order_bar_t> {
public:
    // One unit of the predicted order.
    struct order_entry_t {
        int32_t element = 0;  // 1..5 pick frames 1101..1105, anything else 1100
        int32_t unit_id = 0;  // spans name units by this value
        int32_t face = 0;     // face picture number (its absolute value is used)
        bool operator==(const order_entry_t&) const = default;
    };
    // A run of units as (last unit of the run, first unit of the run), by unit id.
    using order_span_t = std::pair<int32_t, int32_t>;
    struct orders_t {
        std::vector<order_entry_t> order;
        std::vector<order_span_t> upper_blink_spans;  // the player's element chains (their faces glow)
        std::vector<order_span_t> upper_spans;        // the enemy's element chains
        std::vector<order_span_t> lower_spans;        // the player's same-element links
        bool operator==(const orders_t&) const = default;
    };

    static constexpr int32_t kPriority = 0x18006;
    static constexpr float kFaceStep = 54.0f;

    // A face picture with its element frame over it, both weak children of the group.
    class face_t {
    public:
        face_t(drawer::group_t& group, const order_entry_t& entry, float x, float y);
        virtual ~face_t() = default;
        std::shared_ptr<battle::shapes::named_image_drawer_t> picture;
        std::shared_ptr<battle::shapes::image_drawer_t> frame;
    };
    class face_ex : public face_t {
    public:
        face_ex(drawer::group_t& group, const order_entry_t& entry, float x, float y)
            : face_t(group, entry, x, y), entry(&entry), x(x), y(y) {}
        const order_entry_t* entry;  // valid only during the update that made the face
        float x, y;
    };
    // Additive copies of a face, pulsing from alpha 0 to 0.5.
    class blink_t : public face_t {
    public:
        blink_t(drawer::group_t& group, const face_ex& face);
        double phase;
    };

    // Only through pre_shared_make (make_order_bar).
    order_bar_t(const std::shared_ptr<order_bar_t>& self, core::core_t& core);

    void draw(drawer::draw_context_t&) override {}
    void advance(inputter::state_t& state) override;
    // Rebuilds faces, spans and blinks from the order. The same orders as
    // the last update's (the input asks again every frame while a choice is
    // previewed) keep the faces and spans; the blinks start their pulse
    // again, as rebuilt ones would.
    void update(const orders_t& orders);

    std::shared_ptr<drawer::group_t> group;
    std::shared_ptr<battle::shapes::stretch_image_drawer_t> background;
    std::vector<std::unique_ptr<face_ex>> faces;
    std::vector<std::unique_ptr<blink_t>> blinks;
    std::vector<std::shared_ptr<battle::shapes::stretch_image_drawer_t>> spans;

private:
    orders_t shown_;  // the orders of the last update
    bool built_ = false;
};

using orders_t = order_bar_t::orders_t;

// The current bar, or a new one for the core when none exists.
std::shared_ptr<order_bar_t> make_order_bar(core::core_t& core);
// Updates the current bar; nothing when there is none.
void update_order_bar(const orders_t& orders);

}  // namespace ronsel
