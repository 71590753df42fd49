/*
 * Pins down how dynamic_value converts, looks up, prints and copies its contents. The conversion
 * tests run tables of inputs through to_int, to_float, to_double and to_bool, checking the kind of
 * the result before reading it. Nil, arrays, objects and foreign types cannot be converted and
 * come back as they were. Doubles and 64-bit integers sit in a holder, so they are asked for with
 * the holds_ and get_ calls. Printed text serves both as a result under test and as a way to
 * compare two values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "foundation/values/dynamic_value.h"

// A structure type named foo (outside any namespace, so its name prints plainly).
struct foo {
    int a = 0;
};

namespace {

// A fresh stream each time keeps the number formatting at its defaults, so results do not depend
// on earlier output.
std::string printed(const dynamic_value& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

TEST(DynamicValue, ToIntTable) {
    struct Case {
        dynamic_value in;
        int32_t want;
    };
    // Wide integers keep their low 32 bits (0x100000005 gives 5, 0xFFFFFFFF gives -1), while
    // floating-point values and numeric texts clamp to the int range (3e9 gives INT32_MAX).
    // Fractions are cut towards zero, and a text is read up to its first non-digit.
    Case cases[] = {
        {dynamic_value(-1.7f), -1},
        {dynamic_value("12abc"), 12},
        {dynamic_value(0xFFFFFFFFu), -1},
        {dynamic_value(true), 1},
        {dynamic_value(2.9), 2},
        {dynamic_value(int64_t(0x100000005LL)), 5},
        {dynamic_value(uint64_t(0xFFFFFFFF00000002ULL)), 2},
        {dynamic_value("99999999999"), INT32_MAX},
        // Out of range and NaN never reach an undefined conversion.
        {dynamic_value(3e9f), INT32_MAX},
        {dynamic_value(-1e300), INT32_MIN},
        {dynamic_value(NAN), 0},
    };
    for (const Case& c : cases) {
        dynamic_value r = to_int(c.in);
        // The tag is asserted first because as_int only makes sense on a value of the int kind.
        ASSERT_EQ(r.tag(), dynamic_value::kInt) << printed(c.in);
        EXPECT_EQ(r.as_int(), c.want) << printed(c.in);
    }
}

TEST(DynamicValue, UnconvertibleSourcesComeBackAsCopies) {
    dynamic_value arr(dynamic_value::array_t{dynamic_value(1)});
    dynamic_value obj(dynamic_value::object_t{{"x", dynamic_value(2)}});
    dynamic_value other = dynamic_value::holding(foo{});
    for (const dynamic_value* v : std::initializer_list<const dynamic_value*>{&dynamic_value::nil(), &arr, &obj, &other}) {
        for (auto conv : {to_int, to_float, to_double, to_bool}) {
            dynamic_value r = conv(*v);
            EXPECT_EQ(r.tag(), v->tag());
            EXPECT_EQ(printed(r), printed(*v));
        }
    }
    // A value already of the wanted kind passes through unchanged.
    EXPECT_EQ(to_int(dynamic_value(7)).as_int(), 7);
    EXPECT_EQ(to_float(dynamic_value(0.25f)).as_float(), 0.25f);
    EXPECT_EQ(to_bool(dynamic_value(true)).tag(), dynamic_value::kBool);
    EXPECT_TRUE(to_bool(dynamic_value(true)).as_bool());
    dynamic_value d = to_double(dynamic_value(1.25));
    ASSERT_TRUE(d.holds_double());
    EXPECT_EQ(d.get_double(), 1.25);
}

TEST(DynamicValue, ToFloatAndToDouble) {
    EXPECT_EQ(to_float(dynamic_value(true)).as_float(), 1.0f);
    EXPECT_EQ(to_float(dynamic_value(-3)).as_float(), -3.0f);
    // A float cannot hold 4294967295 and rounds it up to 2^32; the double conversion below keeps
    // it exact.
    EXPECT_EQ(to_float(dynamic_value(0xFFFFFFFFu)).as_float(), 4294967296.0f);
    EXPECT_EQ(to_float(dynamic_value("0.5x")).as_float(), 0.5f);
    EXPECT_EQ(to_float(dynamic_value(0.1)).as_float(), 0.1f);
    EXPECT_EQ(to_float(dynamic_value(1e300)).as_float(), INFINITY);
    EXPECT_EQ(to_double(dynamic_value(0xFFFFFFFFu)).get_double(), 4294967295.0);
    // Widening keeps the float's own rounding error, so the result equals double(0.1f) and not
    // 0.1.
    EXPECT_EQ(to_double(dynamic_value(0.1f)).get_double(), double(0.1f));
    EXPECT_EQ(to_double(dynamic_value(int64_t(-5))).get_double(), -5.0);
    EXPECT_EQ(to_double(dynamic_value(false)).get_double(), 0.0);
}

TEST(DynamicValue, ToBoolTakesTheHalfWayPointUp) {
    struct Case {
        dynamic_value in;
        bool want;
    };
    // Texts are read as numbers first, so "0.7" is true and "abc" is false. The value 2^40 guards
    // against going through a 32-bit int: its low 32 bits are zero and would give false.
    Case cases[] = {{dynamic_value(0.49f), false}, {dynamic_value(0.5f), true},  {dynamic_value(NAN), false},
                    {dynamic_value("0.7"), true},  {dynamic_value("abc"), false}, {dynamic_value(0), false},
                    {dynamic_value(5u), true},     {dynamic_value(int64_t(1) << 40), true},
                    {dynamic_value(0.5), true}};
    for (const Case& c : cases) {
        dynamic_value r = to_bool(c.in);
        ASSERT_EQ(r.tag(), dynamic_value::kBool) << printed(c.in);
        EXPECT_EQ(r.as_bool(), c.want) << printed(c.in);
    }
}

TEST(DynamicValue, LookupNeverInsertsAndYieldsNil) {
    dynamic_value arr(dynamic_value::array_t{dynamic_value(1)});
    dynamic_value obj(dynamic_value::object_t{{"x", dynamic_value(2)}});
    EXPECT_TRUE(arr["color"].is_nil());
    EXPECT_TRUE(dynamic_value()["color"].is_nil());
    EXPECT_TRUE(obj["color"].is_nil());
    EXPECT_EQ(printed(obj["color"]), "unknown");
    EXPECT_EQ(obj["x"].as_int(), 2);
    // Still one entry after the failed lookups; a std::map style operator[] would have added
    // "color".
    EXPECT_EQ(obj.object().size(), 1u);
}

TEST(DynamicValue, Printer) {
    dynamic_value arr(dynamic_value::array_t{dynamic_value(1), dynamic_value("a"), dynamic_value(false)});
    EXPECT_EQ(printed(arr), "[1,a,false]");
    EXPECT_EQ(printed(dynamic_value(dynamic_value::object_t{{"x", dynamic_value(2)}})), "{x:2}");
    EXPECT_EQ(printed(dynamic_value(dynamic_value::array_t{})), "[]");
    EXPECT_EQ(printed(dynamic_value::holding(foo{})), "(foo)");
    // A tag outside the known kinds prints in capitals and brackets, distinct from the plain
    // "unknown" of nil.
    EXPECT_EQ(printed(dynamic_value::from_raw(9, 0)), "(UNKNOWN)");
    EXPECT_EQ(printed(dynamic_value(0.25)), "0.25");
    EXPECT_EQ(printed(dynamic_value(int64_t(-1) << 40)), "-1099511627776");
    EXPECT_EQ(printed(dynamic_value(uint64_t(1) << 63)), "9223372036854775808");
    EXPECT_EQ(printed(dynamic_value(7u)), "7");
    EXPECT_EQ(printed(dynamic_value(1.5f)), "1.5");
    std::ostringstream os;
    os.setf(std::ios::hex, std::ios::basefield);
    os << dynamic_value(255);
    EXPECT_EQ(os.str(), "ff");  // the stream's own number formatting
}

TEST(DynamicValue, HolderQueriesAndReads) {
    dynamic_value i(int64_t(-2));
    EXPECT_TRUE(i.holds_int64());
    EXPECT_FALSE(i.holds_uint64());
    EXPECT_EQ(i.get_uint64(), uint64_t(-2));  // the other 64-bit kind reads the same bits
    EXPECT_THROW(i.get_double(), std::bad_cast);
    // A plain int is not kept in a holder, so the 64-bit read throws instead of widening it.
    EXPECT_THROW(dynamic_value(1).get_int64(), std::bad_cast);
    EXPECT_FALSE(dynamic_value(1).holds_double());
}

TEST(DynamicValue, CopiesAreDeep) {
    dynamic_value inner(dynamic_value::array_t{dynamic_value(1)});
    dynamic_value src(dynamic_value::object_t{{"list", inner}, {"d", dynamic_value(2.5)}, {"s", dynamic_value("t")}});
    dynamic_value copy = src;
    // Changes a list nested inside the copy: a copy that shared inner arrays would make the
    // source's list grow to 2.
    copy.object()["list"].array().push_back(dynamic_value(2));
    copy.object()["s"] = dynamic_value("changed");
    copy.object()["new"] = dynamic_value(3);
    EXPECT_EQ(src["list"].array().size(), 1u);
    EXPECT_EQ(src["s"].as_string(), "t");
    EXPECT_TRUE(src["new"].is_nil());
    EXPECT_EQ(copy["d"].get_double(), 2.5);
    // Different holder addresses show that the copy owns its own double.
    EXPECT_NE(copy["d"].holder(), src["d"].holder());
    dynamic_value moved = std::move(copy);
    // Moving from a value leaves it nil, a state that can still be queried.
    EXPECT_TRUE(copy.is_nil());
    EXPECT_EQ(moved["new"].as_int(), 3);
}

}  // namespace
