/*
 * Draws unbiased integers and uniform reals from a xorshift generator and sizes new chance-deck
 * sets. The real draw runs inside a guard that saves the floating-point control word, changes the
 * masked bits and puts them back; the integer draw refuses values that would favour small
 * remainders.
 */
#include "battle/system/calc/random_helpers.h"

#include "platform/win32/float_control.h"

namespace ronsel::battle {

fpu_control_guard_t::fpu_control_guard_t(unsigned int value, unsigned int m) {
    unsigned int before = 0;
    // A zero mask changes nothing and only reads the control word; a failure here leaves the guard
    // unarmed.
    if (win::_controlfp_s(&before, 0, 0) != 0) return;
    unsigned int after = 0;
    if (win::_controlfp_s(&after, value, m) != 0) return;
    saved = before;
    mask = m;
    armed = true;
}

void fpu_control_guard_t::restore() {
    if (!armed) return;
    // Disarmed first, so the destructor does nothing after an explicit restore.
    armed = false;
    unsigned int ignored = 0;
    win::_controlfp_s(&ignored, saved, mask);
}

double uniform_real(xorshift128_t& generator) {
    fpu_control_guard_t precision(win::PC_53, win::MCW_PC);
    const double value = generator.next_uint52() * (1.0 / 4503599627370496.0);
    precision.restore();
    return value;
}

chance_cache_t make_deck_set(int32_t n) {
    chance_cache_t set;
    set.resolution = uint32_t(100 * n);
    return set;
}

std::pair<chance_cache_t, chance_cache_t> make_deck_pair() { return {make_deck_set(10), make_deck_set(10)}; }

namespace calculator {

uint64_t random_below(xorshift128_t& generator, uint64_t n) {
    if (n <= 1) return 0;
    if (n - 1 <= 0xFFFFFFFFull) {
        // One draw covers n - 1: 2^32 values, the last 2^32 mod n of them refused.
        const uint64_t span = 0x100000000ull;
        // For n = 10 the limit is 4294967290, and the six values from there up are drawn again.
        const uint64_t limit = span - span % n;
        for (;;) {
            const uint64_t v = generator.next();
            if (v < limit) return v % n;
        }
    }
    // Two draws: 2^64 values, the last 2^64 mod n refused.
    const uint64_t rest = (0 - n) % n;  // 2^64 mod n
    for (;;) {
        const uint64_t v = (uint64_t(generator.next()) << 32) | generator.next();
        if (rest == 0 || v <= ~uint64_t(0) - rest) return v % n;
    }
}

}  // namespace calculator
}  // namespace ronsel::battle
