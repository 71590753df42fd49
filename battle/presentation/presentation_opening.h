// The opening of an action's presentation: the stand point and walk times,
// the prelude's pauses, then on the actor's chain the caption, the start
// camera, the prelude (darkening, the cast or charge motion, streak signs,
// singly effects and voices, the called monster's voice and picture) with
// its pauses, and the approach walk. The chain is left at the motion start.
#pragma once
#include <cstdint>

#include "battle/presentation/presentation_builder.h"

namespace ronsel::battle::presentation {

// The prelude pauses of the plan's flags: the phase pause p of the number of
// phases n (cast, streak a, streak b) is 0.4 - 0.2 x, or 0.5 - 0.25 x when
// summoning, with x = (n - 1) / 2; the call and show pauses of a summon.
// `approach` is the approach time w, `min_cast` the actor's rule for the
// least cast time.
template <class MinCast>
void plan_prelude_pauses(build_context_t::prelude_plan_t& plan, double approach, MinCast&& min_cast) {
    const int n = int(plan.cast) + int(plan.streak_b) + int(plan.streak_a);
    const float x = float(n - 1) * 0.5f;
    double p = 0.0;
    if (n != 0) p = plan.summon ? 0.5 - 0.25 * double(x) : 0.4 - 0.2 * double(x);
    plan.streak_a_pause = plan.streak_a ? p : 0.0;
    plan.streak_b_pause = plan.streak_b ? p : 0.0;
    plan.cast_pause = plan.cast ? (plan.cast_voice ? min_cast(p) : p) : 0.0;
    plan.call_pause = plan.monster_shown ? 1.15 : plan.summon ? (1.15 - approach > 0.0 ? 1.15 - approach : 0.0) : 0.0;
    plan.show_pause = plan.monster_shown ? 0.7 : 0.0;
}

// The element code of the prelude's singly effects (1 to 1, 2 to 6, 3 to 4,
// 4 to 2, 5 to 3, others to 0).
int32_t prelude_element_code(int32_t element);

void plan_approach(build_context_t& c);
void plan_prelude(build_context_t& c);
void open_presentation(build_context_t& c);

}  // namespace ronsel::battle::presentation
