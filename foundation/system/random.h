// Random numbers: xorshift with 128 bits of state. One process-wide instance,
// seeded before the entry point, and local ones owned by whatever needs them.
#pragma once
#include <cstdint>

struct xorshift128_t {
    uint32_t x = 0, y = 0, z = 0, w = 0;

    // Seeds from the clock, the seeding counter and the thread and process
    // identities (on the fixed step: from the game's clock and the counter).
    xorshift128_t() { make_seeded(); }
    // A generator with a given state (tests and reproducible runs).
    xorshift128_t(uint32_t x0, uint32_t y0, uint32_t z0, uint32_t w0) : x(x0), y(y0), z(z0), w(w0) {}

    void make_seeded();
    // The state that the mixed seed word m gives: four words spread from m by the
    // multiplier 1812433253, then four outputs dropped.
    void seed_from_word(uint32_t m);

    uint32_t next() {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // A whole number from 0 to 2^52 - 1 (two outputs).
    double next_uint52() {
        uint32_t a = next();
        uint32_t b = next();
        return double(a >> 6) * 67108864.0 + double(b >> 6);
    }
    // A whole number from 0 to 2^53 - 1 (two outputs).
    double next_uint53() {
        uint32_t a = next();
        uint32_t b = next();
        return double(a >> 5) * 67108864.0 + double(b >> 6);
    }
};

// The seed word mixed from the identity, the seeding counter n and the clock
// (FILETIME L, H): identity ^ rotl(n, n % 32) ^ rotl(L, (n + 4) % 32) ^ rotl(H, (-4 - n) % 32).
uint32_t xorshift128_seed_word(uint32_t identity, uint32_t n, uint32_t filetime_low, uint32_t filetime_high);

// The process-wide generator.
xorshift128_t& global_xorshift128();
