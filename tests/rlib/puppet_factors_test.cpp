// Factor tokens of a puppet: smallest-value lists, the colour product, the
// brightness on the colour, swapping, and the shared grey-scale object.
#include <gtest/gtest.h>

#include "media/d3d/graphic_objects.h"
#include "tests/rlib/puppet_fixture.h"

namespace {

using namespace puppettest;
using namespace ronsel::puppet;

// The puppet has no motions, as the tests need only its factor lists. Those lists hold weak
// references: a factor counts for as long as the test holds its token.
class Factors : public PuppetDataTest {
protected:
    // The base empties the timing table first, because the puppet takes its record from it while
    // being constructed.
    void SetUp() override {
        PuppetDataTest::SetUp();
        p = std::make_shared<fake_puppet_t>("HERO", std::map<std::string, fake_puppet_t::motion_t>{});
    }
    std::shared_ptr<fake_puppet_t> p;
};

TEST_F(Factors, SmallestValueCombination) {
    EXPECT_EQ(p->evaluate_opacity(), 1.0);
    // A lone token is returned as it is, even 2.0. With several tokens 1.0 competes as well, so
    // 2.0 and 3.0 give 1.0. There is no lower bound: -1.0 stays -1.0.
    struct row_t {
        std::vector<double> values;
        double result;
    } rows[] = {
        {{2.0}, 2.0}, {{2.0, 3.0}, 1.0}, {{0.5, 2.0}, 0.5}, {{2.0, 0.5, 0.75}, 0.5}, {{0.0}, 0.0}, {{-1.0, 0.5}, -1.0},
    };
    for (const row_t& r : rows) {
        // Keeps the tokens alive during the evaluation; without it each would be gone as soon as
        // it was added.
        std::vector<std::shared_ptr<double>> held;
        for (double v : r.values) held.push_back(p->add_factor(v, false));
        EXPECT_EQ(p->evaluate_opacity(), r.result);
        EXPECT_EQ(p->opacity, r.result);
        // Ends the tokens but not yet their entries in the list. The evaluation below drops those,
        // so it has to come before the check for an empty list.
        held.clear();
        EXPECT_EQ(p->evaluate_opacity(), 1.0);  // every token gone: the dead references are removed
        EXPECT_TRUE(p->opacity_factors.empty());
    }
}

TEST_F(Factors, ANonPositiveTokenMovesToTheFrontAndStopsTheNextVisit) {
    auto a = p->add_factor(0.5, false);
    auto b = p->add_factor(0.8, false);
    auto zero = p->add_factor(0.0, false);
    auto c = p->add_factor(0.25, false);
    EXPECT_EQ(p->evaluate_opacity(), 0.0);
    // Compares the tokens themselves, not their values: the zero was added third and now stands
    // first.
    EXPECT_EQ(p->opacity_factors.front().lock(), zero);
    EXPECT_EQ(p->opacity_factors.size(), 4u);
    // The visit ends at the zero in front, with the same result as before.
    EXPECT_EQ(p->evaluate_opacity(), 0.0);
    // With the zero released, its dead entry is dropped and the other three are compared again:
    // the smallest of 0.5, 0.8 and 0.25 is 0.25.
    zero.reset();
    EXPECT_EQ(p->evaluate_opacity(), 0.25);
    EXPECT_EQ(p->opacity_factors.size(), 3u);
}

// Passing true evaluates at once. Passing false only adds the token, so the cached 0.5 stands
// although the list already holds a smaller 0.25.
TEST_F(Factors, AddFactorKeepsTheCachedOpacityCurrentWhenAsked) {
    auto a = p->add_factor(0.5, true);
    EXPECT_EQ(p->opacity, 0.5);
    auto b = p->add_factor(0.25, false);
    EXPECT_EQ(p->opacity, 0.5);
    auto dim = p->add_brightness(0.5f);
    EXPECT_EQ(p->brightness, 1.0f);  // nothing evaluated
    EXPECT_EQ(p->evaluate_brightness(), 0.5f);
    auto grey = p->add_saturation(0.25f);
    EXPECT_EQ(p->evaluate_saturation(), 0.25f);
}

TEST_F(Factors, ColourProductAndBrightness) {
    EXPECT_EQ(p->evaluate_colour(), 0xFFFFFFFFu);
    auto one = p->add_colour({1.0f, 0.5f, 0.5f, 1.0f});
    // The factor is given as red, green, blue, alpha, and the result is packed with alpha on top:
    // 0.5 * 255 = 127.5 is rounded up to 0x80.
    EXPECT_EQ(p->evaluate_colour(), 0xFFFF8080u);
    auto two = p->add_colour({0.5f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(p->evaluate_colour(), 0xFF808080u);
    // Limits apply to the finished product, not to each factor. Red is 1.0 * 0.5 * 4.0 = 2.0 and
    // becomes FF; limiting the 4.0 first would have given 80. Blue is negative and becomes 00.
    auto over = p->add_colour({4.0f, 1.0f, -1.0f, 0.5f});
    EXPECT_EQ(p->evaluate_colour(), 0x80FF8000u);
    one.reset(), two.reset(), over.reset();
    EXPECT_EQ(p->evaluate_colour(), 0xFFFFFFFFu);
    EXPECT_TRUE(p->colour_factors.empty());

    auto dim = p->add_brightness(0.5f);
    // Brightness scales red, green and blue and leaves alpha at FF.
    EXPECT_EQ(p->evaluate_colour(), 0xFF808080u);
    EXPECT_EQ(p->colour, 0xFFFFFFFFu);  // the cache holds the colour before the brightness
    dim.reset();
    auto bright = p->add_brightness(1.5f);
    EXPECT_EQ(p->evaluate_colour(), 0xFFFFFFFFu);
}

TEST_F(Factors, SwapFactorsMovesTokensToTheNewPuppet) {
    auto fade = p->add_factor(0.5, true);
    auto dim = p->add_brightness(0.5f);
    auto q = std::make_shared<fake_puppet_t>("MAGE", std::map<std::string, fake_puppet_t::motion_t>{});
    // The lists change places, so p is left with the empty ones of q. The cached opacity of q is
    // right at once, before any evaluation.
    q->swap_factors(*p);
    EXPECT_EQ(q->opacity, 0.5);
    EXPECT_EQ(q->evaluate_opacity(), 0.5);
    EXPECT_EQ(q->evaluate_brightness(), 0.5f);
    EXPECT_EQ(p->evaluate_opacity(), 1.0);
    EXPECT_TRUE(p->brightness_factors.empty());
}

TEST_F(Factors, GreyPuppetsShareOneMonochromeObject) {
    EXPECT_FALSE(p->update_monochrome());
    EXPECT_EQ(p->monochrome, nullptr);
    auto grey = p->add_saturation(0.25f);
    EXPECT_TRUE(p->update_monochrome());
    ASSERT_NE(p->monochrome, nullptr);
    EXPECT_EQ(p->monochrome->strength, 0.75f);
    // 0.75 * 255 = 191.25, cut to 191; below, 127.5 likewise becomes 127 and is not rounded up.
    EXPECT_EQ(p->monochrome->strength_byte, 191);
    auto q = std::make_shared<fake_puppet_t>("MAGE", std::map<std::string, fake_puppet_t::motion_t>{});
    auto half = q->add_saturation(0.5f);
    EXPECT_TRUE(q->update_monochrome());
    EXPECT_EQ(q->monochrome, p->monochrome);
    // Updating q has changed the strength that p sees, since both point to one object. The puppet
    // updated last decides it, so an update belongs right before the draw that uses it.
    EXPECT_EQ(p->monochrome->strength_byte, 127);
    grey.reset();
    EXPECT_FALSE(p->update_monochrome());  // full colour again: the reference goes
    EXPECT_EQ(p->monochrome, nullptr);
    // A weak reference lets the test watch the object without keeping it alive. After p let go, q
    // is the last holder.
    std::weak_ptr<ronsel::graphic::monochrome_t> shared = q->monochrome;
    half.reset();
    q->update_monochrome();
    EXPECT_TRUE(shared.expired());
}

}  // namespace
