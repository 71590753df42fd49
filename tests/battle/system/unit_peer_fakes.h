// Recording fakes of what the battle unit asks of its peers: the battle core
// (normal-attack factor, the one-unit check) and the presentation (head
// display, status panel, attendant effects). Each fake writes what it was
// asked into its own record.
#pragma once
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "battle/system/unit_body.h"
#include "battle/system/unit_peers.h"

namespace unitpeertest {

using namespace ronsel;
using namespace ronsel::battle::unit;
using ronsel::battle::unit::faced_unit_getter_t;

// Setters overwrite what came before, so a test sees the latest value of each property and a count
// for refreshes alone.
struct fake_head_t : head_display_t {
    int refreshes = 0;
    bool mirrored = false;
    uint8_t flags = 0;
    double x = 0, y = 0, width = 0, height = 0;
    int32_t order = 0;
    // Held weakly so that the fake doesn't extend the getter's life; lock it to ask the unit's
    // side or to see that it is gone.
    std::weak_ptr<head_unit_getter_t> getter;
    void refresh() override { ++refreshes; }
    void set_mirror(bool m) override { mirrored = m; }
    void set_flag_byte(uint8_t f) override { flags = f; }
    void set_position(double px, double py) override { x = px, y = py; }
    void set_sizes(double w, double h) override { width = w, height = h; }
    // Reports whether the order differs from the stored one. The stored order starts at 0, so a
    // first call with 0 returns false; 5 and then 5 again return true and then false.
    bool set_draw_order(int32_t o) override {
        const bool changed = o != order;
        order = o;
        return changed;
    }
};

// Unlike the head fake, this one keeps the full history of positions, so repeated moves can be
// checked in order.
struct fake_panel_t : faced_panel_t {
    std::weak_ptr<ronsel::battle::unit::faced_unit_getter_t> getter;
    std::vector<std::pair<double, double>> positions;
    int updates = 0, refreshes = 0, changes = 0, goings = 0;
    std::vector<bool> update_held_seen;
    void set_position(double x, double y) override { positions.emplace_back(x, y); }
    void refresh() override { ++refreshes; }
    // The count rises even when the getter has expired, but the held state is sampled only while
    // it lives. update_held_seen can therefore be shorter than updates, and its indexes need not
    // match update numbers.
    void update() override {
        ++updates;
        if (auto g = getter.lock()) update_held_seen.push_back(g->update_held());
    }
    void unit_changed(unit_t&) override { ++changes; }
    void unit_going(unit_t&) override { ++goings; }
    // NaN compares false with every number under <, > and ==, so code that reads the top must test
    // for it with isnan.
    double top() const override { return std::nan(""); }
};

// An attendant effect as the fake hands it out.
struct fake_attendant_t {
    int32_t id = 0;
    float scale = 0.0f;
};

// Both answers are plain fields that a test sets beforehand; the core and the id passed in don't
// affect them.
struct recording_battle_t : unit_battle_port {
    double factor = 1.0;
    bool only = false;
    double normal_attack_factor() override { return factor; }
    bool normal_attack_only(core::core_t*, int32_t) override { return only; }
};

// The lists hold weak pointers, so once a factory method returns, the caller has the sole
// ownership of the fake. An expired entry then shows that the caller let its peer go.
struct recording_presentation_t : unit_presentation_port {
    std::vector<std::weak_ptr<fake_head_t>> heads;
    std::vector<std::weak_ptr<fake_panel_t>> panels;
    std::vector<std::weak_ptr<fake_attendant_t>> attendants;
    // Filled together with panels, so index i here describes panel i.
    std::vector<std::pair<int32_t, int32_t>> panel_args;  // unit id, attack element

    std::shared_ptr<head_display_t> make_head_condition(core::core_t*,
                                                        std::weak_ptr<head_unit_getter_t> getter) override {
        auto h = std::make_shared<fake_head_t>();
        h->getter = std::move(getter);
        heads.push_back(h);
        return h;
    }
    std::shared_ptr<faced_panel_t> make_faced_status(core::core_t*, int32_t unit_id, int32_t element,
                                                     std::weak_ptr<ronsel::battle::unit::faced_unit_getter_t> getter) override {
        auto p = std::make_shared<fake_panel_t>();
        p->getter = std::move(getter);
        panels.push_back(p);
        panel_args.emplace_back(unit_id, element);
        return p;
    }
    // The caller gets a shared_ptr<void> and can't look inside, so tests read id and scale through
    // attendants. Destruction stays correct because the control block remembers the real type.
    std::shared_ptr<void> make_attendant(core::core_t*, int32_t id, battle::unit::detail::outer_t*, float scale) override {
        auto a = std::make_shared<fake_attendant_t>();
        a->id = id;
        a->scale = scale;
        attendants.push_back(a);
        return a;
    }
};

}  // namespace unitpeertest
