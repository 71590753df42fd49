// The cell grid and the floor build's rules: the wall-tile table, the tiles
// around the grid, the positions the build covers, weighted variants with a
// generator of known output, room maps, fixed variants, the second model
// set, the mini-map image (also as the locked A4R4G4B4 texture) and its
// placement, and the title bar's timeline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dungeon/cell_grid.h"
#include "dungeon/dungeon_field.h"
#include "foundation/system/random.h"
#include "media/d3d/d3d_texture.h"
#include "tests/support/fake_application.h"

namespace {

using namespace dungeon;

// Rows of 'W' wall, '.' floor, 'o' open without floor, '<' walkable wall,
// '2' floor with the second-set bit, 's' slippery.
struct TestGrid {
    explicit TestGrid(const std::vector<std::string>& rows) {
        std::vector<DungeonCell> cells;
        for (const std::string& r : rows)
            for (char c : r) {
                switch (c) {
                    case 'W': cells.push_back({kCellWall, 0, -1}); break;
                    case '<': cells.push_back({kCellWall, kCellWalkable, -1}); break;
                    case 'o': cells.push_back({kCellOpen, 3, -1}); break;
                    case '2': cells.push_back({kCellFloor, 3, -1}); break;
                    case 's': cells.push_back({kCellSlippery, 3, -1}); break;
                    default: cells.push_back({kCellFloor, kCellWalkable, -1}); break;
                }
            }
        ok = grid.Init(int32_t(rows[0].size()), int32_t(rows.size()), cells);
    }
    DungeonCellGrid grid;
    bool ok = false;
};

TEST(DungeonTiles, WallTileTable) {
    struct Case {
        std::vector<std::string> rows;
        int tile;
    };
    const Case cases[] = {
        {{"WWW", "WWW", "WW."}, 1},   // E and S walls, SE open
        {{"WWW", "WWW", ".WW"}, 3},   // W and S walls, SW open
        {{"WW.", "WWW", "WWW"}, 7},   // N and E walls, NE open
        {{".WW", "WWW", "WWW"}, 9},   // N and W walls, NW open
        {{"...", ".W.", "..."}, 10},  // all four open: E and S wins before the N rules
        {{"W.W", "WW.", "WWW"}, 12},  // N and E
        {{"W.W", ".WW", "WWW"}, 13},  // N and W
        {{"WWW", "WWW", "W.W"}, 2},   // S alone
        {{"WWW", "WW.", "WWW"}, 4},   // E alone
        {{"WWW", ".WW", "WWW"}, 6},   // W alone
        {{"W.W", "WWW", "WWW"}, 8},   // N alone
        {{"WWW", "WWW", "WWW"}, 14},  // nothing open
        {{"WWW", ".WW", "W.W"}, 11},  // W and S
    };
    for (const Case& c : cases) {
        TestGrid g(c.rows);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(ChooseTile(g.grid, 1, 1).tile, c.tile) << c.rows[0] << "/" << c.rows[1] << "/" << c.rows[2];
    }
}

TEST(DungeonTiles, CellKindsAndTheTilesAroundTheGrid) {
    TestGrid row({"W.Wos"});
    EXPECT_EQ(ChooseTile(row.grid, 1, 0).tile, kFloorTile);
    EXPECT_EQ(ChooseTile(row.grid, 3, 0).tile, 0);  // open without a floor model
    EXPECT_EQ(ChooseTile(row.grid, 4, 0).special, 0);
    // Rows above and below look at the edge row.
    EXPECT_EQ(ChooseTile(row.grid, 1, -1).tile, kFloorTile);
    EXPECT_EQ(ChooseTile(row.grid, 0, -3).tile, 4);  // the open cell is to the east
    EXPECT_EQ(ChooseTile(row.grid, 2, 5).tile, 14);  // open on both sides (x = 1 and x = 3)
    EXPECT_EQ(ChooseTile(row.grid, -1, -1).tile, 14);  // a corner
    // Columns left and right look at the edge column.
    TestGrid column({"W", ".", "W"});
    EXPECT_EQ(ChooseTile(column.grid, -1, 1).tile, kFloorTile);
    EXPECT_EQ(ChooseTile(column.grid, -4, 0).tile, 2);  // the open cell is to the south
    EXPECT_EQ(ChooseTile(column.grid, 3, 2).tile, 8);   // the open cell is to the north
    TestGrid three({".WW"});
    EXPECT_EQ(ChooseTile(three.grid, 1, 1).tile, 6);  // below x = 1: open to the west
    EXPECT_EQ(ChooseTile(three.grid, -2, 0).tile, kFloorTile);
    EXPECT_EQ(ChooseTile(three.grid, 3, 0).tile, 14);
}

TileSet SetWith(const std::string& name, std::vector<std::string> files, const std::string& room_map = "") {
    return MakeTileSet(
        name,
        [files](const std::string& mesh) {
            for (const std::string& f : files)
                if (f == mesh) return true;
            return false;
        },
        room_map);
}

// A generator whose next output is w (for w below 2^19).
xorshift128_t Gives(uint32_t w) { return xorshift128_t(0, 0, 0, w); }

TEST(DungeonTiles, VariantCountsWeightsAndRoomMaps) {
    TileSet set = SetWith("cave", {"cave_05a", "cave_05b", "cave_05c", "cave_01a", "cave_03b"});
    EXPECT_TRUE(set.exists);
    EXPECT_EQ(set.counts[5], 3);
    EXPECT_EQ(set.counts[1], 1);
    EXPECT_EQ(set.counts[3], 0);  // "b" without "a" counts nothing
    EXPECT_EQ(set.weights[5], (std::vector<int32_t>{3, 1, 1}));
    EXPECT_EQ(set.totals[5], 5);
    // d = (r >> 1) mod 5: 0..2 a, 3 b, 4 c.
    const struct {
        uint32_t r;
        int variant;
    } picks[] = {{0, 0}, {4, 0}, {6, 1}, {8, 2}, {10, 0}};
    for (auto p : picks) {
        xorshift128_t random = Gives(p.r);
        EXPECT_EQ(PickVariant(set, 5, random), p.variant) << p.r;
    }
    // A room-map line 5 1 0 2: weights 1, 0, 2; b is never chosen.
    TileSet mapped = SetWith("cave", {"cave_05a", "cave_05b", "cave_05c"}, "5 1 0 2\r\n\r\n0 4\n15,1\n");
    EXPECT_EQ(mapped.weights[5], (std::vector<int32_t>{1, 0, 2}));
    EXPECT_EQ(mapped.totals[5], 3);
    for (uint32_t r : {2u, 4u}) {  // d = 1 and d = 2
        xorshift128_t random = Gives(r);
        EXPECT_EQ(PickVariant(mapped, 5, random), 2) << r;
    }
    TileSet zero = SetWith("cave", {"cave_05a"}, "5 0");
    xorshift128_t random = Gives(6);
    EXPECT_EQ(PickVariant(zero, 5, random), 0);  // weights adding up to nothing: 'a'
    EXPECT_FALSE(SetWith("none", {}).exists);
}

TEST(DungeonTiles, AFloorOfThreeByTwoCoversRowsMinusSixToFiveAndColumnsMinusSevenToNine) {
    TestGrid g({"...", "..."});
    std::vector<std::string> files;
    for (int t = 1; t <= 14; ++t) files.push_back("f_" + std::string(t < 10 ? "0" : "") + std::to_string(t) + "a");
    TileSet set = SetWith("f", files);
    xorshift128_t random = Gives(0);
    auto plan = PlanFloorTiles(g.grid, set, nullptr, [](int32_t, int32_t) { return true; }, random);
    ASSERT_EQ(plan.size(), 12u * 17u);
    EXPECT_EQ(plan.front().x, -7);
    EXPECT_EQ(plan.front().y, -6);
    EXPECT_EQ(plan.back().x, 9);
    EXPECT_EQ(plan.back().y, 5);
    EXPECT_EQ(plan.front().mesh, "f_14a");
}

TEST(DungeonTiles, FixedVariantsAndTheSecondSet) {
    TestGrid g({".<2"});
    TileSet first = SetWith("a", {"a_05a", "a_05b", "a_14a", "a_14b", "a_04a", "a_04b"});
    TileSet second = SetWith("b", {"b_05a", "b_05b"});
    // Cell (0, 0) stands under a door: not passable.
    auto passable = [](int32_t x, int32_t y) { return !(x == 0 && y == 0); };
    const TileChoice floor = ChooseTile(g.grid, 0, 0);
    EXPECT_TRUE(IsVariantFixed(g.grid, floor, 0, 0, passable));
    EXPECT_FALSE(IsVariantFixed(g.grid, ChooseTile(g.grid, 2, 0), 2, 0, passable));
    EXPECT_TRUE(IsVariantFixed(g.grid, ChooseTile(g.grid, 1, 0), 1, 0, passable));  // a walkable wall
    EXPECT_TRUE(IsVariantFixed(g.grid, ChooseTile(g.grid, 0, -1), 0, -1, passable));  // outside
    // Generator output 2: d = 1 of 2 + 1, the draw would give 'b'.
    xorshift128_t random = Gives(2);
    auto plan = PlanFloorTiles(g.grid, first, &second, passable, random);
    auto at = [&](int32_t x, int32_t y) {
        for (const TilePlacement& p : plan)
            if (p.x == x && p.y == y) return p.mesh;
        return std::string();
    };
    EXPECT_EQ(at(0, 0), "a_05a");  // under the door: 'a'
    EXPECT_EQ(at(2, 0), "b_05b");   // flags bit 1 with a second set: from it, drawn
    EXPECT_EQ(at(0, -1), "a_05a");  // outside: fixed, first set
    // Without the second set the bit changes nothing.
    xorshift128_t again = Gives(2);
    auto plain = PlanFloorTiles(g.grid, first, nullptr, passable, again);
    for (const TilePlacement& p : plain) EXPECT_EQ(p.mesh.substr(0, 2), "a_");
    TestGrid walls({"WWW", "W2W", "WWW"});
    EXPECT_TRUE(UsesSecondSet(walls.grid, 1, 0));   // an open neighbour beside it has the bit
    EXPECT_TRUE(UsesSecondSet(walls.grid, 0, 0));   // no open orthogonal neighbour: the diagonal counts
    EXPECT_FALSE(UsesSecondSet(walls.grid, -1, 0));  // never outside
}

TEST(DungeonTiles, WaterEveryThirdPosition) {
    auto w = WaterPositions(3, 2);
    // Rows -6, -3, 0, 3 (below 6); columns -7, -4, ..., 8 (up to 9).
    ASSERT_EQ(w.size(), 4u * 6u);
    EXPECT_EQ(w.front(), std::make_pair(-7, -6));
    EXPECT_EQ(w.back(), std::make_pair(8, 3));
}

TEST(DungeonMiniMap, PixelsOfOpenCellsAndWallEdges) {
    TestGrid g({"WW", "W."});
    const int a = 6;
    std::vector<uint32_t> px = g.grid.MiniMapPixels(a);
    ASSERT_EQ(px.size(), 12u * 12u);
    auto at = [&](int x, int y) { return px[size_t(y) * 12 + size_t(x)]; };
    const uint32_t grey = kMiniMapEdgeColor, blue = kMiniMapOpenColor;
    EXPECT_EQ(at(5, 5), grey);  // (0, 0): only its south-east neighbour is open
    EXPECT_EQ(at(4, 5), 0u);
    EXPECT_EQ(at(5, 4), 0u);
    EXPECT_EQ(at(0, 0), 0u);
    for (int x = 6; x < 12; ++x) EXPECT_EQ(at(x, 5), grey) << x;  // (1, 0): the bottom edge
    for (int y = 6; y < 12; ++y) EXPECT_EQ(at(5, y), grey) << y;  // (0, 1): the right edge
    EXPECT_EQ(at(6, 6), blue);
    EXPECT_EQ(at(11, 11), blue);
    EXPECT_EQ(ToA4R4G4B4(blue), 0xF00F);
    EXPECT_EQ(ToA4R4G4B4(grey), 0xFCCC);
}

class DungeonMiniMapTexture : public testsupport::FakeApplicationTest {};

TEST_F(DungeonMiniMapTexture, TheLockedTextureHoldsTheImage) {
    MakeDevice();
    TestGrid g({"WW", "W."});
    ASSERT_TRUE(g.grid.BuildMiniMapTexture(6)) << Log();
    D3DTexture* t = g.grid.miniMap();
    ASSERT_NE(t, nullptr);
    D3DLOCKED_RECT locked{};
    ASSERT_TRUE(SUCCEEDED(t->plain()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
    auto pixel = [&](int x, int y) {
        return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
    };
    EXPECT_EQ(pixel(5, 5), 0xFCCC);
    EXPECT_EQ(pixel(4, 4), 0x0000);
    EXPECT_EQ(pixel(8, 8), 0xF00F);
    t->plain()->UnlockRect(0);
}

TEST(DungeonMiniMap, PlacementInTheGameArea) {
    // A 10 x 8 floor: 60 x 48 pixels at window scale 1, bottom right of 1024 x 576.
    auto p = DungeonCellGrid::PlaceMiniMap(60, 48, false, 6, 1, 0, 0, 1024, 576);
    EXPECT_FLOAT_EQ(p.scale, 1);
    EXPECT_FLOAT_EQ(p.left, 964);
    EXPECT_FLOAT_EQ(p.top, 528);
    auto c = DungeonCellGrid::PlaceMiniMap(60, 48, true, 6, 2, 0, 0, 2048, 1152);
    EXPECT_FLOAT_EQ(c.scale, 2);
    EXPECT_FLOAT_EQ(c.left, (2048 - 120) / 2.0f);
    EXPECT_FLOAT_EQ(c.top, (1152 - 96) / 2.0f);
}

TEST(DungeonTitleBar, FadesInHoldsAndFadesOut) {
    const struct {
        double t;
        double alpha;
    } points[] = {{0, 0}, {0.25, 0.5}, {0.5, 1}, {2, 1}, {3.49, 1}, {3.75, 0.5}, {3.9, 0.2}};
    for (auto p : points) {
        auto a = TitleBarAlpha(p.t);
        ASSERT_TRUE(a.has_value()) << p.t;
        EXPECT_NEAR(*a, p.alpha, 1e-9) << p.t;
    }
    EXPECT_FALSE(TitleBarAlpha(4.0).has_value());
    EXPECT_FALSE(TitleBarAlpha(kTitleHidden).has_value());
}

}  // namespace
