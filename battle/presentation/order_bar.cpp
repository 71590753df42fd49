/*
 * Shows the order of the units as a row of framed faces, with bars for spans between two units and
 * a pulsing glow over the faces of the glowing spans. A weak global reference gives access to one
 * shared bar, and update_order_bar passes new orders to it. A changed order rebuilds all faces,
 * blinks and spans, while an unchanged one only restarts the pulse. The group refers to the
 * pictures weakly, so the vectors of the bar keep them alive, and advance animates the blinks
 * alone.
 */
#include "battle/presentation/order_bar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "rlib/core.h"

namespace ronsel {

namespace {

// Weak, so the bar lives only as long as someone else holds it; once it is gone, lock gives null
// and a new one can be made.
std::weak_ptr<order_bar_t>& current_order_bar() {
    static std::weak_ptr<order_bar_t> bar;
    return bar;
}

// Elements 1 to 5 have their own frame, any other value takes the plain 1100: 3 gives 1103, 7
// gives 1100.
int32_t order_frame_id(int32_t element) { return 1100 + (element >= 1 && element <= 5 ? element : 0); }

std::string order_face_file(int32_t face) {
    char name[48];
    // The sign is dropped, so -7 and 7 both give Action_ch007. Widening first keeps the absolute
    // value of the smallest int32_t from overflowing.
    std::snprintf(name, sizeof name, "battle\\face\\Action_ch%03lld", std::llabs(static_cast<long long>(face)));
    return name;
}

// The first entry of the order with the unit id; -1 when none.
int64_t order_index_of(const std::vector<order_bar_t::order_entry_t>& order, int32_t unit_id) {
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].unit_id == unit_id) return int64_t(i);
    return -1;
}

}  // namespace

order_bar_t::face_t::face_t(drawer::group_t& group, const order_entry_t& entry, float x, float y)
    : picture(std::make_shared<battle::shapes::named_image_drawer_t>(order_face_file(entry.face), x, y)),
      frame(std::make_shared<battle::shapes::image_drawer_t>(order_frame_id(entry.element), x - 15.0f, y)) {
    // The frame lies over the picture: it joins the group after it.
    group.children().add_weak(std::static_pointer_cast<drawer::node_t>(picture));
    group.children().add_weak(std::static_pointer_cast<drawer::node_t>(frame));
}

// A second copy of the face at the same place, laid over the original. Phase pi is the dark point
// of the pulse, which matches the alpha of 0 set here.
order_bar_t::blink_t::blink_t(drawer::group_t& group, const face_ex& face)
    : face_t(group, *face.entry, face.x, face.y), phase(M_PI) {
    picture->attributes.blend_index = 2;  // additive
    frame->attributes.blend_index = 2;
    picture->attributes.alpha = frame->attributes.alpha = 0.0;
}

order_bar_t::order_bar_t(const std::shared_ptr<order_bar_t>& self, core::core_t& core)
    : enable_pre_shared_from_this(self),
      group(std::make_shared<drawer::group_t>()),
      background(std::make_shared<battle::shapes::stretch_image_drawer_t>(1030, 0.546875f, 1.0f)) {
    // The bar registers itself through self, the pointer passed in, because the ordinary shared
    // pointer to it is not available yet during construction.
    if (core.drawer_root)
        core.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(std::static_pointer_cast<drawer::node_t>(self)));
    core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    drawer::node_t::set_priority(kPriority);
    children().add_weak(std::static_pointer_cast<drawer::node_t>(group));
    group->attributes.x = 0.0;
    group->attributes.y = 40.0;
    // Added before any face or span, so the background lies beneath them.
    group->children().add_weak(std::static_pointer_cast<drawer::node_t>(background));
}

void order_bar_t::update(const orders_t& orders) {
    // The built_ flag matters for a first order that equals the initial shown_, such as an empty
    // one: it must still be laid out.
    if (built_ && orders == shown_) {
        for (const std::unique_ptr<blink_t>& blink : blinks) {
            blink->phase = M_PI;
            blink->picture->attributes.alpha = blink->frame->attributes.alpha = 0.0;
        }
        return;
    }
    shown_ = orders;
    built_ = true;
    // The old nodes leave the group when these go, at the end of the update.
    std::vector<std::unique_ptr<face_ex>> old_faces = std::move(faces);
    std::vector<std::unique_ptr<blink_t>> old_blinks = std::move(blinks);
    std::vector<std::shared_ptr<battle::shapes::stretch_image_drawer_t>> old_spans = std::move(spans);
    faces.clear();
    blinks.clear();
    spans.clear();

    const size_t n = orders.order.size();
    const float row = kFaceStep * float(n);
    background->set_value(row);
    // The row ends at a fixed right edge and grows to the left: each further unit moves the first
    // face one kFaceStep outwards.
    background->attributes.x = -double(row);

    for (size_t i = 0; i < n; ++i)
        faces.push_back(std::make_unique<face_ex>(*group, orders.order[i], -row - 88.0f + kFaceStep * float(i), 0.0f));

    struct span_list_t {
        const std::vector<order_bar_t::order_span_t>* pairs;
        int32_t image;
        float y;
        bool glow;
    };
    const span_list_t lists[3] = {{&orders.upper_blink_spans, 1032, -19.0f, true},
                                  {&orders.upper_spans, 1033, -19.0f, false},
                                  {&orders.lower_spans, 1031, 19.0f, false}};
    for (const span_list_t& list : lists) {
        for (const order_bar_t::order_span_t& pair : *list.pairs) {
            // The second unit of a pair is the left end and the first the right end. Ids are
            // looked up in the new order, and a pair with a unit missing from it is skipped.
            const int64_t b = order_index_of(orders.order, pair.second);
            const int64_t a = order_index_of(orders.order, pair.first);
            if (a < 0 || b < 0) continue;
            if (list.glow && a >= b) {
                // Both ends blink too: b = 1 and a = 4 light four faces. Faces are matched by unit
                // id, so a unit listed twice blinks at its first face.
                for (int64_t k = b; k <= a; ++k) {
                    const int32_t id = orders.order[size_t(k)].unit_id;
                    for (const std::unique_ptr<face_ex>& face : faces)
                        if (face->entry->unit_id == id) {
                            blinks.push_back(std::make_unique<blink_t>(*group, *face));
                            break;
                        }
                }
            }
            auto span = std::make_shared<battle::shapes::stretch_image_drawer_t>(
                list.image, float(1.0 / 3.0), float(25.0 / 39.0), kFaceStep * float(b) - row - 112.0f, list.y);
            // A run given backwards (first before second) covers no face: length 0.
            span->set_value(float(std::max<int64_t>(a - b - 1, 0)) * kFaceStep);
            group->children().add_weak(std::static_pointer_cast<drawer::node_t>(span));
            spans.push_back(std::move(span));
        }
    }
    // The new faces and spans show in this frame already.
    if (group->children().refresh_due()) group->children().refresh();
}

void order_bar_t::advance(inputter::state_t& state) {
    // While the state is not running, the pulse keeps its phase and alpha.
    if (!state.running) return;
    for (const std::unique_ptr<blink_t>& blink : blinks) {
        blink->phase += 4.0 * state.elapsed;
        // Alpha swings between 0 and 0.5. At 4 radians a second a full pulse takes about 1.57 s,
        // with the brightest point about 0.79 s after a restart.
        const double alpha = (std::cos(blink->phase) + 1.0) * 0.5 * 0.5;
        blink->picture->attributes.alpha = alpha;
        blink->frame->attributes.alpha = alpha;
    }
}

std::shared_ptr<order_bar_t> make_order_bar(core::core_t& core) {
    // While a bar is alive it is returned as it is and the core passed in is not used. The caller
    // must keep the result, since only a weak reference stays here.
    if (std::shared_ptr<order_bar_t> bar = current_order_bar().lock()) return bar;
    std::shared_ptr<order_bar_t> bar = pre_shared_make<order_bar_t>(core);
    current_order_bar() = bar;
    return bar;
}

void update_order_bar(const orders_t& orders) {
    // Without a living bar the orders are dropped, not kept for a later one.
    if (std::shared_ptr<order_bar_t> bar = current_order_bar().lock()) bar->update(orders);
}

}  // namespace ronsel
