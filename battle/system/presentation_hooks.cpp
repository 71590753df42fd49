#include "battle/system/presentation_hooks.h"

namespace ronsel::battle {

namespace {
// Set by app/wiring.cpp; the wiring's undoing empties them again.
presentation_hooks_t& installed_presentation_hooks() {
    static presentation_hooks_t hooks;
    return hooks;
}
}  // namespace

const presentation_hooks_t& presentation_hooks() { return installed_presentation_hooks(); }

void install_presentation_hooks(const presentation_hooks_t& hooks) { installed_presentation_hooks() = hooks; }

}  // namespace ronsel::battle
