// The drawing root: attribute arithmetic, lazy resolution down the tree,
// priority bands with their stop flag, blend preset fallback and the device
// values that are not put back when they could not be read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/d3d9/fake/fake_d3d9.h"
#include "rlib/drawing_tree.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "tests/support/fake_application.h"

namespace {

using namespace ronsel;
using drawer::attributes_t;
using platform::fake::D3D9;

// The first factor applies to alpha, the second to the colour channels. Halving both turns 80 FF
// 80 00 into 40 80 40 00, with 127.5 rounded up to 0x80.
TEST(DrawerAttributes, ScaleArgb) {
    EXPECT_EQ(attributes_t::scale_argb(0x80FF8000u, 0.5, 0.5), 0x40804000u);
    // A colour factor above 1 counts as 1: the channels stay FF 80 00, where multiplying and
    // capping each one would have given FF FF 00. Alpha behaves differently, as the next line
    // shows: 0x80 times 3 exceeds the range and is capped at 0xFF.
    EXPECT_EQ(attributes_t::scale_argb(0x80FF8000u, 0.5, 2.0), 0x40FF8000u);
    EXPECT_EQ(attributes_t::scale_argb(0x80FF8000u, 3.0, 1.0), 0xFFFF8000u);  // clamped
}

// The input is in red, green, blue, alpha order while the packed value has alpha in the top byte.
// 1.2 is capped to FF, 0.5 becomes 127.5 and rounds to 80, -0.1 is raised to 00. The count is 2,
// so the third element must keep its zero.
TEST(DrawerAttributes, WriteArgbClampsAndRounds) {
    uint32_t v[3] = {};
    const float rgba[4] = {1.2f, 0.5f, -0.1f, 1.0f};
    drawer::write_argb(v, 2, sizeof(uint32_t), rgba);
    EXPECT_EQ(v[0], 0xFFFF8000u);
    EXPECT_EQ(v[1], 0xFFFF8000u);
    EXPECT_EQ(v[2], 0u);
}

// Resolves a child under a parent under a root frame at the origin with scale 1.
attributes_t Resolve(const attributes_t& parent, const attributes_t& child) {
    drawer::draw_context_t root;
    root.frame = std::make_unique<drawer::attribute_frame_t>();
    // The root has no parent to borrow from, so its effective record is its own copy. The frame
    // lives on the heap, which keeps this pointer valid even if the context itself is moved.
    root.frame->effective = &root.frame->own_copy;
    struct node_t : drawer::base_node_t {};
    node_t p, c;
    p.attributes = parent;
    c.attributes = child;
    drawer::draw_context_t pc = p.make_frame(root);
    drawer::draw_context_t cc = c.make_frame(pc);
    // The result is returned by value because the nodes and contexts it was resolved from are
    // locals of this function.
    return cc.attributes();
}

// A child's scale is multiplied by its parent's, and its offset is scaled by that product before
// being added: 0.5 times 3 is 1.5, so x is 100 + 10 * 1.5 = 115. Snapping to 1 needs both axes to
// be close: in the last row y is 0.5, so x keeps its 0.99995 and the offset becomes 9.9995.
TEST(DrawerAttributes, ResolutionCombinesScalesAndOffsets) {
    struct case_t {
        double parent_scale, parent_x, child_scale_x, child_scale_y, child_x;
        double scale_x, scale_y, x;
    } cases[] = {
        {0.5, 100, 2, 2, 10, 1.0, 1.0, 110},          // products snap to 1, offsets add
        {0.5, 100, 3, 3, 10, 1.5, 1.5, 115},          // offset scaled by the product
        {1.0, 0, 0.99995, 0.99995, 10, 1.0, 1.0, 10},  // near 1 both ways: snapped
        {1.0, 0, 0.99995, 0.5, 10, 0.99995, 0.5, 0.99995 * 10},
    };
    for (const case_t& k : cases) {
        attributes_t p, c;
        p.absolute = true;  // the parent's resolved record is its own
        p.scale_x = p.scale_y = k.parent_scale;
        p.x = k.parent_x;
        c.scale_x = k.child_scale_x;
        c.scale_y = k.child_scale_y;
        c.x = k.child_x;
        attributes_t r = Resolve(p, c);
        EXPECT_EQ(r.scale_x, k.scale_x) << k.child_scale_x;
        EXPECT_EQ(r.scale_y, k.scale_y) << k.child_scale_y;
        EXPECT_DOUBLE_EQ(r.x, k.x) << k.child_scale_x;
    }
}

// An absolute child takes nothing from above: its alpha is the default 1 rather than 0.25, and x
// is 7 rather than 47. A child with default attributes gives back the parent's values unchanged.
TEST(DrawerAttributes, AbsoluteNodeIgnoresAncestorsAndNeutralSharesParent) {
    attributes_t p;
    p.alpha = 0.25;
    p.x = 40;
    attributes_t c;
    c.absolute = true;
    c.x = 7;
    attributes_t r = Resolve(p, c);
    EXPECT_EQ(r.alpha, 1.0);
    EXPECT_EQ(r.x, 7.0);
    r = Resolve(p, attributes_t{});
    EXPECT_EQ(r.alpha, 0.25);
    EXPECT_EQ(r.x, 40.0);
}

// Points at the running fixture's list, and is null outside a DrawingTree test. A band node writes
// through it without a check, so it may be drawn only between SetUp and TearDown.
std::vector<int>* g_drawn = nullptr;

struct band_node_t : drawer::node_t {
    explicit band_node_t(int32_t p) : drawer::node_t(p) {}
    void draw(drawer::draw_context_t&) override { g_drawn->push_back(priority()); }
};

class DrawingTree : public testsupport::FakeApplicationTest {
protected:
    // The view rectangle and scale are global shell state that tests here overwrite, so each test
    // begins by setting them again.
    void SetUp() override {
        FakeApplicationTest::SetUp();
        shell::reset_game_settings();
        shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
        shell::shell_state().view_scale = 1.0;
        MakeDevice();
        g_drawn = &drawn;
    }
    void TearDown() override {
        g_drawn = nullptr;
        FakeApplicationTest::TearDown();
    }
    // Adds a node to the root and also stores it in keep, which owns it for the rest of the test
    // even when the caller ignores the result.
    std::shared_ptr<band_node_t> Add(int32_t p) {
        auto n = std::make_shared<band_node_t>(p);
        root.add(n);
        keep.push_back(n);
        return n;
    }
    drawer::container_t root;
    std::vector<std::shared_ptr<band_node_t>> keep;
    std::vector<int> drawn;
};

// Nodes are added out of order and drawn by rising priority, with both bounds inclusive. The first
// call returns true because it met 11, above its limit of 10; the second starts at 11, finds
// nothing beyond its limit and returns false.
TEST_F(DrawingTree, BandsDrawInOrderAndStopAboveTheUpperBound) {
    for (int p : {5, 10, 11, 3}) Add(p);
    drawer::draw_context_t context;
    context.frame = std::make_unique<drawer::attribute_frame_t>();
    context.frame->effective = &context.frame->own_copy;
    EXPECT_TRUE(root.draw_range(context, drawer::container_t::kLowest, 10));
    EXPECT_EQ(drawn, (std::vector<int>{3, 5, 10}));
    drawn.clear();
    EXPECT_FALSE(root.draw_range(context, 11, drawer::container_t::kHighest));
    EXPECT_EQ(drawn, (std::vector<int>{11}));
}

// A disabled cache still hands out an entry with the right key and back link, but its node
// reference is empty, so lock() gives null and expired() is true although the node itself is
// alive.
TEST_F(DrawingTree, CacheNodesHoldKeyNodeAndBackLinkAndNoLayoutYet) {
    auto node = Add(7);
    drawer::cache_t cache;
    struct Case {
        bool disabled;
        bool holds_node;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        cache.disabled = c.disabled;
        auto entry = drawer::make_cache_node(cache, {7, std::weak_ptr<drawer::node_t>(node)});
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->key, 7);
        EXPECT_EQ(entry->node.lock() == node, c.holds_node) << "disabled " << c.disabled;
        EXPECT_EQ(entry->node.expired(), !c.holds_node);
        EXPECT_EQ(entry->cache, &cache);
        EXPECT_FALSE(entry->layout.has_value());
        EXPECT_EQ(entry->layout_frame, 0);
    }
    // An entry never keeps its node alive.
    cache.disabled = false;
    auto entry = drawer::make_cache_node(cache, {7, std::weak_ptr<drawer::node_t>(node)});
    // The test's own owners, keep and the local pointer, are dropped along with whatever the root
    // holds; only then can the entry's reference show that it does not count as an owner.
    keep.clear();
    root.clear();
    node.reset();
    EXPECT_TRUE(entry->node.expired());
}

// The parent is drawn before its children. Its child at 20 exceeds the limit of 10, and that stop
// is passed up: the sibling at 2 is skipped although its own priority lies inside the band.
TEST_F(DrawingTree, AChildAboveTheBandStopsLaterSiblingsOfItsParent) {
    auto parent = Add(1);
    auto child = std::make_shared<band_node_t>(20);
    parent->children().add_weak(child);
    Add(2);
    drawer::draw_context_t context;
    context.frame = std::make_unique<drawer::attribute_frame_t>();
    context.frame->effective = &context.frame->own_copy;
    EXPECT_TRUE(root.draw_range(context, drawer::container_t::kLowest, 10));
    EXPECT_EQ(drawn, (std::vector<int>{1}));
}

TEST_F(DrawingTree, PresetFallbackAndRestore) {
    // blend_ex 9 falls back to extended preset 1; blend -5 to raw preset 1.
    auto ex = Add(1);
    ex->attributes.blend_ex_index = 9;
    auto raw = Add(2);
    raw->attributes.blend_index = -5;
    D3D9().ClearCalls();
    drawer::draw_context_t context;
    drawer::container_t::draw_node(*raw, context);
    // State 19 is D3DRS_SRCBLEND, and rfind with position 0 is a starts-with test on the recorded
    // arguments. Exactly two writes mean that the state was set for the node and then put back.
    int src_sets = 0;
    for (auto& c : D3D9().calls())
        if (c.name == "SetRenderState" && c.args.rfind("19, ", 0) == 0) ++src_sets;
    EXPECT_EQ(src_sets, 2);  // the preset, then the saved value
    EXPECT_EQ(graphic::blend_ex_preset(9)->id, 1);
}

// A state whose old value cannot be read could not be restored later, so it is left alone
// altogether. Lighting, state 137, can be read and serves as the control: it shows that the draw
// did reach its state setup. The failed reads do not stop the node from being drawn or the frame
// from being counted.
TEST_F(DrawingTree, FailedReadsAreNeitherChangedNorRestored) {
    Add(1);
    D3D9().FailAlways("GetRenderState(22)", win::D3DERR_INVALIDCALL);  // cull mode
    D3D9().FailAlways("GetFVF", win::D3DERR_INVALIDCALL);
    D3D9().ClearCalls();
    root.draw();
    bool cull_set = false, fvf_set = false, lighting_set = false;
    for (auto& c : D3D9().calls()) {
        if (c.name == "SetRenderState" && c.args.rfind("22, ", 0) == 0) cull_set = true;
        if (c.name == "SetRenderState" && c.args.rfind("137, ", 0) == 0) lighting_set = true;
        if (c.name == "SetFVF") fvf_set = true;
    }
    EXPECT_FALSE(cull_set);
    EXPECT_FALSE(fvf_set);
    EXPECT_TRUE(lighting_set);
    EXPECT_EQ(drawn, (std::vector<int>{1}));
    EXPECT_EQ(root.frame_number, 1);
}

}  // namespace

namespace {

// Stores a copy of the attributes resolved for each draw, so that they can be examined once the
// draw's contexts are gone.
struct reading_node_t : ronsel::drawer::node_t {
    explicit reading_node_t(int32_t p) : ronsel::drawer::node_t(p) {}
    void draw(ronsel::drawer::draw_context_t& context) override { seen.push_back(context.attributes()); }
    std::vector<ronsel::drawer::attributes_t> seen;
};

// The vertical centre is (20 + 597) / 2 = 308.5, cut to 308 as a whole number. Parent and child
// must agree: the centre and the scale of 2 enter once at the root, and applying them at each
// level would give the child a scale of 4.
TEST_F(DrawingTree, NeutralNodesResolveToTheCentreOfTheVirtualScreen) {
    shell::shell_state().view_rect = win::RECT{10, 20, 1034, 597};  // centre (522, 308)
    shell::shell_state().view_scale = 2.0;
    auto parent = std::make_shared<reading_node_t>(1);
    auto child = std::make_shared<reading_node_t>(1);
    parent->children().add_weak(child);
    root.add(parent);
    root.draw();
    for (auto* n : {parent.get(), child.get()}) {
        ASSERT_EQ(n->seen.size(), 1u);
        EXPECT_EQ(n->seen[0].x, 522.0);
        EXPECT_EQ(n->seen[0].y, 308.0);
        EXPECT_EQ(n->seen[0].scale_x, 2.0);
        EXPECT_EQ(n->seen[0].alpha, 1.0);
    }
}

}  // namespace
