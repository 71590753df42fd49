/*
 * Builds shared bodies and units that know themselves by weak reference, and answers from the
 * body's step driver whether a unit is busy.
 */
#include "battle/unit_body.h"

namespace ronsel::battle::unit {

namespace detail {

std::shared_ptr<inner_t> inner_t::make(const std::shared_ptr<core::core_t>& core) {
    auto made = std::make_shared<inner_t>();
    made->core = core;
    // Set only once a shared_ptr owns the body; being weak, it does not keep the body alive.
    made->self = made;
    return made;
}

std::shared_ptr<driver::drivable_t> outer_t::driver() { return inner_->drivers.tail(); }

bool outer_t::driving() const {
    // An empty entry does not count as a running step.
    for (const auto& step : inner_->drivers.runner()->running)
        if (step) return true;
    return false;
}

}  // namespace detail

std::shared_ptr<unit_t> unit_t::make(const std::shared_ptr<core::core_t>& core,
                                     std::shared_ptr<detail::outer_t> body) {
    auto made = std::make_shared<unit_t>();
    made->self = made;
    made->core = core;
    made->body = std::move(body);
    return made;
}

}  // namespace ronsel::battle::unit
