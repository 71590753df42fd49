// The battle presentation's answers to what the battle system starts in it
// (battle/system/presentation_hooks.h): app/wiring.cpp installs them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/presentation/battle_texts.h"
#include "battle/system/presentation_hooks.h"

namespace ronsel::shape {
class balloon_drawer_t;
}

namespace ronsel::battle {

namespace phase {

// The balloon of one result page with its lines (the handle show_balloon
// answers): they stay on the battle's screen while it is held.
struct result_balloon_t {
    std::shared_ptr<shape::balloon_drawer_t> balloon;
    std::vector<std::shared_ptr<shapes::text_drawer_t>> lines;
};

}  // namespace phase

namespace presentation {

// Every hook of the battle system, answered here.
presentation_hooks_t system_answers();

}  // namespace presentation
}  // namespace ronsel::battle
