// The curves of timed changes by id and by name, and the angle helpers.
#include <gtest/gtest.h>

#include "field/base_unit.h"
#include "field/interpolation_curves.h"

namespace {

// Named one by one: a using-directive would reach the files compiled with this
// one in the sanitizer pass's unity build, where the contracts' CFieldMap
// would meet the field's.
using field::AngleOfVector;
using field::CurveById;
using field::CurveByName;
using field::DirectionAngle;
using field::FloatMod;

TEST(InterpolationCurves, ValuesByNameAndById) {
    struct Case {
        const char* name;
        int id;
        double p;
        float factor;
    };
    // The points tell similar curves apart: at 0.5, t_pow2 gives 0.25 and t_pow3 gives 0.125. The
    // three t_rlerp rows show a curve that goes out and back, with 0.5 at both 0.25 and 0.75 and
    // its peak of 1 between them.
    const Case cases[] = {
        {"t_rlerp", 12, 0.25, 0.5f}, {"t_rlerp", 12, 0.5, 1.0f},  {"t_rlerp", 12, 0.75, 0.5f},
        {"t_cos", 3, 0.5, 0.5f},     {"t_sin", 2, 1.0, 1.0f},     {"t_lerp", 1, 0.3, 0.3f},
        {"t_sqrt", 4, 0.25, 0.5f},   {"t_sqrt2", 5, 0.0625, 0.5f}, {"t_pow2", 9, 0.5, 0.25f},
        {"t_pow3", 10, 0.5, 0.125f}, {"t_rpow2", 20, 0.25, 0.25f}, {"t_rsqrt", 15, 0.125, 0.5f},
    };
    for (const Case& c : cases) {
        curve_t by_name = CurveByName(c.name);
        // A null curve would be called two lines below, so the test has to stop here.
        ASSERT_NE(by_name, nullptr) << c.name;
        EXPECT_EQ(by_name, CurveById(c.id)) << c.name;
        EXPECT_FLOAT_EQ(by_name(c.p), c.factor) << c.name << " at " << c.p;
    }
    EXPECT_FLOAT_EQ(CurveByName("t_pi2")(0.25), 1.0f);
}

TEST(InterpolationCurves, NamesAreCaseSensitiveAndNoneIsLinear) {
    EXPECT_EQ(CurveByName("t_none"), CurveByName("t_lerp"));
    EXPECT_EQ(CurveByName("T_LERP"), nullptr);
    // A known name with one more character finds nothing, so a matching prefix is not enough.
    EXPECT_EQ(CurveByName("t_lerp2"), nullptr);
    EXPECT_EQ(CurveByName(nullptr), nullptr);
    EXPECT_EQ(CurveByName(""), nullptr);
}

TEST(InterpolationCurves, IdZeroIsNoCurveAndIdsOutsideTheTableAreLinear) {
    EXPECT_EQ(CurveById(0), nullptr);
    // The last id is INT_MIN, written as a subtraction because 2147483648 does not fit an int.
    for (int id : {-1, 23, 1000, -2147483647 - 1}) {
        ASSERT_NE(CurveById(id), nullptr) << id;
        EXPECT_FLOAT_EQ(CurveById(id)(0.3), 0.3f) << id;
    }
}

TEST(InterpolationCurves, AngleHelpers) {
    // A negative value wraps into the positive range: -0.5 becomes 6.2831855 - 0.5 = 5.7831855,
    // where std::fmod would keep -0.5.
    EXPECT_NEAR(FloatMod(-0.5f, 6.2831855f), 5.7831855f, 1e-6f);
    EXPECT_FLOAT_EQ(FloatMod(7.0f, 6.2831855f), 7.0f - 6.2831855f);
    const float angles[8] = {0.0f, 0.7853982f, 1.5707964f, 2.3561945f, 3.1415927f, 3.9269907f, 4.712389f, 5.497787f};
    // Adding 16 keeps the index non-negative: id -1 gives 15 % 8 = 7, which is 5.497787.
    for (int id = -8; id < 16; ++id) EXPECT_FLOAT_EQ(DirectionAngle(id), angles[(id + 16) % 8]) << id;
    // The results fit atan2(first, second), so the angle is measured from the second axis.
    EXPECT_FLOAT_EQ(AngleOfVector(1.0f, 0.0f), 1.5707964f);
    EXPECT_FLOAT_EQ(AngleOfVector(0.0f, -1.0f), 3.1415927f);
}

}  // namespace
