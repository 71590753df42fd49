// The 3-D scene of a dungeon floor: a field (camera, fog and blur commands of
// the field base) with the floor's cell grid and mini-map, the floor build
// that places one tile model per position (walls chosen from the neighbour
// cells, weighted variants, a second model set, special tiles, water), the
// camera that follows a unit, the per-frame update of units and effects,
// their drawing inside the field renderer's passes, and the title bar that
// shows the dungeon's name.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dungeon/cell_grid.h"
#include "dungeon/dungeon_map.h"
#include "field/base_field.h"

class D3DFont;
class D3DTexture;
class CXFileExtend;

namespace dungeon {

// The title bar's timeline: fade in over 0.5 s, hold 3 s, fade out 0.5 s.
inline constexpr double kTitleFade = 0.5;
inline constexpr double kTitleHold = 3.0;
inline constexpr double kTitleHidden = std::numeric_limits<double>::max();
// The title bar's alpha at time t (0..1), or nothing once it has ended.
std::optional<double> TitleBarAlpha(double t);

// One model of the floor build.
struct TilePlacement {
    std::string mesh;  // bare name: "<set>_NNx" (key 26) or "spNN" (key 29)
    int pathKey = 26;
    int32_t x = 0, y = 0;
    bool special = false;
};
// The positions of the floor build, rows y = -6 .. height + 3, columns
// x = -7 .. width + 6, each with the model it gets. `second` may be null.
// Draws from `random` for every non-fixed tile of a set that has it.
std::vector<TilePlacement> PlanFloorTiles(const DungeonCellGrid& grid, const TileSet& first, const TileSet* second,
                                          const std::function<bool(int32_t, int32_t)>& passable,
                                          xorshift128_t& random);
// The water positions: every third row from -6 while y < height + 4 and
// every third column from -7 up to width + 6.
std::vector<std::pair<int32_t, int32_t>> WaterPositions(int32_t width, int32_t height);

class CDunField : public field::CBaseField {
public:
    CDunField();
    ~CDunField() override;

    void ReleaseContents() override;
    bool Update(double elapsed) override;
    int DrawPass(int stage, uint32_t mask) override;
    SFieldCamera GetCameraRecord() override { return followCamera; }
    void SetCameraRecord(const SFieldCamera& camera) override { followCamera = camera; }

    // Makes the cell grid (the current one) from the floor's cells.
    bool CreateGrid(int32_t width, int32_t height, const std::vector<DungeonCell>& cells);
    DungeonCellGrid* grid() const { return grid_.get(); }

    // The floor build: environment, mini-map, tile and water models. False
    // only without a cell grid.
    bool BuildDungeonFloor(const std::string& model_name, const std::string& model_name2,
                           const std::string& environment_name);

    // The title bar: shown with a text (timer 0), hidden (image and font released).
    void ShowTitleBar(const std::string& text);
    void HideTitleBar();
    bool TitleBarShown() const { return titleTimer != kTitleHidden; }
    bool DrawTitleBar();

    SFieldCamera followCamera;
    bool miniMapShown = true;
    // Set while the player arrives by a drop or a lift: the player is then
    // not drawn again through the walls.
    bool arrivalPending = false;
    std::string titleText;
    double titleTimer = kTitleHidden;
    D3DTexture* titleImage = nullptr;
    D3DFont* titleFont = nullptr;
    bool titleImageFailed = false;

private:
    void PlaceModel(const std::string& mesh_path, CXFileExtend* extend, int32_t x, int32_t y, bool special);
    void DrawMiniMapPass();
    std::unique_ptr<DungeonCellGrid> grid_;
};

// The floor of a dungeon as the map sets it up: the field, its cell grid,
// the model and environment names, the random seeds and the floor settings;
// it makes the map's units. The dungeon mode owns one.
class DungeonFloorState : public DungeonFloorSink {
public:
    ~DungeonFloorState() override;
    bool CreateFieldAndGrid(const DungeonFloorSettings& settings, int32_t width, int32_t height,
                            const std::vector<DungeonCell>& cells) override;
    void ApplyFloorSettings(const DungeonFloorSettings& settings) override { floorSettings = settings; }
    void CreateMapUnits(const std::vector<MapUnitSpec>& units) override;

    // Builds the floor models; with any seed set, the global generator runs
    // from the seeds during the build and is put back afterwards.
    bool BuildFloor();
    // Deletes the field (and with it the grid).
    void ReleaseField();

    std::unique_ptr<CDunField> field;
    std::string modelName, modelName2, environmentName;
    uint32_t seeds[4] = {0, 0, 0, 0};
    DungeonFloorSettings floorSettings;
};

}  // namespace dungeon
