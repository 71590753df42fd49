#include "foundation/system/random.h"

#include <unistd.h>

#include <functional>
#include <thread>

#include "foundation/system/state_reset.h"
#include "platform/win32/windows.h"

namespace {

uint32_t g_seed_counter = 0;
bool g_have_identity = false;
uint32_t g_identity = 0;

constexpr uint32_t rotl(uint32_t v, uint32_t r) {
    r &= 31;
    return r == 0 ? v : (v << r) | (v >> (32 - r));
}

uint32_t current_identity() {
    uint64_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    return uint32_t(thread) ^ uint32_t(thread >> 32) ^ uint32_t(getpid());
}

}  // namespace

uint32_t xorshift128_seed_word(uint32_t identity, uint32_t n, uint32_t low, uint32_t high) {
    return identity ^ rotl(n, n % 32) ^ rotl(low, (n + 4) % 32) ^ rotl(high, (0u - 4u - n) % 32);
}

void xorshift128_t::seed_from_word(uint32_t m) {
    uint32_t s0 = (m ^ (m >> 30)) * 1812433253u + 1;
    uint32_t s1 = (s0 ^ (s0 >> 30)) * 1812433253u + 2;
    uint32_t s2 = (s1 ^ (s1 >> 30)) * 1812433253u + 3;
    uint32_t s3 = (s2 ^ (s2 >> 30)) * 1812433253u + 4;
    x = s0;
    y = s1;
    z = s2;
    w = s3;
    for (int i = 0; i < 4; ++i) next();
}

void xorshift128_t::make_seeded() {
    uint32_t n = ++g_seed_counter;
    // On the fixed step of a scripted run the seed comes from the game's
    // clock and the seeding counter alone: the same input plays the same game.
    if (const int64_t stepped = win::FixedStepNowNs()) {
        seed_from_word(xorshift128_seed_word(0, n, uint32_t(uint64_t(stepped)), uint32_t(uint64_t(stepped) >> 32)));
        return;
    }
    if (!g_have_identity) {
        g_identity = current_identity();
        g_have_identity = true;
    }
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    seed_from_word(xorshift128_seed_word(g_identity, n, ft.dwLowDateTime, ft.dwHighDateTime));
}

namespace {
// The seeding counter and identity start again (the generators keep their state).
void reset_seeding() {
    g_seed_counter = 0;
    g_have_identity = false;
}
const foundation::StateReset kSeedingReset("foundation.random", foundation::kFoundationLayer, reset_seeding);

// Seeded during static initialisation, before the entry point.
xorshift128_t& g_force_global_seeding = global_xorshift128();
}  // namespace

xorshift128_t& global_xorshift128() {
    static xorshift128_t generator;
    return generator;
}
