/*
 * Joins a unit's own panel interface to the battle screen's status panel through one object that
 * faces both ways. Calls from the unit are passed on to the panel, while the panel's readings come
 * from the unit's indicator, which is locked again for each reading and replaced by fixed values
 * once it has gone. The binding is created first and handed to the panel as its getter, then keeps
 * the panel it gets back.
 */
#include "battle/presentation/faced_status_binding.h"

#include "battle/presentation/status_panels.h"
#include "rlib/core.h"

namespace ronsel::battle::unit {

namespace {

using indicator_t = faced_unit_getter_t;  // the unit's own getter

// The unit's panel interface and the panel's getter in one object, owned by
// the indicator; the panel holds it weakly, as it holds any getter.
class faced_binding_t final : public faced_panel_t, public ronsel::faced_unit_getter_t {
public:
    explicit faced_binding_t(std::weak_ptr<indicator_t> indicator) : indicator(std::move(indicator)) {}

    // The panel's getter.
    void vitals(float out[2]) override {
        const auto v = live() ? live()->vitals() : std::pair<float, float>{0.0f, 0.0f};
        out[0] = v.first;
        out[1] = v.second;
    }
    // The result points into this object: it lasts as long as the binding, and the next call
    // overwrites it. Without an indicator both maxima read 1, not 0.
    const float* max_vitals() override {
        const auto v = live() ? live()->max_vitals() : std::pair<float, float>{1.0f, 1.0f};
        maxima[0] = v.first;
        maxima[1] = v.second;
        return maxima;
    }
    int32_t level() override { return live() ? live()->level() : 1; }
    bool first_mark() override { return live() && live()->update_held(); }
    bool second_mark() override { return live() && live()->highlight_held(); }

    // The unit's panel interface.
    void unit_changed(unit_t&) override { panel->on_unit_changed(); }
    void unit_going(unit_t&) override { panel->on_unit_destroyed(); }
    void set_position(double x, double y) override {
        panel->attributes.x = x;
        panel->attributes.y = y;
    }
    void refresh() override { panel->update(); }
    void update() override { panel->update(); }
    double top() const override { return panel->top(); }

    std::shared_ptr<indicator_t> live() const { return indicator.lock(); }

    // Weak because the indicator owns this binding; a shared pointer here would make each keep the
    // other alive.
    std::weak_ptr<indicator_t> indicator;
    std::shared_ptr<faced_status_t> panel;
    float maxima[2] = {1.0f, 1.0f};
};

}  // namespace

std::shared_ptr<faced_panel_t> make_battle_faced_status(core::core_t* battle, int32_t unit_id, int32_t element,
                                                        std::weak_ptr<faced_unit_getter_t> getter) {
    if (!battle) return nullptr;
    auto binding = std::make_shared<faced_binding_t>(std::move(getter));
    binding->panel = make_faced_status(*battle, unit_id, element,
                                       std::static_pointer_cast<ronsel::faced_unit_getter_t>(binding));
    return binding;
}

}  // namespace ronsel::battle::unit
