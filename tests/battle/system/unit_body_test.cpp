/*
 * Builds unit bodies from one shared record and checks where they stand, how they look and what
 * they answer, with a fake puppet maker and a fake projection whose results can be worked out by
 * hand. The globals steer and count what the fakes do, and the fixture resets them for each test.
 * Both fakes must be installed before a body is made, because making one already loads its puppet
 * and places it on the screen. Later tests reach the same bodies through units, the effect marks
 * and the presentation.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "battle/data/bt_config.h"
#include "battle/presentation/effect_cmd/effect_commands.h"
#include "battle/data/master_tables.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/presentation_services.h"
#include "battle/system/screen_projection.h"
#include "battle/system/unit_body.h"
#include "foundation/system/random.h"
#include "media/d3d/d3d_texture.h"
#include "rlib/image_drawer.h"
#include "rlib/puppet2d.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/system/unit_step_fixture.h"

namespace {

using namespace ronsel;
using battle::grid_position_t;
using battle::unit::unit_t;
using battle::unit::detail::inner_t;
using battle::unit::detail::outer_t;
using win::D3DXVECTOR3;

// A 2-D puppet without animation: placement only.
class fake2d_t : public puppet::puppet2d_t, public std::enable_shared_from_this<fake2d_t> {
public:
    // An unloaded puppet exists but has no content, a different failure from getting no puppet at
    // all.
    explicit fake2d_t(bool loaded = true) : puppet2d_t(1.0f), loaded_(loaded) {}
    bool is_loaded() const override { return loaded_; }
    // Hands itself over as the owner of the new source, which works only while a shared pointer
    // holds the puppet; fake_maker sees to that.
    std::shared_ptr<source_t> add_passive(const puppet::string_t& n, bool r, int32_t p) override {
        return add_passive_for(shared_from_this(), n, r, p);
    }
    bool play(const puppet::motion_ref_t&, bool, bool) override { return false; }
    void unhook() override {}
    double current_time() override { return 0.0; }
    puppet::motion_ref_t find(const puppet::string_t&) override { return {}; }
    puppet::motion_query_t query(const char*, int) override { return {}; }
    // ATTACK is the one motion this puppet knows, so both a hit and a miss can be asked for.
    bool has(const std::string& n) override { return n == "ATTACK"; }
    bool has(const puppet::string_t& n) override { return n.view() == "ATTACK"; }
    bool play_named(const puppet::string_t&, bool) override { return false; }
    puppet::motion_info_t info(const puppet::string_t& n) override {
        puppet::motion_info_t i;
        // Other names keep the default answer. 1.25 is exact in binary, so the length can be
        // compared without a tolerance.
        if (n.view() == "ATTACK") i.length = 1.25, i.valid = true;
        return i;
    }
    bool contains(const puppet::string_t& n) override { return has(n); }

private:
    bool loaded_;
};

// One node that is a 2-D puppet and a drawing node, as the real ones are.
class fake_node_t : public fake2d_t, public drawer::node_t {
public:
    using fake2d_t::fake2d_t;
    void draw(drawer::draw_context_t&) override {}
};

// One call of the maker, with the texture divisor in force during the load. Read after the load it
// would be too late, as the divisor is put back by then.
struct made_t {
    std::string path;
    bool articulated;
    UINT divisor;
};
std::vector<made_t> g_made;
bool g_make_none = false;
bool g_make_empty = false;  // a puppet without content

// Logs the call before deciding what to give back, so a failed load is counted as well.
std::shared_ptr<puppet::puppet_t> fake_maker(core::core_t&, const char* path, bool articulated) {
    g_made.push_back({path, articulated, D3D_GetTextureDivisor()});
    if (g_make_none) return nullptr;
    // The object is a puppet and a drawing node at once, so the tests can cast the same pointer to
    // either side and read both placement and priority.
    return std::make_shared<fake_node_t>(!g_make_empty);
}

// x = 100 + 10 * x + shift, y = 300 - 10 * y, depth z, scale g_scale, order
// 40 + z; a projection holds while the point and the camera stamp stay.
float g_shift = 0.0f;
float g_scale = 2.0f;
int g_projections = 0;
int32_t g_stamp = 1;
// Leaves the point and the camera stamp in the anchor, which fake_unchanged compares later.
// Neither g_shift nor g_scale is kept there, so changing them alone does not cause a new
// projection.
battle::projection_t fake_project(renderer::screen_anchor_t& anchor, const D3DXVECTOR3& p) {
    ++g_projections;
    anchor.point = p;
    anchor.stamp = g_stamp;
    battle::projection_t out;
    out.x = 100.0f + 10.0f * p.x + g_shift;
    out.y = 300.0f - 10.0f * p.y;
    out.depth = p.z;
    out.scale = g_scale;
    out.order = 40 + int32_t(p.z);
    return out;
}
// Both have to match: a moved point or a moved camera each makes the old projection out of date.
bool fake_unchanged(const renderer::screen_anchor_t& anchor, const D3DXVECTOR3& p) {
    return anchor.stamp == g_stamp && anchor.point == p;
}

// The fake projection above as the unit bodies' projection.
struct fake_projection_t : battle::screen_projection_t {
    battle::projection_t project(renderer::screen_anchor_t& anchor, const D3DXVECTOR3& p) override {
        return fake_project(anchor, p);
    }
    bool unchanged(const renderer::screen_anchor_t& anchor, const D3DXVECTOR3& p) override {
        return fake_unchanged(anchor, p);
    }
};

// Prepares the record, the fakes and the global state for the bodies, and puts back all that other
// tests could stumble over, such as the random generator and the battle data.
class UnitBody : public unitsteptest::UnitStepTest {
protected:
    void SetUp() override {
        UnitStepTest::SetUp();
        battletest::ForgetBattleData();
        g_made.clear();
        g_make_none = false;
        g_make_empty = false;
        g_shift = 0.0f;
        g_scale = 2.0f;
        g_projections = 0;
        g_stamp = 1;
        // Making a body with the hover flag draws from the global generator, and one test seeds
        // it, so its state is kept for the teardown.
        saved_random_ = global_xorshift128();
        battle::install_screen_projection(&projection_);
        battle::unit::detail::set_unit_puppet_maker(fake_maker);
        // The sizes behind the numbers below: half width 1, height 3, approach gap 0.5. A test
        // changes the record before it makes the body it wants to see changed.
        record = {};
        record.picture = 7;
        record.size = 1.0f;
        record.shadow_size = 0.5f;
        record.shadow_height = 0.25f;
        record.half_width = 1.0f;
        record.height = 3.0f;
        record.approach_gap = 0.5f;
        record.travel_factor[0] = 0.8f;
        record.travel_factor[1] = 0.4f;
    }
    void TearDown() override {
        // The bodies go first, while the projection and the record they point to are still in
        // place.
        bodies.clear();
        battle::unit::detail::set_unit_puppet_maker(nullptr);
        battle::install_screen_projection(nullptr);
        battle::unit::clear_last_positions();
        global_xorshift128() = saved_random_;
        unload_bt_config();
        battletest::ForgetBattleData();
        UnitStepTest::TearDown();
    }
    // Passes the address of the shared record, so a later change to it also reaches bodies made
    // earlier. The list keeps each body alive until the teardown or until a test clears it.
    // Picture 0 takes the record's own picture.
    std::shared_ptr<outer_t> Body(float scale = 1.0f, int32_t picture = 0, int32_t side = 1,
                                  D3DXVECTOR3 at = {1.0f, 0.0f, 2.0f}) {
        auto body = std::make_shared<outer_t>(battle, &record, scale, picture, side, at);
        bodies.push_back(body);
        return body;
    }
    // Writes a configuration of 69 entries, all 0 except the given ones. The loaded copy is
    // dropped at the end, or the next read would still see the old values.
    static void Config(std::vector<std::pair<int, std::string>> values) {
        std::vector<std::string> items(69, "0");
        for (auto& [i, v] : values) items[size_t(i)] = v;
        std::string s = "[";
        for (size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
        battletest::WriteData("btConfig", battletest::Tree(s + "]"));
        unload_bt_config();
    }
    // Gives null for a body without a puppet. The pointer belongs to the body's puppet and is good
    // only until the picture changes.
    static fake2d_t* placed(const outer_t& o) { return dynamic_cast<fake2d_t*>(o.body().puppet.get()); }

    bt_unit_t record{};
    std::vector<std::shared_ptr<outer_t>> bodies;
    xorshift128_t saved_random_{1, 2, 3, 4};
    fake_projection_t projection_;
};

TEST_F(UnitBody, PicturesSelectThePuppetPathAndKind) {
    // The sign picks the kind and the absolute value the path, filled up to three digits: -5 gives
    // an articulated ch005, 12 a plain ch012. The four digits of 1234 are kept whole.
    Body(1.0f, -5);
    Body(1.0f, 12);
    Body(1.0f, 0);  // the record's default
    record.flags = 0x40;  // half resolution: the divisor is 2 while the puppet loads
    // Starts from 1, so the 2 seen by the maker can only come from the flag, and the 1 read at the
    // end shows that the divisor was put back.
    D3D_SetTextureDivisor(1);
    Body(1.0f, 1234);
    ASSERT_EQ(g_made.size(), 4u);
    EXPECT_EQ(g_made[0].path, "unit\\ch005");
    EXPECT_TRUE(g_made[0].articulated);
    EXPECT_EQ(g_made[1].path, "unit\\ch012");
    EXPECT_FALSE(g_made[1].articulated);
    EXPECT_EQ(g_made[2].path, "unit\\ch007");
    EXPECT_EQ(g_made[0].divisor, 1u);
    EXPECT_EQ(g_made[3].path, "unit\\ch1234");
    EXPECT_EQ(g_made[3].divisor, 2u);
    EXPECT_EQ(D3D_GetTextureDivisor(), 1u);
    // The body keeps the number it resolved, 7, and not the 0 it was asked for.
    EXPECT_EQ(bodies[2]->body().picture, 7);
}

TEST_F(UnitBody, MirroredRecordAndFacingSetTheMirrorFlag) {
    auto plain = Body();
    EXPECT_FALSE(placed(*plain)->flip_x);
    plain->body().set_facing(true);
    EXPECT_TRUE(placed(*plain)->flip_x);
    EXPECT_TRUE(plain->body().facing());
    bodies.clear();  // bodies read the record they were made with
    record.flags = 2;  // mirrored puppet
    auto mirrored = Body(1.0f, 0, 2);
    // The record's mirror flag turns the meaning round: the puppet is flipped at rest, and
    // set_facing(true) takes the flip away.
    EXPECT_TRUE(placed(*mirrored)->flip_x);
    mirrored->body().set_facing(true);
    EXPECT_FALSE(placed(*mirrored)->flip_x);
    EXPECT_FALSE(mirrored->body().facing());  // side 2 reports the inverse
}

TEST_F(UnitBody, HoverHeightWithoutHoverFlag) {
    record.hover_height = 1.5f;
    auto high = Body();
    // The height alone lifts the body and gives it a second projector. Bobbing needs the record's
    // hover flag as well, so hover stays empty.
    EXPECT_EQ(high->body().offset.y, 1.5f);
    EXPECT_TRUE(high->body().hover_projector);
    EXPECT_FALSE(high->body().hover);
    record.hover_height = 0.0f;
    auto low = Body();
    EXPECT_FALSE(low->body().hover_projector);
    EXPECT_EQ(low->body().offset.y, 0.0f);
}

// The effect marks see the unit through the battle's own answers: it stands
// at its btUnit lift above the cell, and it is turned the other way by the
// body's reverse flag on side 1 and by its negation on side 2.
TEST_F(UnitBody, EffectMarksReadTheLiftAndTheFacingOfTheBody) {
    // The port is asked through a unit, so these checks also cover the way from the unit to its
    // body.
    battle::effect_unit_port& port = battle::effect_units();
    record.hover_height = 1.5f;
    auto lifted = unit_t::make(battle, Body(1.0f, 0, 1));
    EXPECT_EQ(port.standing_height(*lifted), 1.5f);
    EXPECT_FALSE(port.reversed(*lifted));
    lifted->body->body().set_facing(true);
    EXPECT_TRUE(port.reversed(*lifted));
    bodies.clear();
    record.hover_height = 0.0f;
    auto enemy = unit_t::make(battle, Body(1.0f, 0, 2));
    EXPECT_EQ(port.standing_height(*enemy), 0.0f);
    // Side 2 counts as reversed at rest, and turning it round makes it unreversed: the opposite of
    // side 1 at both steps.
    EXPECT_TRUE(port.reversed(*enemy));
    enemy->body->body().set_facing(true);
    EXPECT_FALSE(port.reversed(*enemy));
}

TEST_F(UnitBody, HoverBobsFromTheGlobalGenerator) {
    // From (1, 2, 3, 4) the generator gives 2061 and 6175: phase (2061 & 7) = 5
    // quarters of pi, speed (6175 mod 5) * 0.1 + 0.8 = 0.8.
    global_xorshift128() = xorshift128_t(1, 2, 3, 4);
    record.flags = 1;
    record.hover_height = 2.0f;
    // Making the body draws both numbers at once, phase first and speed second, so the seed has to
    // be set right before this line.
    auto body = Body();
    const auto& hover = *body->body().hover;
    EXPECT_DOUBLE_EQ(hover.phase, 5.0 * M_PI / 4.0);
    EXPECT_DOUBLE_EQ(hover.speed, 0.8);
    // The swing is 1.5 x 0.3 = 0.45 around the hover height of 2, and it applies from the first
    // placement on.
    EXPECT_FLOAT_EQ(body->body().offset.y, float(2.0 + 0.45 * std::sin(5.0 * M_PI / 4.0)));
    advance(0.5, false);  // paused: no bob
    EXPECT_DOUBLE_EQ(hover.phase, 5.0 * M_PI / 4.0);
    advance(0.5);
    // The phase moves by speed times time, 0.8 x 0.5 = 0.4. The paused half second before it added
    // nothing.
    EXPECT_DOUBLE_EQ(hover.phase, 5.0 * M_PI / 4.0 + 0.4);
    EXPECT_FLOAT_EQ(body->body().offset.y, float(2.0 + std::sin(5.0 * M_PI / 4.0 + 0.4) * 1.5 * 0.3));
}

TEST_F(UnitBody, PlacementRoundsTiesToEvenAndPlacesPuppetAndShadow) {
    record.half_width = 1.5f;
    g_shift = 0.5f;  // x = 110.5 for x 1
    auto body = Body(2.0f);
    inner_t& b = body->body();
    // Only the body's own screen point is rounded. The puppet and the shadow below are placed from
    // the exact 110.5.
    EXPECT_EQ(b.screen.x, 110.0f);  // 110.5 rounds to even
    EXPECT_EQ(b.screen.y, 300.0f);
    EXPECT_EQ(b.screen.z, 2.0f);
    EXPECT_EQ(b.screen_scale, 1.0f);  // e 2 / size 2
    EXPECT_EQ(b.projector.anchor.scale_factor, 2.0f) << "the projected scale carries the body's size";
    EXPECT_EQ(b.screen_width, 6.0f);  // 1.5 * 2 * 2
    EXPECT_EQ(b.screen_height, 6.0f);  // 3 * 2
    // 40 plus the depth 2; the same value becomes the node's drawing priority further down.
    EXPECT_EQ(b.draw_order, 42);
    fake2d_t* p = placed(*body);
    // The drawing tree scales a node's offset by its own scale: the offset is
    // the point over e, so that the figure is drawn on (110.5, 300).
    EXPECT_EQ(p->x, 55.25f);
    EXPECT_EQ(p->y, 150.0f);
    EXPECT_EQ(p->depth, 2.0f);
    EXPECT_EQ(p->scale_x, 2.0f);
    // Repeats what the drawing tree does with the node: its offset is combined with its scale, and
    // the origin then lands on 55.25 x 2 = 110.5 and 150 x 2 = 300.
    drawer::attributes_t drawn;
    drawer::attributes_t own;
    own.x = p->x, own.y = p->y, own.scale_x = p->scale_x, own.scale_y = p->scale_y;
    drawn.combine_position(own);
    const float origin[2] = {0.0f, 0.0f};
    float at[2];
    drawn.transform_point(at, origin);
    EXPECT_EQ(at[0], 110.5f);
    EXPECT_EQ(at[1], 300.0f);
    EXPECT_EQ(dynamic_cast<drawer::node_t*>(p)->priority(), 42);
    ASSERT_TRUE(b.shadow);
    EXPECT_EQ(b.shadow->center_x, 110.5f);
    EXPECT_EQ(b.shadow->center_y, 297.5f);  // the foot point at the shadow height 0.25
    EXPECT_EQ(b.shadow->width, 6.0f);        // 0.5 * 2 * 6
    EXPECT_EQ(b.shadow->height, 2.0f);
    // One above the smallest 32-bit integer, far below the unit's own order of 42.
    EXPECT_EQ(b.shadow->priority(), -2147483647);
    EXPECT_EQ(b.shadow->attributes.alpha, 0.5);  // half of the puppet's opacity 1
    EXPECT_TRUE(b.shadow->attributes.absolute);         // its flag byte
    EXPECT_EQ(b.shadow->attributes.blend_index, 6);     // alignment mode 6
    EXPECT_TRUE(p->attributes.absolute);                // the puppet's flag byte

    // With 110.5 and 120.5 both going down, this is not the usual rounding of halves upwards. The
    // 131.5 below goes up, because its even neighbour is 132.
    b.position.x = 2.0f;  // 120.5 rounds to 120
    b.update_placement();
    EXPECT_EQ(b.screen.x, 120.0f);
    // The move is needed for the new shift to count: the projection is kept while the point and
    // the camera stamp stay the same.
    b.position.x = 3.0f;
    g_shift = 1.5f;  // 131.5 rounds to 132
    b.update_placement();
    EXPECT_EQ(b.screen.x, 132.0f);
}

TEST_F(UnitBody, PlacementProjectsOnlyWhenThePointMoves) {
    auto body = Body();
    inner_t& b = body->body();
    // Taken after the body is made, since making it has already projected its points.
    const int before = g_projections;
    b.update_placement();
    EXPECT_EQ(g_projections, before);
    b.position.z = 3.0f;
    b.update_placement();
    // Compared with "greater than", because one placement projects more than a single point: the
    // shadow has its own height and so its own point.
    EXPECT_GT(g_projections, before);
    const int moved = g_projections;
    ++g_stamp;  // the camera moved: the same point is projected again
    b.update_placement();
    EXPECT_GT(g_projections, moved);
    EXPECT_EQ(b.projector.anchor.stamp, g_stamp);
}

TEST_F(UnitBody, RendererProjectionUsesTheUnitPriorityRange) {
    // Takes the fake away, so the calls below reach the renderer's projection.
    battle::install_screen_projection(nullptr);
    renderer::screen_anchor_t anchor;
    battle::screen_projection().project(anchor, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(anchor.range, &battle::kUnitPriorityRange);
    // The anchor remembers the projected point, and the same point with the same camera needs no
    // new projection. A change in depth alone is enough to need one.
    EXPECT_TRUE(battle::screen_projection().unchanged(anchor, {1.0f, 2.0f, 3.0f}));
    EXPECT_FALSE(battle::screen_projection().unchanged(anchor, {1.0f, 2.0f, 4.0f}));
}

TEST_F(UnitBody, ListenersAreCalledAtOnceAndWhenTheRoundedPointMoves) {
    record.hover_height = 1.0f;
    auto body = Body();
    inner_t& b = body->body();
    std::vector<std::pair<D3DXVECTOR3, D3DXVECTOR3>> calls;
    // The listener lives as long as the returned holder. It is called during the adding itself, so
    // a new listener doesn't have to wait for the first movement to learn the position.
    auto holder = b.add_placement_listener(
        [&](const D3DXVECTOR3& s, const D3DXVECTOR3& a) { calls.push_back({s, a}); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first.x, 110.0f);
    EXPECT_EQ(calls[0].first.y, 290.0f);  // raised by the hover height 1
    EXPECT_EQ(calls[0].second.y, 300.0f);  // the anchor: the foot point's projector
    b.position.x = 1.04f;  // 110.4: the rounded point stays
    b.update_placement();
    EXPECT_EQ(calls.size(), 1u);
    b.position.x = 2.0f;
    b.update_placement();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].first.x, 120.0f);
    holder.reset();
    b.position.x = 3.0f;
    // The body moves to a new rounded point here, so a listener still attached would be called a
    // third time.
    b.update_placement();
    EXPECT_EQ(calls.size(), 2u);  // the listener went with its holder

    // An empty function still gets a token, holding the number 1, so a caller can keep and release
    // it like any other.
    auto dummy = b.add_placement_listener({});
    ASSERT_TRUE(dummy);
    EXPECT_EQ(*static_cast<int32_t*>(dummy.get()), 1);
}

TEST_F(UnitBody, PictureChange) {
    auto body = Body(1.0f, 3);
    inner_t& b = body->body();
    // Keeps the old puppet alive, so the comparisons below can't be fooled by a new one made at
    // the same address.
    auto old_puppet = b.puppet;
    // Answered before anything is loaded: the maker's log still shows the single load from the
    // body's creation.
    EXPECT_FALSE(b.set_picture(3));  // the same number
    EXPECT_EQ(g_made.size(), 1u);
    g_make_none = true;
    EXPECT_FALSE(b.set_picture(4));  // no puppet: nothing changes
    EXPECT_EQ(b.puppet, old_puppet);
    EXPECT_EQ(b.picture, 3);
    g_make_none = false;
    g_make_empty = true;  // a puppet without content counts as none
    // The new puppet is tested for content before it replaces the old one, so a failed change
    // leaves the unit looking as it did.
    EXPECT_FALSE(b.set_picture(4));
    EXPECT_EQ(b.puppet, old_puppet);
    g_make_empty = false;
    EXPECT_TRUE(b.set_picture(-4));
    EXPECT_NE(b.puppet, old_puppet);
    EXPECT_EQ(g_made.back().path, "unit\\ch004");
    EXPECT_TRUE(g_made.back().articulated);
    EXPECT_EQ(b.picture, -4);
    EXPECT_EQ(b.screen.x, 110.0f);  // placed again
    EXPECT_EQ(placed(*body)->x, 55.0f);  // 110 over e 2
}

// The shadow's alpha is half the puppet's cached opacity: a fading
// unit's shadow fades with it, and the head display's scale follows it too.
TEST_F(UnitBody, TheShadowFadesWithThePuppet) {
    auto body = Body();
    inner_t& b = body->body();
    struct row_t {
        double factor;
        double shadow;  // factor x 0.5
    };
    const row_t rows[] = {{0.8, 0.4}, {0.5, 0.25}, {0.0, 0.0}};
    for (const row_t& r : rows) {
        // The token owns the factor. Adding it reaches the shadow without a further placement: 0.8
        // gives 0.4.
        auto token = b.puppet_factor(r.factor);  // below 1: set at once
        EXPECT_EQ(b.shadow->attributes.alpha, r.shadow) << r.factor;
        EXPECT_EQ(b.puppet_opacity(), r.factor);
        token.reset();
        // Releasing the token does not bring the cached opacity up to date by itself. The order
        // matters: evaluate first, then place, because the placement copies the cached value to
        // the shadow.
        b.puppet->evaluate_opacity();
        b.update_placement();  // every placement takes it again
        EXPECT_EQ(b.shadow->attributes.alpha, 0.5) << r.factor;
    }
    // Returns the factor itself as a value that can be written, so a fade changes it step by step
    // instead of adding and removing factors.
    auto fade = b.add_alpha_factor(0.6);
    b.update_placement();
    EXPECT_EQ(b.shadow->attributes.alpha, 0.3);
    *fade = 0.2;  // a fade step changes its value, the puppet evaluates it
    b.puppet->evaluate_opacity();
    b.update_placement();
    EXPECT_DOUBLE_EQ(b.shadow->attributes.alpha, 0.1);
}

// A picture change hands the new puppet the idle overrides still held and the
// held factors; a released override makes the new puppet choose again.
TEST_F(UnitBody, PictureChangeCarriesIdleAndFactorsToTheNewPuppet) {
    auto body = Body(1.0f, 3);
    inner_t& b = body->body();
    // One override and two factors are held across the change, one for opacity and one for
    // brightness, so each kind can be found again on the new puppet.
    auto down = b.idle_override(puppet::string_t("DOWN"), 1);
    auto fade = b.add_alpha_factor(0.5);
    auto half = b.half_token();
    b.puppet->default_passive_name = puppet::string_t("WAIT");
    auto old_puppet = b.puppet;
    ASSERT_TRUE(b.set_picture(5));
    ASSERT_NE(b.puppet, old_puppet);
    // Exactly one entry arrives, its owner is the new puppet, and the old puppet's list is empty:
    // the override is handed over, not copied.
    ASSERT_EQ(b.puppet->passive_entries.size(), 1u);
    auto source = b.puppet->passive_entries[0].source.lock();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->name.view(), "DOWN");
    EXPECT_EQ(source->owner.lock(), b.puppet);
    EXPECT_TRUE(old_puppet->passive_entries.empty());
    EXPECT_EQ(b.puppet->default_passive_name.view(), "WAIT");
    // Marks that the idle motion has to be chosen again; otherwise the new puppet would not take
    // up the override it was given.
    EXPECT_TRUE(b.puppet->passive_dirty);
    EXPECT_EQ(b.puppet->evaluate_opacity(), 0.5);
    EXPECT_EQ(b.puppet->evaluate_brightness(), 0.5f);
    // Opacity 0.5 halved once more for the shadow. The brightness factor has no part in it.
    EXPECT_EQ(b.shadow->attributes.alpha, 0.25);
    // Cleared by hand, so that only the release below can set it again.
    b.puppet->passive_dirty = false;
    // This local reference would keep the source alive, and the release on the next line would
    // then not be the last one.
    source.reset();
    down.reset();  // released: the new puppet, not the old one, chooses again
    EXPECT_TRUE(b.puppet->passive_dirty);
}

TEST_F(UnitBody, PointsOnTheBody) {
    auto one = Body(2.0f, 0, 1, {1.0f, 0.5f, 2.0f});
    inner_t& b = one->body();
    // Moves the body away from where it was made, to tell the points that follow the body from the
    // front point, which stays with its home.
    b.position = {4.0f, 0.5f, 2.0f};
    const D3DXVECTOR3 top = b.point_at(1.0f);
    EXPECT_EQ(top.x, 4.0f);
    EXPECT_EQ(top.y, 6.5f);  // 0.5 + 3 * 1 * 2
    // Half of the full 6 above the feet at 0.5: 0.5 + 3 = 3.5.
    EXPECT_EQ(b.point_at(0.5f).y, 3.5f);
    const D3DXVECTOR3 front = b.front_point(1.0f);  // from home: 1 - (1 * 2 + 1)
    EXPECT_EQ(front.x, -2.0f);
    EXPECT_EQ(front.z, 2.0f);
    auto two = Body(1.0f, 0, 2, {10.0f, 0.0f, 5.0f});
    // Side 2 faces the other way, so the reach is added: 10 + (1 x 1 + 1) = 12.
    EXPECT_EQ(two->body().front_point(1.0f).x, 12.0f);

    b.update_placement();  // screen (140, 295), width 1 * 2 * 2 = 4, height 3 * 2 = 6
    const D3DXVECTOR3 s = b.screen_point_at(1.0f, 0.5f);
    EXPECT_EQ(s.x, 138.0f);  // side 1 reaches to the left
    // The second argument goes up from the feet as a share of the height: 295 - 0.5 x 6 = 292.
    EXPECT_EQ(s.y, 292.0f);
    const D3DXVECTOR3 t = two->body().screen_point_at(1.0f, 1.0f);
    // Half of the width on the screen is 2 for this body too, although its size is 1 and not 2:
    // the projected scale is 2 for both.
    EXPECT_EQ(t.x, 200.0f + 2.0f);
    // The box spans x from 138 to 142 and y from 289 to 295. The right and bottom edges belong to
    // it, the left and top ones do not, so two boxes side by side never both claim their common
    // edge.
    EXPECT_TRUE(b.hit_test(139.0f, 295.0f));
    EXPECT_TRUE(b.hit_test(142.0f, 290.0f));
    EXPECT_FALSE(b.hit_test(138.0f, 290.0f));  // the left edge is outside
    EXPECT_FALSE(b.hit_test(140.0f, 289.0f));  // the top edge too
    EXPECT_FALSE(b.hit_test(140.0f, 295.5f));
}

TEST_F(UnitBody, ApproachPoints) {
    Config({{7, "3"}, {8, "2"}, {9, "-4"}, {10, "10"}, {11, "4"}, {12, "12"},
            {13, "2"}, {14, "2"}, {15, "6"}, {16, "0"}, {17, "10"}, {18, "4"}});
    auto mover = Body(2.0f, 0, 2);
    inner_t& m = mover->body();
    // Cell (1, 1) of side 1 lies at (0, 0, 12): reach (0.5 + 1) * 2 + d + 1.25.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN asks for the default distance, 2 here: 3 + 2 + 1.25 = 6.25 to the left of the cell at x
    // 0. The depth comes out 0.01 below the cell's.
    D3DXVECTOR3 p = m.approach_point({1, 1, 1}, nan);
    EXPECT_EQ(p.x, -6.25f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 11.99f);
    p = m.approach_point({0, 1, 2}, 1.0f);  // (6, 0, 4) on side 2: towards larger x
    // The given distance of 1 replaces the default: 6 + 3 + 1 + 1.25 = 11.25.
    EXPECT_EQ(p.x, 11.25f);
    EXPECT_EQ(p.z, 4.0f - 0.01f);

    auto target = Body(1.0f, 0, 2, {10.0f, 0.0f, 5.0f});
    // For a unit as the target, its own half width times its size takes the place of the 1.25 used
    // for a cell, giving 10 + 5 = 15.
    p = m.approach_point_of(target->body(), 1.0f);  // 3 + 1 + 1 * 1
    EXPECT_EQ(p.x, 15.0f);
    EXPECT_EQ(p.z, 4.99f);
    auto friend_ = Body(1.0f, 0, 1, {-3.0f, 0.0f, 5.0f});
    // The direction follows the target's side and not the mover's: this target is on side 1, so
    // the point lies at -3 - 6 = -9.
    EXPECT_EQ(m.approach_point_of(friend_->body(), nan).x, -9.0f);  // 3 + 2 + 1

    // The presentation's point in front of a cell is the actor's approach point.
    battle::presentation::install_action_steps(nullptr);
    auto actor = unit_t::make(battle, mover);
    // The same numbers as from the body directly, which shows that cell, actor and NaN pass
    // through unchanged.
    p = battle::presentation::action_steps().front_of_cell(actor, {1, 1, 1}, nan);
    EXPECT_EQ(p.x, -6.25f);
    EXPECT_EQ(p.z, 11.99f);
    p = battle::presentation::action_steps().front_of_cell(actor, {0, 1, 2}, 1.0f);
    EXPECT_EQ(p.x, 11.25f);
}

TEST_F(UnitBody, TravelTimes) {
    Config({{9, "-4"}, {15, "6"}});  // field width 10
    auto body = Body(1.0f, 0, 1, {0.0f, 0.0f, 0.0f});
    inner_t& b = body->body();
    // The distance is 5, from the 3-4-5 triangle, and is divided by the field width: 5 / 10 = 0.5.
    // Each factor gives one of the two times.
    auto [a, c] = b.travel_times({3.0f, 0.0f, 4.0f});  // d = 0.5
    // The expected value starts from the float 0.8f as the record does; the double 0.8 is a
    // slightly different number and would not match.
    EXPECT_DOUBLE_EQ(a, double(0.8f) * 0.5);
    EXPECT_DOUBLE_EQ(c, double(0.4f) * 0.5);
    // Beyond one field width the time grows more slowly than the distance: four widths take 1.5
    // times the factor, not 4 times.
    auto [a4, c4] = b.travel_times({0.0f, 0.0f, 40.0f});  // d = 4: a + (2a - a) / 2
    EXPECT_DOUBLE_EQ(a4, double(0.8f) * 1.5);
    EXPECT_DOUBLE_EQ(c4, double(0.4f) * 1.5);
    record.travel_factor[0] = 0.0f;
    auto other = Body(1.0f, 0, 1, {0.0f, 0.0f, 0.0f});
    // A factor of 0 means no time at all, however long the way is.
    EXPECT_EQ(other->body().travel_times({0.0f, 0.0f, 40.0f}).first, 0.0);
}

TEST_F(UnitBody, TravelTimesWithoutFieldWidthStayFinite) {
    // Equal borders leave a width of 0, and dividing by it would give infinite or undefined times.
    Config({{9, "5"}, {15, "5"}});
    auto body = Body(1.0f, 0, 1, {0.0f, 0.0f, 0.0f});
    auto [a, c] = body->body().travel_times({0.0f, 0.0f, 0.5f});  // counted in field units
    EXPECT_DOUBLE_EQ(a, double(0.8f) * 0.5);
    EXPECT_TRUE(std::isfinite(c));
    // No distance and no width together would be 0 / 0. The result has to be a plain 0 for both
    // times.
    auto [a0, c0] = body->body().travel_times({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(a0, 0.0);
    EXPECT_EQ(c0, 0.0);
    EXPECT_NE(Log().find("give no field width"), std::string::npos) << Log();
}

TEST_F(UnitBody, MiddlePointOfAGoneUnitIsItsLastOne) {
    auto body = Body(1.0f, 0, 1, {2.0f, 0.0f, 3.0f});
    auto u = unit_t::make(battle, body);
    std::weak_ptr<unit_t> watch = u;
    D3DXVECTOR3 m = unit_t::middle_point(watch);
    // Halfway up the body: the foot at 0 plus half of the height 3.
    EXPECT_EQ(m.y, 1.5f);
    // Moved after the first question and without asking again, so the 4 found below must have been
    // recorded when the unit went, not when it was last asked.
    body->body().position = {4.0f, 0.0f, 3.0f};
    u.reset();
    m = unit_t::middle_point(watch);
    EXPECT_EQ(m.x, 4.0f);
    EXPECT_EQ(m.y, 1.5f);
    EXPECT_EQ(m.z, 3.0f);

    // A later unit, even at the same address, is a key of its own.
    auto next = unit_t::make(battle, Body(1.0f, 0, 1, {7.0f, 0.0f, 0.0f}));
    std::weak_ptr<unit_t> watch_next = next;
    // The second unit leaves a last position of its own. Both can be found afterwards, each
    // through its own weak pointer.
    next.reset();
    EXPECT_EQ(unit_t::middle_point(watch).x, 4.0f);
    EXPECT_EQ(unit_t::middle_point(watch_next).x, 7.0f);
    // A pointer that never had a unit gives NaN, and so does a gone unit once the last positions
    // are cleared. Callers can't tell the two apart.
    EXPECT_TRUE(std::isnan(unit_t::middle_point(std::weak_ptr<unit_t>()).x));
    battle::unit::clear_last_positions();
    EXPECT_TRUE(std::isnan(unit_t::middle_point(watch).x));
}

TEST_F(UnitBody, TokensOverridesAndPuppetQueries) {
    auto body = Body();
    inner_t& b = body->body();
    auto hold = b.hold_token();
    // Asking again while the token is held adds no second factor, so one release is enough to end
    // it.
    EXPECT_EQ(b.hold_token(), hold);  // the same one while held
    auto half = b.half_token();
    EXPECT_NE(half, hold);
    EXPECT_EQ(b.half_token(), half);
    EXPECT_EQ(b.puppet->evaluate_opacity(), 0.0);     // the hold token: opacity factor 0
    EXPECT_EQ(b.puppet->evaluate_brightness(), 0.5f);  // the half-strength token: brightness 0.5
    // The factor goes with its token: the opacity is back at 1, while the half-strength token
    // still dims the puppet.
    hold.reset();
    EXPECT_EQ(b.puppet->evaluate_opacity(), 1.0);
    half.reset();
    EXPECT_EQ(b.puppet->evaluate_brightness(), 1.0f);
    auto idle = b.idle_override(puppet::string_t("DOWN"), 1);
    EXPECT_TRUE(idle);
    EXPECT_TRUE(b.has_motion(puppet::string_t("ATTACK")));
    EXPECT_EQ(b.motion_length(puppet::string_t("ATTACK")), 1.25);
    EXPECT_FALSE(b.is_busy());

    // From here on the maker gives nothing, to show that a body without a puppet still answers
    // each of these questions.
    g_make_none = true;
    auto bare = Body();
    inner_t& n = bare->body();
    EXPECT_FALSE(n.puppet);
    // Tokens are given out all the same and hold a plain value, so callers need no special case.
    // The cast has to name the type that was stored, as a void pointer is not checked: int32_t
    // here, double for the factor below.
    EXPECT_EQ(*static_cast<int32_t*>(n.idle_override(puppet::string_t("DEAD"), 2).get()), 0);
    EXPECT_EQ(*static_cast<int32_t*>(n.hold_token().get()), 0);
    EXPECT_EQ(*static_cast<double*>(n.puppet_factor(0.25).get()), 0.25);
    EXPECT_FALSE(n.has_motion(puppet::string_t("ATTACK")));
    EXPECT_EQ(n.motion_length(puppet::string_t("ATTACK")), 0.0);
    EXPECT_EQ(n.motion_count(puppet::string_t("ATTACK")), 0u);
    EXPECT_EQ(n.screen.x, 110.0f);  // placed all the same
}

TEST_F(UnitBody, PresentationDrivesUnitsOnTheirBodies) {
    // Installing null brings back the battle's own port, which finds the drivers through the
    // unit's body.
    battle::presentation::install_battle_system(nullptr);
    auto u = unit_t::make(battle, Body());
    battle::presentation::battle_system_port& port = battle::presentation::battle_system();
    EXPECT_FALSE(port.has_live_step(*u));
    auto held = std::make_shared<driver::drivable_t>();
    // Pushed directly onto the body and then seen through the port, so both must be using the same
    // driver queue.
    u->body->inner()->drivers.push(held);
    EXPECT_TRUE(port.has_live_step(*u));
    auto next = std::make_shared<driver::drivable_t>();
    port.driver(*u)->push(next);
    // The queue runs one driver at a time: the second waits while the first is live, and finishing
    // the first starts it at once, without a frame in between.
    EXPECT_FALSE(next->is_started());
    held->finish();
    EXPECT_TRUE(next->is_started());
}

}  // namespace
