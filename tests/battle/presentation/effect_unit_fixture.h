// Fake units for the effect command tests: a plain record stands where the
// code binds a unit reference, and the unit port reads its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "battle/presentation/effect_cmd/effect_commands.h"

namespace effect_unit_fixture {

using ronsel::battle::unit_t;
using ronsel::battle::effect_unit_port;
using ronsel::battle::mark_t;
using ronsel::battle::units_marker_t;
using V = win::D3DXVECTOR3;

// Aligned as any object, so that it can stand where the code binds a unit
// reference to it. Without an anchor of its own, a unit is anchored at its
// bottom.
struct alignas(alignof(std::max_align_t)) fake_unit {
    V low{0, 0, 0}, high{0, 0, 0};
    float size = 1.0f;
    int32_t side = 1;
    float standing = 0.0f;
    std::optional<V> anchor{};
    bool reversed = false;
    V front{0, 0, 0};
};

inline const fake_unit& F(const unit_t& u) { return *reinterpret_cast<const fake_unit*>(&u); }
inline const unit_t* U(const fake_unit& f) { return reinterpret_cast<const unit_t*>(&f); }

class fake_units final : public effect_unit_port {
public:
    V bottom(const unit_t& u) override { return F(u).low; }
    V top(const unit_t& u) override { return F(u).high; }
    float size_factor(const unit_t& u) override { return F(u).size; }
    int32_t side(const unit_t& u) override { return F(u).side; }
    float standing_height(const unit_t& u) override { return F(u).standing; }
    V anchor(const unit_t& u) override { return F(u).anchor.value_or(F(u).low); }
    bool reversed(const unit_t& u) override { return F(u).reversed; }
    V front_point(const unit_t& u) override { return F(u).front; }
};

// A units marker over a fixed list of marks, with the mark it falls back to.
class list_marker final : public units_marker_t {
public:
    explicit list_marker(std::vector<mark_t> marks,
                         const mark_t& fallback = mark_t::at({std::numeric_limits<float>::quiet_NaN(), 0, 0}))
        : units_marker_t(fallback), seed_(std::move(marks)) {}
    void rebuild(std::vector<mark_t>& marks) override { marks = seed_; }

private:
    std::vector<mark_t> seed_;
};

inline mark_t UnitMark(const fake_unit& f) {
    mark_t m;
    m.unit = U(f);
    m.stale = true;
    return m;
}

}  // namespace effect_unit_fixture
