// A mode core with its own input and drawing lists and nothing else, for tests
// that need a live mode (cores are made only through pre_shared_make).
#pragma once
#include <memory>

#include "rlib/core.h"

namespace rlibtest {

class bare_core_t : public ronsel::core::core_t {
public:
    explicit bare_core_t(const std::shared_ptr<bare_core_t>& self, const char* log_name = "Battle")
        : core_t(self, nullptr, log_name, &input_, &drawer_) {}
    ronsel::drawer::container_t& drawing() { return drawer_; }

    ronsel::inputter::container_t input_;
    ronsel::drawer::container_t drawer_;
};

// One frame of the core's advancers: the seconds count only while running.
inline void advance_core(ronsel::core::core_t& core, double seconds, bool running = true) {
    ronsel::inputter::state_t s;
    s.running = running;
    s.elapsed = running ? seconds : 0.0;
    core.advancers.for_each([&](ronsel::advancer::node_t& n) { n.advance(s); });
}

}  // namespace rlibtest
