// The cell grid of the current dungeon floor: width, height and the kind,
// flags and value of every cell, with its mini-map image (6 pixels a cell,
// A4R4G4B4) and the rules that turn the grid into tile models: which wall,
// floor or special tile stands at a position in and around the grid, which
// of its two model sets it comes from and which weighted variant it uses.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dungeon/dungeon_map.h"

class D3DTexture;
struct xorshift128_t;

namespace dungeon {

// Mini-map colours and cell size.
inline constexpr int kMiniMapCellPixels = 6;
inline constexpr uint32_t kMiniMapOpenColor = 0xFF0000FFu;
inline constexpr uint32_t kMiniMapEdgeColor = 0xFFC0C0C0u;

// A8R8G8B8 to A4R4G4B4 (each channel's high four bits).
uint16_t ToA4R4G4B4(uint32_t argb);

class DungeonCellGrid {
public:
    DungeonCellGrid() = default;
    ~DungeonCellGrid();
    DungeonCellGrid(const DungeonCellGrid&) = delete;
    DungeonCellGrid& operator=(const DungeonCellGrid&) = delete;

    // False (nothing kept) when the cell count does not match or a side is
    // out of 1..kMaxFloorSide.
    bool Init(int32_t width, int32_t height, const std::vector<DungeonCell>& cells);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // The cell at (x, y), or null outside.
    const DungeonCell* At(int32_t x, int32_t y) const;
    // Inside the grid and not a wall.
    bool IsOpen(int32_t x, int32_t y) const;
    // The kind, 2 (wall) outside the grid.
    int32_t CellKindAt(int32_t x, int32_t y) const;
    // The walkable bit; false outside.
    bool IsCellWalkable(int32_t x, int32_t y) const;
    // The value (number) of a cell, -1 outside.
    int32_t ValueAt(int32_t x, int32_t y) const;

    // The mini-map image of `a` pixels a cell, row by row (width * a by
    // height * a): open cells filled blue, walls edged grey toward open
    // neighbours, the rest 0.
    std::vector<uint32_t> MiniMapPixels(int a) const;
    // Makes the mini-map texture from those pixels (releasing an old one).
    bool BuildMiniMapTexture(int a);
    // Draws the mini-map over the game area (bottom-right, or centred) at
    // `size` screen pixels a cell (times the window scale).
    void DrawMiniMap(bool centred, float size, uint32_t color);
    // A square of `size` cells centred on cell (x, y) of the last mini-map.
    void DrawMiniMapSquare(float x, float y, float size, uint32_t color);
    // The last mini-map's placement.
    struct MiniMapPlacement {
        float left = 0, top = 0, scale = 0;
        bool centred = false;
    };
    const MiniMapPlacement& placement() const { return placement_; }
    // Where the mini-map of a W x H image goes in the game area (left, top,
    // right, bottom) at `size` pixels a cell and window scale `window_scale`.
    static MiniMapPlacement PlaceMiniMap(float image_width, float image_height, bool centred, float size,
                                         float window_scale, float left, float top, float right, float bottom);
    D3DTexture* miniMap() const { return miniMap_; }
    int cellPixels() const { return cellPixels_; }

private:
    void ReleaseMiniMap();
    int32_t width_ = 0, height_ = 0;
    std::vector<DungeonCell> cells_;
    int cellPixels_ = kMiniMapCellPixels;
    D3DTexture* miniMap_ = nullptr;
    MiniMapPlacement placement_;
};

// The grid of the current floor (owned by the current dungeon field), or null.
DungeonCellGrid*& CurrentCellGrid();

// ---- tiles

// Tiles 1..14; tile 5 is the floor.
inline constexpr int kTileCount = 14;
inline constexpr int kFloorTile = 5;
inline constexpr int kMaxTileVariants = 26;

// A tile set: per tile the number of variant files ('a', 'b', ...), the
// variant weights and their total.
struct TileSet {
    std::string name;
    std::array<int, kTileCount + 1> counts{};               // index 1..14
    std::array<std::vector<int32_t>, kTileCount + 1> weights;
    std::array<int64_t, kTileCount + 1> totals{};
    bool exists = false;
};
// Whether a mesh of path key 26 of that bare name exists.
using MeshExists = std::function<bool(const std::string& name)>;
// Reads the tile set `name`: variant files through `exists`, then the room
// map text (`room_map`, empty when there is none): lines of a tile number
// and the weights of its variants a, b, c, ... A tile number outside 1..14
// logs an error line and the line is left out; weights past 26 are left out.
TileSet MakeTileSet(const std::string& name, const MeshExists& exists, const std::string& room_map);
// The same from the game's files ("mesh\map\<name>_NNx.x", "<name>_rmap.txt").
TileSet ReadTileSet(const std::string& name);

// What stands at a position of the floor build.
struct TileChoice {
    int tile = 0;      // 1..14; 0 nothing
    int special = -1;  // 0..4: the special tile "sp%02d" instead
    bool inside = false;
};
TileChoice ChooseTile(const DungeonCellGrid& grid, int32_t x, int32_t y);

// Whether the tile at (x, y) comes from the second set (which exists).
bool UsesSecondSet(const DungeonCellGrid& grid, int32_t x, int32_t y);
// Whether the tile's variant is fixed to 'a': a floor tile on a cell that is
// not passable, or inside the grid any other tile on a walkable cell.
bool IsVariantFixed(const DungeonCellGrid& grid, const TileChoice& choice, int32_t x, int32_t y,
                    const std::function<bool(int32_t, int32_t)>& passable);
// The weighted variant index of `tile` (one generator draw), 0 ('a') when
// its weights add up to nothing.
int PickVariant(const TileSet& set, int tile, xorshift128_t& random);

}  // namespace dungeon
