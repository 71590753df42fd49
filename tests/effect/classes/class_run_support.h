// The class tests' fixture with the effect table run frame by frame at a
// fixed step, the billboards placed by texture, effect textures in the game
// folder and a near comparison of points.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/effect_lightning.h"
#include "effect/effect_table.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/effect/classes/class_test_support.h"
#include "tests/media/d3d/image_fixtures.h"

namespace effecttest {

class EffectClassRunTest : public EffectClassTest {
protected:
    // Runs UpdateEffects(dt) until the effect the handle names has left the
    // table; the number of calls it took (max + 1 when it never left).
    static int UpdatesUntilGone(EffectHandle effect, double dt, int max = 2000) {
        for (int n = 1; n <= max; ++n) {
            UpdateEffects(dt);
            if (!FindEffect(effect)) return n;
        }
        return max + 1;
    }
    // Runs `frames` calls of UpdateEffects(dt).
    static void Run(int frames, double dt) {
        for (int i = 0; i < frames; ++i) UpdateEffects(dt);
    }
    template <class T>
    static size_t CountOf() {
        return InTable<T>().size();
    }
    // The billboards placed with the texture, in order.
    std::vector<CBillboard*> PlacedOf(const std::string& texture) const {
        std::vector<CBillboard*> out;
        for (const PlacedBillboard& p : placed)
            if (p.texture == texture) out.push_back(p.billboard);
        return out;
    }
    // An 8 x 8 effect texture of that name in the game folder.
    static void WriteEffectTexture(const std::string& name) {
        platform::fake::Files().WriteFile(
            "\\game\\bmp\\effect\\" + name + ".png",
            imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 8, 8, imagetest::Pattern(8, 8))));
    }
    static void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = 1e-4f) {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }
};

}  // namespace effecttest
