// Small random and floating-point helpers beside the calculator: the guard
// that switches the floating-point unit to 53-bit precision and back, the
// uniform real in [0, 1), chance-deck set makers and the unbiased integer
// draw of the calculator's shuffles.
#pragma once
#include <cstdint>
#include <utility>

#include "foundation/system/lottery.h"
#include "foundation/system/random.h"

namespace ronsel::battle {

// Switches the precision control and puts it back; armed only when the
// switch succeeded. Restores when it goes, also when an exception leaves.
class fpu_control_guard_t {
public:
    fpu_control_guard_t() = default;
    // Sets the bits of mask to value; arms on success.
    fpu_control_guard_t(unsigned int value, unsigned int mask);
    ~fpu_control_guard_t() { restore(); }
    fpu_control_guard_t(const fpu_control_guard_t&) = delete;
    fpu_control_guard_t& operator=(const fpu_control_guard_t&) = delete;

    // Puts the saved bits of the mask back when armed, then disarms.
    void restore();

    unsigned int saved = 0;
    unsigned int mask = 0;
    bool armed = false;
};

// A real in [0, 1) from the generator's 52-bit value (two steps) under 53-bit precision.
double uniform_real(xorshift128_t& generator);

// A chance-deck set: resolution 100 x n, no decks yet.
chance_cache_t make_deck_set(int32_t n);
// Two chance-deck sets of resolution 1000 each.
std::pair<chance_cache_t, chance_cache_t> make_deck_pair();

namespace calculator {

// An integer in [0, n), every value equally likely: 32-bit draws combined to
// cover n - 1, drawn again while they fall into the incomplete last block.
// n 0 or 1 gives 0 without drawing.
uint64_t random_below(xorshift128_t& generator, uint64_t n);

}  // namespace calculator
}  // namespace ronsel::battle
