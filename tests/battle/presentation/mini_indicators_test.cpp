// The party's mini indicators: one panel per existing member, centred on the
// given point with the default or an explicit spacing, drawn inside a saved
// and restored device state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "battle/data/party_data.h"
#include "battle/data/unit_data.h"
#include "battle/presentation/mini_indicators.h"
#include "contracts/battle.h"
#include "media/d3d/d3d_application.h"
#include "tests/battle/presentation/battle_shape_fixture.h"

namespace {

using namespace ronsel;

// Members differ only in their id. Every other field is the same for all seven, so a difference
// between rows comes only from who is in the party.
bt_race_t MemberRace(int32_t id) {
    bt_race_t r{};
    r.id = id;
    r.element = 1;
    r.base[0] = 100;
    r.base[1] = 40;
    r.flags = 1;
    return r;
}

class MiniIndicators : public battletest::BattleShapeTest {
protected:
    // user_dat_t is a singleton, so it is released last, after the tables are written: the next
    // instance() call then finds them in place, and no party set by an earlier test is left.
    void SetUp() override {
        BattleShapeTest::SetUp();
        using battletest::Table;
        std::vector<bt_race_t> races;
        std::vector<bt_unit_t> units;
        for (int32_t id = 1; id <= 7; ++id) {
            races.push_back(MemberRace(id));
            bt_unit_t u{};
            u.race = id;
            units.push_back(u);
        }
        battletest::WriteData("btRace", Table<bt_race_t>(races));
        battletest::WriteData("btUnit", Table<bt_unit_t>(units));
        battletest::WriteData("btExp", Table<bt_exp_t>({{1, 0, 0}, {2, 10, 0}}));
        user_dat_t::release_instance();
    }
    void TearDown() override {
        user_dat_t::release_instance();
        BattleShapeTest::TearDown();
    }
    // A fatal assertion returns from this helper only, so the calling test would go on with the
    // members set so far.
    static void Party(std::initializer_list<int32_t> races) {
        for (int32_t r : races) ASSERT_TRUE(user_dat_t::instance()->set_exist(r, true));
    }
    // The values keep the row's order, so one comparison checks both order and place. Comparing
    // doubles exactly works here because the expected offsets are whole numbers.
    static std::vector<double> Xs(const party_mini_indicators_t& row) {
        std::vector<double> out;
        for (const auto& u : row.units) out.push_back(u->status->attributes.x);
        return out;
    }
};

TEST_F(MiniIndicators, DefaultSpacingByMemberCount) {
    struct case_t {
        size_t n;
        double spacing;
    } cases[] = {{1, 144.0}, {4, 114.0}, {6, 94.0}, {11, 44.0}};
    // Each member after the first takes 10 off 144: four give 144 - 3 / 5 x 50 = 114, and eleven
    // give 144 - 10 / 5 x 50 = 44.
    for (const case_t& c : cases) EXPECT_DOUBLE_EQ(mini_row_spacing(c.n), c.spacing) << c.n;
}

TEST_F(MiniIndicators, FourMembersStandCentredOnThePoint) {
    Party({1, 2, 3, 4});
    ASSERT_TRUE(user_dat_t::instance()->set_exist(5, false));
    // Through the installed battle answer, at the centre of the 1024 x 576 viewport, 144 below its top.
    std::shared_ptr<mini_indicators_t> made = contracts::battle().MakeMiniIndicators(512, 144);
    // The row is only borrowed: made owns it and has to stay alive for the rest of the test.
    auto* row = dynamic_cast<party_mini_indicators_t*>(made.get());
    ASSERT_NE(row, nullptr);
    // Offsets count from the viewport centre. Four members at spacing 114 span 3 x 114 = 342, so
    // the row starts at -171 and steps by 114.
    EXPECT_EQ(Xs(*row), (std::vector<double>{-171.0, -57.0, 57.0, 171.0}));
    for (const auto& u : row->units) EXPECT_DOUBLE_EQ(u->status->attributes.y, 144.0 - 288.0);
    EXPECT_EQ(row->units[1]->unit, user_dat_t::instance()->find_unit(2)) << "keeps the member's data";
}

TEST_F(MiniIndicators, MembersNotInThePartyLeaveNoGap) {
    Party({1, 3, 6});
    party_mini_indicators_t row(512.0, 288.0);
    ASSERT_EQ(row.units.size(), 3u);
    EXPECT_EQ(row.units[0]->unit->race_id(), 1);
    EXPECT_EQ(row.units[1]->unit->race_id(), 3);
    EXPECT_EQ(row.units[2]->unit->race_id(), 6);
    // Places follow the index in the row and not the id, so members 3 and 6 are neighbours at 0
    // and 124.
    EXPECT_EQ(Xs(row), (std::vector<double>{-124.0, 0.0, 124.0})) << "144 - 2 / 5 x 50 apart";
}

TEST_F(MiniIndicators, AnExplicitSpacingIsInBackBufferPixels) {
    shell::shell_state().view_rect = win::RECT{0, 0, 2048, 1152};
    shell::shell_state().view_scale = 2.0;
    Party({1, 2});
    // The point is the middle of the 2048 x 1152 view, hence offset 0; 200 / 2 = 100 units puts
    // the two at 50 either side.
    party_mini_indicators_t row(1024.0, 576.0, 200.0);
    EXPECT_EQ(Xs(row), (std::vector<double>{-50.0, 50.0})) << "100 units apart at scale 2";
}

TEST_F(MiniIndicators, DrawingPutsTheDeviceStateBack) {
    IDirect3DDevice9* dev = D3DApplication::Get()->device;
    ASSERT_NE(dev, nullptr);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev->SetFVF(D3DFVF_XYZ);
    dev->SetTexture(0, nullptr);
    // The first pass draws an empty row, which still counts its draws and must leave the state as
    // it was.
    for (bool members : {false, true}) {
        if (members) Party({1, 2});
        party_mini_indicators_t row(512.0, 144.0);
        EXPECT_EQ(row.units.size(), members ? 2u : 0u);
        row.draw();
        row.draw();
        EXPECT_EQ(row.draw_count, 2);
        DWORD v = 0;
        dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
        EXPECT_EQ(v, DWORD(FALSE));
        dev->GetRenderState(D3DRS_ZENABLE, &v);
        EXPECT_EQ(v, DWORD(TRUE));
        dev->GetFVF(&v);
        EXPECT_EQ(v, DWORD(D3DFVF_XYZ));
        IDirect3DBaseTexture9* t = nullptr;
        dev->GetTexture(0, &t);
        EXPECT_EQ(t, nullptr);
        // GetTexture adds a reference to the texture it returns, so it has to be given back.
        if (t) t->Release();
    }
}

}  // namespace
