// The element power gauge: the party's element points 1 to 5 as five numbers
// on a small pentagon in the top-right corner of the game viewport. Points an
// action earns fly one by one as glowing element icons with a trail of three
// fading copies from the unit into the element's number (flyer_t); each
// arrival adds one and pops the number (coat_t: an enlarged copy grows and
// fades over it). Spent points lower the number at once. Points that chosen
// commands hold back (reservations) are counted into the numbers. The
// gauge only displays: the points live in the party data.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "battle/presentation/battle_shapes.h"
#include "battle/presentation/battle_texts.h"
#include "battle/system/presentation_inputs.h"
#include "platform/d3dx/d3dx9math.h"
#include "rlib/drawer_group.h"
#include "rlib/families.h"
#include "rlib/pre_shared.h"
#include "rlib/suicidable.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel::battle::Interface {

// Element points by element; index 0 is not used.
using ep_values_t = std::array<int32_t, 6>;
using ep_change_t = calculator::ep_change_t;
// Element -> the amounts that chosen commands hold back.
using ep_reservations_t = std::map<int32_t, std::vector<std::weak_ptr<int32_t>>>;

// The number shown for a value and its reservations: clamped to 0..99.
int32_t ep_shown(int64_t value, int64_t reserved);

class element_power_t : public drawer::node_t,
                        public advancer::node_t,
                        public drawer::pre::node_t,
                        public pre_shared::enable_pre_shared_from_this<element_power_t> {
public:
    static constexpr int32_t kPriority = 0x18009;
    static constexpr int32_t kFlyerPriority = 0x1800A;
    static constexpr int32_t kDigitBase = 40;  // btImage of the digit 0
    static constexpr int32_t kIconBase = 1150;  // btImage of the element icons (1151 to 1155)

    struct ep_entry_t {
        int32_t value = 0;
        int32_t reserved = 0;
        std::shared_ptr<drawer::group_t> group;
        std::shared_ptr<shapes::image_number_drawer_t> number;
    };

    // One point in flight.
    class flyer_t {
    public:
        // Screen position: with no anchor (all NaN) the offset; else the
        // anchor projected plus the offset (an offset not yet set, NaN x,
        // counting as none).
        struct waypoint_t {
            float anchor[3];
            float offset[2];
            double time;
            double exponent;
        };
        struct sample_t {
            size_t to, from;
            float progress;
        };
        using part_t = std::pair<std::shared_ptr<drawer::group_t>, std::shared_ptr<shapes::image_drawer_t>>;

        // Only through pre_shared_make. target: back-buffer pixels; final:
        // the seconds of the last leg into the number.
        flyer_t(const std::shared_ptr<flyer_t>& self, core::core_t& core, int32_t element,
                const win::D3DXVECTOR3& start, float target_x, float target_y, double final);
        virtual ~flyer_t() = default;

        // True once it has reached its target (its parts are gone then).
        bool advance(double elapsed);
        // Places the head and the trail for the coming draw.
        void pre_draw();

        win::D3DXVECTOR2 screen(const waypoint_t& w) const;
        win::D3DXVECTOR2 screen_at(size_t from, size_t to, float progress) const;

        std::vector<waypoint_t> path;
        size_t from = 0, to = 1;
        double time = 0.0;
        std::array<part_t, 4> parts;  // 0 the head, 1 to 3 the trail
        std::map<double, sample_t> history;
        int32_t element = 0;
    };

    // The pop of a number: a copy that grows from 2.5 to 3.5 times its size
    // and fades from 1 to 0 in a third of a second.
    class coat_t : public advancer::node_t, public suicidable_t {
    public:
        // Only through pre_shared_make.
        coat_t(const std::shared_ptr<coat_t>& self, core::core_t& core, drawer::group_t& group, int32_t value);
        void advance(inputter::state_t& state) override;

        double progress = 1.0;
        std::shared_ptr<shapes::image_number_drawer_t> target;
    };

    // Only through pre_shared_make (make_element_power).
    element_power_t(const std::shared_ptr<element_power_t>& self, core::core_t& core, const ep_values_t& values);

    void draw(drawer::draw_context_t&) override {}
    void advance(inputter::state_t& state) override;
    void pre_draw(drawer::draw_context_t& context) override;

    // pop: the core the pops are made on, or null for none.
    void set_values(const ep_values_t& values, core::core_t* pop);
    void refresh(int32_t element, core::core_t* pop);
    void apply_change(const ep_change_t& change);
    void show_reservations(const ep_reservations_t& reservations);

    core::core_t* core;
    std::array<ep_entry_t, 6> entries;
    std::deque<std::shared_ptr<flyer_t>> flyers;
    std::unique_ptr<ep_values_t> pending;
};

// The gauge: the live one (given the values, without pops) or a new one.
std::shared_ptr<element_power_t> make_element_power(core::core_t& core, const ep_values_t& values);
// The live gauge, if any.
std::shared_ptr<element_power_t> current_element_power();
// With a gauge: the values, without pops.
void set_element_power(const ep_values_t& values);
// With a gauge: the values, each raised number popping.
void set_element_power_popping(core::core_t& core, const ep_values_t& values);
// With a gauge: the live reservations of each element counted into its number.
void show_ep_reservations(const ep_reservations_t& reservations);
// With a gauge: applies the change; the record goes in every case.
void apply_ep_change(std::unique_ptr<ep_change_t> change);

}  // namespace ronsel::battle::Interface
