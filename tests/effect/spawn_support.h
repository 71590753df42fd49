// A fixture for builders and spawners: the fake device, the effect table
// emptied afterwards, the global generator seeded (and put back), and every
// billboard placed recorded with its texture name. Gates can refuse
// allocations and AddBillboard by a count.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/billboard.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/random.h"
#include "tests/effect/effect_support.h"

namespace effecttest {

struct PlacedBillboard {
    std::string texture;
    CBillboard* billboard;
};

class SpawnTest : public EffectDeviceTest {
protected:
    void SetUp() override {
        EffectDeviceTest::SetUp();
        saved_generator_ = global_xorshift128();
        Seed();
        SpawnObjectGates gates;
        gates.allocate = [this](const char* what) {
            allocations.emplace_back(what);
            return fail_allocation_at < 0 || int(allocations.size()) - 1 != fail_allocation_at;
        };
        gates.accept = [this](const char*, const CBillboard&) { return refuse_all == false; };
        gates.placed = [this](const char* texture, CBillboard* b) { placed.push_back({texture ? texture : "", b}); };
        SetSpawnObjectGates(gates);
    }
    void TearDown() override {
        SetSpawnObjectGates({});
        global_xorshift128() = saved_generator_;
        EffectDeviceTest::TearDown();
    }
    static void Seed(uint32_t x = 11, uint32_t y = 22, uint32_t z = 33, uint32_t w = 44) {
        global_xorshift128() = xorshift128_t(x, y, z, w);
    }
    // The texture names of the billboards placed, in order.
    std::vector<std::string> Textures() const {
        std::vector<std::string> out;
        for (const PlacedBillboard& p : placed) out.push_back(p.texture);
        return out;
    }
    CBillboard* At(size_t i) const { return i < placed.size() ? placed[i].billboard : nullptr; }
    // The value a track's first parameter holds.
    static const float* P1(const CBillboard* b, BillboardTrack slot) { return b->tracks[slot].p1; }
    static const float* P2(const CBillboard* b, BillboardTrack slot) { return b->tracks[slot].p2; }
    static track_fn_t Fn(const CBillboard* b, BillboardTrack slot) { return b->tracks[slot].fn; }
    static curve_t Curve(const CBillboard* b, BillboardTrack slot) {
        const curve_t* c = std::get_if<curve_t>(&b->tracks[slot].easing);
        return c ? *c : nullptr;
    }
    // The alpha byte after running the billboard's tracks at `time`.
    static uint32_t AlphaAt(CBillboard* b, double time) {
        b->time = time;
        b->Update(0);
        return b->color >> 24;
    }

    std::vector<PlacedBillboard> placed;
    std::vector<std::string> allocations;
    int fail_allocation_at = -1;  // the index of the allocation that yields nothing
    bool refuse_all = false;

private:
    xorshift128_t saved_generator_{1, 2, 3, 4};
};

}  // namespace effecttest
