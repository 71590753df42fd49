// Fixed-function keys that compute the same values are rewritten into one
// form (so the device builds one program for them), and keys whose values
// differ stay apart.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/real/ff_program.h"

using namespace win;
using win::d3d9gl::ProgramKey;
using win::d3d9gl::StageKey;

namespace {

// Pre-transformed vertices with a colour and one coordinate set, one stage.
ProgramKey OneStage(uint8_t texture_kind, uint8_t cop, uint8_t c1, uint8_t c2, uint8_t aop, uint8_t a1, uint8_t a2) {
    ProgramKey k;
    std::memset(&k, 0, sizeof k);
    k.pretransformed = 1;
    k.position_size = 4;
    k.has_diffuse = 1;
    k.texcoord_sizes[0] = 2;
    StageKey& s = k.stages[0];
    s.texture_kind = texture_kind;
    s.color_op = cop;
    s.color_arg1 = c1;
    s.color_arg2 = c2;
    s.alpha_op = aop;
    s.alpha_arg1 = a1;
    s.alpha_arg2 = a2;
    return k;
}

bool Same(ProgramKey a, ProgramKey b) {
    d3d9gl::CanonicalizeStages(a);
    d3d9gl::CanonicalizeStages(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

constexpr uint8_t kTex = uint8_t(D3DTA_TEXTURE), kDiff = uint8_t(D3DTA_DIFFUSE), kCur = uint8_t(D3DTA_CURRENT);
constexpr uint8_t kMod = uint8_t(D3DTOP_MODULATE), kSel1 = uint8_t(D3DTOP_SELECTARG1),
                  kSel2 = uint8_t(D3DTOP_SELECTARG2);

TEST(FixedFunctionKey, StagesComputingTheSameValuesShareOneForm) {
    // Without a texture the texture reads as 1: texture times diffuse is the
    // diffuse colour, in either argument order; at the first stage the
    // current colour is the diffuse one; an argument the operation does not
    // read does not matter.
    const ProgramKey diffuse = OneStage(0, kSel1, kDiff, 0, kSel1, kDiff, 0);
    struct Case {
        const char* what;
        ProgramKey key;
    };
    const Case cases[] = {
        {"modulate texture by diffuse, both", OneStage(0, kMod, kTex, kDiff, kMod, kTex, kDiff)},
        {"modulate diffuse by texture, both", OneStage(0, kMod, kDiff, kTex, kMod, kDiff, kTex)},
        {"modulated colour, current alpha", OneStage(0, kMod, kTex, kDiff, kSel1, kCur, kCur)},
        {"current colour and alpha", OneStage(0, kSel1, kCur, kTex, kSel2, kTex, kCur)},
    };
    for (const Case& c : cases) EXPECT_TRUE(Same(c.key, diffuse)) << c.what;
}

TEST(FixedFunctionKey, StagesComputingOtherValuesStayApart) {
    ProgramKey unbounded = OneStage(0, kSel1, kCur, 0, kSel1, kCur, 0);
    unbounded.colours_unbounded = 1;
    ProgramKey unbounded_diffuse = OneStage(0, kSel1, kDiff, 0, kSel1, kDiff, 0);
    unbounded_diffuse.colours_unbounded = 1;
    struct Case {
        const char* what;
        ProgramKey a, b;
    };
    const Case cases[] = {
        // With a texture, texture times diffuse is not the diffuse colour.
        {"a texture", OneStage(1, kMod, kTex, kDiff, kMod, kTex, kDiff), OneStage(1, kSel1, kDiff, 0, kSel1, kDiff, 0)},
        // Texture times texture is 1, not an argument: the alpha of a
        // texture selected without a texture passes the current alpha on.
        {"texture times texture", OneStage(0, kMod, kTex, kTex, kMod, kTex, kTex),
         OneStage(0, kSel1, kTex, 0, kSel1, kTex, 0)},
        // A complemented texture is 0, not 1.
        {"a complemented texture", OneStage(0, kMod, uint8_t(kTex | D3DTA_COMPLEMENT), kDiff, kSel1, kDiff, 0),
         OneStage(0, kSel1, kDiff, 0, kSel1, kDiff, 0)},
        // Float colours: the current alpha selected is not clamped, the
        // diffuse one is.
        {"unbounded colours", unbounded, unbounded_diffuse},
    };
    for (const Case& c : cases) EXPECT_FALSE(Same(c.a, c.b)) << c.what;
}

}  // namespace
