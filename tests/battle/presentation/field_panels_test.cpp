// Field panels: the grid drawer's ground corners and its two passes, the
// scalable drawer's factor, the request storage's layers and overrides,
// the highlight makers, and the flashes.
#include <gtest/gtest.h>

#include "battle/presentation/field_panels.h"
#include "tests/battle/presentation/battle_shape_fixture.h"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;

using battletest::ImageRecord;
using ronsel::battle::Interface::cell_t;
using ronsel::battle::Interface::grid_drawer_t;
using ronsel::battle::Interface::scalable_grid_drawer_t;
using ronsel::battle::Interface::storage_t;
using ronsel::battle::Interface::panel_handle_t;
using ronsel::battle::Interface::flash_panel_t;
using ronsel::battle::Interface::add_panel_source;
using ronsel::battle::Interface::show_range_cells;
using ronsel::battle::Interface::show_layer_cell;
using ronsel::battle::Interface::show_cursor_panels;
using ronsel::battle::Interface::show_target_panels;
using ronsel::battle::Interface::make_interval_flash;

// Holds a bare core that the tests advance by hand. Requests and flashes are made on it, and a
// test may drop it early to see what outlives it.
class FieldPanels : public battletest::BattleShapeTest {
protected:
    void SetUp() override {
        BattleShapeTest::SetUp();
        std::vector<bt_image_t> rows;
        for (int32_t id = 1000; id <= 1004; ++id) rows.push_back(ImageRecord(id, 32, 32));
        WriteImages(rows);
        core = pre_shared_make<rlibtest::bare_core_t>();
    }
    void TearDown() override {
        // The core goes first, while the base fixture is still set up, so whatever it still owns
        // is released before the base is torn down.
        core.reset();
        BattleShapeTest::TearDown();
    }
    // Handles share one storage, so a layer can be reached through another request's handle:
    // Layer(one, 8, 1001) reads what the second request filled. The handle must not be reset.
    static storage_t::panel_layer_t& Layer(const panel_handle_t& h, int32_t priority, int32_t image) {
        return h->second->layers[priority][image];
    }
    void Advance(double seconds, bool running = true) { rlibtest::advance_core(*core, seconds, running); }
    std::shared_ptr<rlibtest::bare_core_t> core;
};

TEST_F(FieldPanels, GridDrawerCornersLieOnTheGround) {
    const float p[3] = {3, 5, -1}, q[3] = {1, 0, 4};
    grid_drawer_t d(1000, p, q);
    // The rectangle is sorted whichever point holds the smaller value: x runs from 1 (q) to 3 (p),
    // z from -1 (p) to 4 (q). The two corners at high z come first, then the two at low z in the
    // opposite x order, so the four go round the edge. The height 5 of p leaves no trace.
    const float want[4][3] = {{1, 0, 4}, {3, 0, 4}, {3, 0, -1}, {1, 0, -1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(d.corners[i][k], want[i][k]) << i << "," << k;
    EXPECT_TRUE(d.attributes.absolute);
    // This is 1 + 2^-23, the next float above 1, held in a double. The comparison is exact, so a
    // plain 1.0 would fail it.
    EXPECT_EQ(d.attributes.scale_x, 1.0000001192092896);
    EXPECT_GT(d.attributes.scale_x, 1.0);
}

TEST_F(FieldPanels, ScalableDrawerGrowsAboutItsCentre) {
    const float p[3] = {0, 0, 0}, q[3] = {2, 0, 4};
    scalable_grid_drawer_t d(1004, p, q, 1.5f);
    EXPECT_EQ(d.factor, 1.5f);
    // Pairs of x and z. The centre is (1, 2), and the half sizes 1 and 2 grow to 1.5 and 3, so x
    // runs from -0.5 to 2.5 and z from -1 to 5.
    const float want[4][2] = {{-0.5f, 5.0f}, {2.5f, 5.0f}, {2.5f, -1.0f}, {-0.5f, -1.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(d.corners[i][0], want[i][0]) << i;
        EXPECT_FLOAT_EQ(d.corners[i][2], want[i][1]) << i;
    }
    // The factor works on the original rectangle, not on corners already grown: 1 brings back x 0
    // and z 4.
    d.set_factor(1.0f);
    EXPECT_FLOAT_EQ(d.corners[0][0], 0.0f);
    EXPECT_FLOAT_EQ(d.corners[0][2], 4.0f);
}

TEST_F(FieldPanels, TransparentDrawerIsNotDrawnOtherwiseTwice) {
    const float p[3] = {0, 0, 0}, q[3] = {1, 0, 1};
    grid_drawer_t d(1000, p, q);
    IDirect3DDevice9* device = D3D_CurrentDevice();
    ASSERT_TRUE(device);
    // Odd states are set first, so that putting them back can be told from leaving the drawer's
    // own values behind.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT);
    drawer::attributes_t record;
    record.alpha = 0.0;
    DrawOnce(d, record);
    EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
    record.alpha = 0.01;
    DrawOnce(d, record);
    EXPECT_EQ(Calls("DrawPrimitiveUP").size(), 2u);
    EXPECT_TRUE(StateSet(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    EXPECT_TRUE(StateSet(D3DRS_DESTBLEND, D3DBLEND_ONE));
    EXPECT_TRUE(StateSet(D3DRS_BLENDOP, D3DBLENDOP_ADD));
    DWORD v = 0;
    device->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, DWORD(D3DBLEND_INVSRCALPHA));
    device->GetRenderState(D3DRS_DESTBLEND, &v);
    EXPECT_EQ(v, DWORD(D3DBLEND_INVSRCALPHA));
    device->GetRenderState(D3DRS_BLENDOP, &v);
    EXPECT_EQ(v, DWORD(D3DBLENDOP_SUBTRACT));
}

TEST_F(FieldPanels, LaterRequestWinsAndReleaseRepaints) {
    const cell_t a{0, 0, 1}, b{1, 0, 1}, c{0, 1, 2};
    auto first = add_panel_source(*core, 0xFF0000FFu, 0.5f, {a, b}, 7, 1002);
    // Looked up anew on each call, since a new or released request changes the list of drawers.
    auto layer = [&]() -> storage_t::panel_layer_t& { return Layer(first, 7, 1002); };
    ASSERT_EQ(layer().drawers.size(), 2u);
    auto second = add_panel_source(*core, 0x80FF0000u, 0.25f, {b, c}, 7, 1002);
    EXPECT_EQ(second->second, first->second);  // one storage
    ASSERT_EQ(layer().drawers.size(), 3u);     // a, b, c: one drawer per cell
    // Cells by side, then the second coordinate, then the first: a, b (side 1), c (side 2).
    const auto& b_drawer = layer().drawers[1];
    // The later request gives b its red, and the 0x80 in its colour becomes 128/255 in the
    // colour's fourth value. The request's own alpha 0.25 is kept apart, in the attributes.
    EXPECT_FLOAT_EQ(b_drawer->color[0], 1.0f);
    EXPECT_FLOAT_EQ(b_drawer->color[2], 0.0f);
    EXPECT_NEAR(b_drawer->color[3], 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(b_drawer->attributes.alpha, 0.25);
    EXPECT_EQ(b_drawer->drawer::node_t::priority(), 7);
    EXPECT_EQ(b_drawer->cell()->id, 1002);
    // Dropping the handle withdraws its request and repaints: c loses its only request and so its
    // drawer, and b falls back to the first request's blue at 0.5. The b_drawer reference must not
    // be used past here.
    second.reset();
    ASSERT_EQ(layer().drawers.size(), 2u);
    EXPECT_EQ(layer().drawers[1]->attributes.alpha, 0.5);
    EXPECT_FLOAT_EQ(layer().drawers[1]->color[2], 1.0f);
}

TEST_F(FieldPanels, SeparateLayersAndCellsOffTheSides) {
    const cell_t a{0, 0, 1};
    // Priority and image together pick the layer, so the same cell gets a drawer in each of the
    // three instead of one request covering another.
    auto one = add_panel_source(*core, 0xFFFFFFFFu, 0.5f, {a}, 7, 1001);
    auto two = add_panel_source(*core, 0xFFFFFFFFu, 0.5f, {a}, 8, 1001);
    auto three = add_panel_source(*core, 0xFFFFFFFFu, 0.5f, {a}, 7, 1002);
    EXPECT_EQ(Layer(one, 7, 1001).drawers.size(), 1u);
    EXPECT_EQ(Layer(one, 8, 1001).drawers.size(), 1u);
    EXPECT_EQ(Layer(one, 7, 1002).drawers.size(), 1u);
    // Sides 0 and 3 paint nothing, but the request holds its place.
    auto off = add_panel_source(*core, 0xFFFFFFFFu, 0.5f, {{0, 0, 0}, {1, 1, 3}}, 9, 1001);
    EXPECT_TRUE(off->first->cells.empty());
    EXPECT_TRUE(Layer(off, 9, 1001).drawers.empty());
    EXPECT_EQ(Layer(off, 9, 1001).sources.size(), 1u);
    // A reference of its own, since the reset handle can no longer lead to the storage.
    std::shared_ptr<storage_t> storage = off->second;
    off.reset();
    EXPECT_TRUE(storage->layers[9][1001].sources.empty());  // the release refreshed the layer
}

TEST_F(FieldPanels, RefreshWithoutTheCoreClearsTheLayer) {
    auto h = add_panel_source(*core, 0xFFFFFFFFu, 0.5f, {{0, 0, 1}}, 7, 1001);
    ASSERT_EQ(Layer(h, 7, 1001).drawers.size(), 1u);
    // The handle keeps the storage alive without the core, so a late refresh is possible; it
    // empties the layer instead of painting the request that is still held.
    core.reset();
    h->second->refresh(7, 1001);
    EXPECT_TRUE(Layer(h, 7, 1001).drawers.empty());
}

TEST_F(FieldPanels, HighlightMakers) {
    auto range = show_range_cells(*core, {{0, 0, 1}}, 0.0f);
    const int32_t range_priority = int32_t(0x80000002u);
    ASSERT_EQ(Layer(range, range_priority, 1001).drawers.size(), 1u);
    EXPECT_EQ(Layer(range, range_priority, 1001).drawers[0]->attributes.alpha, 0.0);
    // The last argument is held between 0 and 10 and added to the base priority: -4 adds 0 and 25
    // adds 10.
    auto low = show_layer_cell(*core, 0xFF00FF00u, {0, 0, 1}, -4);
    EXPECT_EQ(low->first->priority, int32_t(0x80000003u));
    auto high = show_layer_cell(*core, 0xFF00FF00u, {0, 0, 1}, 25);
    EXPECT_EQ(high->first->priority, int32_t(0x80000003u) + 10);
    EXPECT_EQ(high->first->image, 1002);

    EXPECT_TRUE(show_cursor_panels(*core, 0xFFFFFFFFu, {0, 0, 0}));  // side 0: an empty token, yet a token
    // The token hides an array of three owners behind a void pointer. The static casts check
    // nothing, so each must name the type that was stored.
    auto cursor = std::static_pointer_cast<std::array<std::shared_ptr<void>, 3>>(
        show_cursor_panels(*core, 0xFF112233u, {2, 1, 2}));
    EXPECT_FALSE((*cursor)[0]);
    auto under = std::static_pointer_cast<grid_drawer_t>((*cursor)[1]);
    auto over = std::static_pointer_cast<grid_drawer_t>((*cursor)[2]);
    EXPECT_EQ(under->cell()->id, 1003);
    EXPECT_EQ(under->drawer::node_t::priority(), int32_t(0x80000010u));
    EXPECT_EQ(over->cell()->id, 1000);
    EXPECT_EQ(over->drawer::node_t::priority(), 3);
    EXPECT_EQ(over->attributes.alpha, 0.75);

    // A whole area: the target's marks become requests over the area's cells.
    const std::vector<cell_t> area{{0, 0, 2}, {1, 0, 2}};
    auto target = std::static_pointer_cast<std::array<std::shared_ptr<void>, 3>>(
        show_target_panels(*core, 0xFF0000FFu, 0xFFFF0000u, {0, 0, 2}, area, true));
    // With the last argument true, slots 0 and 1 hold requests. In the cursor token above slot 1
    // held a drawer, so the casts differ.
    auto area_source = std::static_pointer_cast<panel_handle_t::element_type>((*target)[0]);
    EXPECT_EQ(area_source->first->priority, int32_t(0x8000000Fu));
    EXPECT_EQ(area_source->first->alpha, 0.4f);
    auto mark = std::static_pointer_cast<panel_handle_t::element_type>((*target)[1]);
    EXPECT_EQ(mark->first->cells.size(), 2u);
    EXPECT_EQ(mark->first->image, 1003);
    EXPECT_EQ(mark->first->alpha, 0.375f);
    // Not whole: the target cell alone, drawn directly.
    auto single = std::static_pointer_cast<std::array<std::shared_ptr<void>, 3>>(
        show_target_panels(*core, 0xFF0000FFu, 0xFFFF0000u, {0, 0, 2}, area, false));
    EXPECT_TRUE(std::static_pointer_cast<grid_drawer_t>((*single)[2])->cell());
    EXPECT_EQ(std::static_pointer_cast<grid_drawer_t>((*single)[2])->drawer::node_t::priority(), 2);
}

TEST_F(FieldPanels, FlashSwellsFadesAndGoes) {
    auto flash = pre_shared_make<flash_panel_t>(*core, 0xFFFFFFFFu, std::vector<cell_t>{{0, 0, 1}, {1, 0, 1}});
    ASSERT_EQ(flash->drawers.size(), 2u);
    EXPECT_EQ(flash->drawers[0]->factor, 1.1f);
    EXPECT_EQ(flash->drawers[0]->attributes.alpha, 0.3);
    EXPECT_EQ(flash->drawers[0]->drawer::node_t::priority(), flash_panel_t::kPriority);
    std::weak_ptr<flash_panel_t> weak = flash;
    // Only the core owns the flash now, and time that passes while not running leaves the phase at
    // 0.
    flash.reset();
    Advance(0.25, false);
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->phase, 0.0);
    Advance(0.125);  // phase 0.25
    // The flash lasts 0.5 seconds, so 0.125 gives phase 0.25. Alpha has faded to 0.3 * (1 - 0.25)
    // = 0.225, while the factor has grown from 1.1 to 1.2.
    EXPECT_FLOAT_EQ(weak.lock()->drawers[1]->factor, 1.2f);
    EXPECT_NEAR(weak.lock()->drawers[1]->attributes.alpha, 0.225, 1e-12);
    Advance(0.375);  // phase 1: gone
    EXPECT_TRUE(weak.expired());
}

TEST_F(FieldPanels, IntervalFlashStartsAtOnceThenEveryInterval) {
    auto flasher = make_interval_flash(*core, 0xFFFFFFFFu, {{0, 0, 1}}, 1.0);
    // Already below zero, so the first running frame launches a flash and sets the countdown to
    // the interval. The test holds the flasher itself, which is not in owned, so the sizes below
    // count flashes alone.
    EXPECT_EQ(flasher->countdown, -1.0);
    EXPECT_TRUE(core->owned.empty());
    Advance(0.01);
    EXPECT_EQ(core->owned.size(), 1u);
    EXPECT_EQ(flasher->countdown, 1.0);
    Advance(0.6);  // the first flash is over
    EXPECT_EQ(core->owned.size(), 0u);
    Advance(0.4);  // one second after the first
    EXPECT_EQ(core->owned.size(), 1u);
}

}  // namespace
