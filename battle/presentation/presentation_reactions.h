// The passes of an action's presentation after its motion script: what
// happens to the targets (hit marks at the hit times, spread over the hits by
// distance or by a helical sweep, the damage motion, the side-step of the
// unaffected, each target's singly effects), the numbers, signs, reaction
// voices and the hit counter, the fades of the units that leave, and the
// closing (walk home, releases, state fixes, revivals and the voices).
#pragma once
#include <cstddef>
#include <cstdint>

#include "battle/presentation/presentation_builder.h"

namespace ronsel::battle::presentation {

// Releases the interrupted units, places the hit marks, the damage motion,
// the side-steps and the targets' own singly effects.
void place_hit_marks(build_context_t& c);
// The 0-based hit a target at distance d is struck at when the targets are
// spread by distance over `hits` hit times (near first); 0 when every
// distance is the same or the range is not finite.
size_t hit_index_by_distance(float d, float dmin, float dmax, size_t hits);

// Numbers and signs, the reaction, condition and escape voices (collected
// into the voice slots) and the hit counter.
void show_numbers_and_voices(build_context_t& c);
// The fades of the units that leave the battle.
void place_fades(build_context_t& c);

// Walk home, releases, state fixes, revivals and the collected voices.
void close_presentation(build_context_t& c);

}  // namespace ronsel::battle::presentation
