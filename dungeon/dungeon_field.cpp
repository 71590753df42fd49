/*
 * Builds a dungeon floor from a cell grid, updates it each frame and draws it in numbered stages.
 * DungeonFloorState is called in order: CreateFieldAndGrid stores the seeds, names and grid, then
 * BuildFloor has the field plan its tiles, load their models and add water. After that, Update
 * advances the clock, camera, units and effects, and DrawPass draws what belongs to the given
 * stage. The random generator, the map's camera settings and the current grid are global, which is
 * why several steps save, restore or reread them.
 */
#include "dungeon/dungeon_field.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "dungeon/dungeon_unit.h"
#include "effect/effect_table.h"
#include "field/extension_texts.h"
#include "field/field_contract.h"
#include "field/field_map.h"
#include "field/field_render.h"
#include "field/field_neighbours.h"
#include "field/model.h"
#include "field/scene_objects.h"
#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/random.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "shell/process.h"
#include "shell/shell_state.h"
#include "sprite/sprite_list.h"
#include "sprite/sprite_object.h"

namespace dungeon {

// The curve is continuous: with a fade of 0.5 and a hold of 2, t = 0.25 gives 0.5, t = 2.5 still
// gives 1 and t = 2.75 gives 0.5. From t = 3 on there is no value, which tells DrawTitleBar to
// hide the bar. A negative t gives 0.
std::optional<double> TitleBarAlpha(double t) {
    const double f = kTitleFade, h = kTitleHold;
    if (t < f) return std::max(0.0, t / f);
    if (t < f + h) return 1.0;
    if (t < 2 * f + h) return (f + h + f - t) / f;
    return std::nullopt;
}

std::vector<TilePlacement> PlanFloorTiles(const DungeonCellGrid& grid, const TileSet& first, const TileSet* second,
                                          const std::function<bool(int32_t, int32_t)>& passable,
                                          xorshift128_t& random) {
    std::vector<TilePlacement> out;
    char name[64];
    // The plan reaches past the grid so that the camera sees tiles beyond the border: 6 rows
    // above, 4 below and 7 columns on each side. A 20 by 10 grid gives x from -7 to 26 and y from
    // -6 to 13. The scan order also fixes which tile gets which random draw, so changing it
    // changes seeded floors.
    for (int32_t y = -6; y <= grid.height() + 3; ++y) {
        for (int32_t x = -7; x <= grid.width() + 6; ++x) {
            const TileChoice choice = ChooseTile(grid, x, y);
            // Special tiles are handled first because their tile number is 0, which the next check
            // would drop. They come from a different path key and take no random draw.
            if (choice.special >= 0) {
                std::snprintf(name, sizeof name, "sp%02d", choice.special);
                out.push_back(TilePlacement{name, 29, x, y, true});
                continue;
            }
            if (choice.tile == 0) continue;
            const TileSet& set = (second && second->exists && UsesSecondSet(grid, x, y)) ? *second : first;
            // When the chosen set has no file for this tile, the position stays empty; the other
            // set is not tried.
            if (set.counts[size_t(choice.tile)] == 0) continue;
            // A fixed tile takes no draw, so a cell that changes between fixed and free shifts the
            // picks of the tiles after it.
            const int variant =
                IsVariantFixed(grid, choice, x, y, passable) ? 0 : PickVariant(set, choice.tile, random);
            std::snprintf(name, sizeof name, "_%02d%c", choice.tile, 'a' + variant);
            out.push_back(TilePlacement{set.name + name, 26, x, y, false});
        }
    }
    return out;
}

// Covers the same margins as PlanFloorTiles, with one position for every third cell on both axes.
// For a 20 by 10 grid that is 12 columns, -7 to 26, and 7 rows, -6 to 12.
std::vector<std::pair<int32_t, int32_t>> WaterPositions(int32_t width, int32_t height) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t y = -6; y < height + 4; y += 3)
        for (int32_t x = -7; x <= width + 6; x += 3) out.emplace_back(x, y);
    return out;
}

// ---- CDunField

CDunField::CDunField() { followCamera = field::GlobalFieldMapInfo().camera; }

CDunField::~CDunField() {
    // The grid's destructor also clears CurrentCellGrid if it points to this grid, so no stale
    // pointer remains while the base contents are released.
    grid_.reset();
    CBaseField::ReleaseContents();
    HideTitleBar();
    titleText.clear();
}

void CDunField::ReleaseContents() {
    grid_.reset();
    CBaseField::ReleaseContents();
}

bool CDunField::CreateGrid(int32_t width, int32_t height, const std::vector<DungeonCell>& cells) {
    grid_ = std::make_unique<DungeonCellGrid>();
    if (!grid_->Init(width, height, cells)) {
        grid_.reset();
        return false;
    }
    // Registered only after Init has succeeded. By now the assignment above has destroyed any old
    // grid, whose destructor may have cleared the pointer, so setting it earlier could be undone.
    CurrentCellGrid() = grid_.get();
    return true;
}

// A tile that does not load is released and left out, and the rest of the floor still builds. A
// loaded one is handed to fieldModels. The extension text stays the caller's, because many
// placements can share it.
void CDunField::PlaceModel(const std::string& mesh_path, CXFileExtend* extend, int32_t x, int32_t y, bool special) {
    auto* map = new field::CFieldMap();
    D3DXMATRIX translation;
    const D3DXVECTOR3 at = CellPosition(x, y);
    D3DXMatrixTranslation(&translation, at.x, at.y, at.z);
    if (!map->Load(mesh_path.c_str(), extend, 0, &translation, false)) {
        map->Release();
        return;
    }
    if (field::services().FieldMapHasAnimations(map)) map->fieldModel->SetAnimation(0, 0.0);
    if (special) map->fieldModel->flags |= 4;  // follows the global model clock
    fieldModels.push_back(map);
}

bool CDunField::BuildDungeonFloor(const std::string& model_name, const std::string& model_name2,
                                  const std::string& environment_name) {
    if (!grid_) return false;
    const std::string& env = environment_name.empty() ? model_name : environment_name;
    // An empty name gives an empty mesh path, which skips the check for the environment text but
    // still goes to LoadEnvironment.
    const char* built = env.empty() ? nullptr : make_path(26, env.c_str());
    const std::string mesh = built ? built : "";
    // The environment text is optional: without it the field's defaults hold
    // (no light, a black background, the camera 80 units away at 20 degrees).
    if (!mesh.empty()) {
        const std::string name = "mesh/map/" + env + "_env.txt";
        optional_file_exists(resource_path_t::program_built(tovash::FieldEnvironmentPath(mesh)), "dungeon",
                             name.c_str(), "the floor is seen with the field's defaults");
    }
    LoadEnvironment(mesh.c_str());
    // Must follow LoadEnvironment, since it copies the camera distance that applies to this floor.
    field::GlobalFieldMapInfo().fogBaseDistance = field::GlobalFieldMapInfo().camera.distance;
    // The result is not needed: without a texture the floor still builds and DrawMiniMap returns
    // at once.
    grid_->BuildMiniMapTexture(kMiniMapCellPixels);

    const TileSet first = ReadTileSet(model_name);
    std::optional<TileSet> second;
    if (!model_name2.empty()) second = ReadTileSet(model_name2);
    const int reduce = std::clamp(field::FieldReduceLevel(), 0, 4);
    // Levels 0 to 4 become divisors 1 to 16, so level 2 divides by 4. The setting is global and
    // covers the tile and water models loaded below; it has to go back to 1 before the function
    // returns.
    D3D_SetTextureDivisor(1u << reduce);

    // The texts must outlive every PlaceModel call that uses them, so they are deleted together
    // after the loop.
    std::map<std::string, CXFileExtend*> texts;  // one extension text per distinct mesh
    auto text_of = [&](const std::string& path) {
        auto it = texts.find(path);
        if (it == texts.end()) it = texts.emplace(path, CXFileExtend::Open(path.c_str(), "*")).first;
        return it->second;
    };
    // The generator passed here is the global one, which BuildFloor may just have seeded.
    const std::vector<TilePlacement> plan =
        PlanFloorTiles(*grid_, first, second ? &*second : nullptr, IsCellPassable, global_xorshift128());
    for (const TilePlacement& p : plan) {
        const std::string path = make_path(p.pathKey, p.mesh.c_str());
        if (path.empty()) continue;
        PlaceModel(path, text_of(path), p.x, p.y, p.special);
    }
    for (auto& [path, text] : texts) delete text;
    texts.clear();

    if (!model_name.empty()) {
        const std::string water = model_name + "_water01a";
        resource_path_t water_path = resource_path_t::from_key(26, water.c_str());
        if (!water_path.empty() && locate_file(water_path)) {
            CXFileExtend* text = CXFileExtend::Open(water_path.c_str(), "*");
            // Remembers where the water models begin, so that the vertex colour below is changed
            // on them and not on the floor tiles.
            const size_t first_water = fieldModels.size();
            for (auto [x, y] : WaterPositions(grid_->width(), grid_->height()))
                PlaceModel(water_path.str(), text, x, y, false);
            for (size_t i = first_water; i < fieldModels.size(); ++i)
                if (field::CModel* m = fieldModels[i]->fieldModel; m && m->mesh) m->mesh->SetVertexColor(128);
            delete text;
        }
    }
    D3D_SetTextureDivisor(1);
    // Reread because LoadEnvironment may have replaced the camera that the constructor copied.
    followCamera = field::GlobalFieldMapInfo().camera;
    return true;
}

// The order matters: the follow camera is issued before the base update and the view applied after
// it, then units move, then effects. The clock is set first, so code that reads it during this
// frame sees the new time.
bool CDunField::Update(double elapsed) {
    FieldClock& clock = DungeonFieldClock();
    clock.time += elapsed;
    clock.frame = elapsed;
    SFieldMapInfo& global = field::GlobalFieldMapInfo();
    if (field::CBaseUnit* target = field::CameraTargetUnit()) {
        followCamera.x = target->position.x;
        // Height follows the unit only within a band: at 8 or below the camera target stays at 0,
        // at 15 it is 7, and from 20 upward it stays at 12.
        followCamera.y = std::clamp(target->position.y - 8.0f, 0.0f, 12.0f);
        followCamera.z = target->position.z;
        const float lift = target->definition ? target->definition->unused[0] / 2 : 0.0f;
        // Uses the unit's real position, not the clamped camera target, raised by half of the
        // definition's value; without a definition the lift is 0.
        field::FieldState().fadeFocus = target->position + D3DXVECTOR3(0, lift, 0);
        D3DXVECTOR3 at(followCamera.x, followCamera.y, followCamera.z);
        global.ClampTarget(&at);
        // The clamped target is written back, so followCamera holds the values that are issued
        // below.
        followCamera.x = at.x, followCamera.y = at.y, followCamera.z = at.z;
        const float target_value[3] = {at.x, at.y, at.z};
        Issue(field::kFieldCameraTarget, target_value, 0, nullptr);
        Issue(field::kFieldCameraYaw, &followCamera.yaw, 0, nullptr);
        Issue(field::kFieldCameraPitch, &followCamera.pitch, 0, nullptr);
        Issue(field::kFieldCameraDistance, &followCamera.distance, 0, nullptr);
    }
    const bool result = CBaseField::Update(elapsed);
    global.ApplyView();
    // A copy of the list, so units added or removed from the live list during an Update do not
    // invalidate this loop's iterators.
    const std::vector<field::CBaseUnit*> units = field::UnitList();
    for (field::CBaseUnit* u : units) u->Update(elapsed);
    BeginEffectFrame();
    UpdateEffects(elapsed);
    EndEffectFrame();
    // Time counts only once the image is loaded and while the dungeon is the top process, so
    // loading or a process on top does not use up the fade.
    if (is_top_process("Dungeon") && TitleBarShown() && titleImage) titleTimer += elapsed;
    return result;
}

namespace {

void SetDungeonRenderState(IDirect3DDevice9* dev, D3DRENDERSTATETYPE state, DWORD value) {
    if (dev) dev->SetRenderState(state, value);
}

// Draws only units that have a figure. DrawPass calls it with 0 to 3 in stages 1, 9, 13 and 14.
void DrawFigureUnits(int pass) {
    for (field::CBaseUnit* u : field::UnitList())
        if (u->figure) u->Draw(pass, 1000);
}

struct MiniMapMark {
    uint32_t color;
    float size;
    bool drawn;
};

// The first match wins, so a monster, exit, box or door keeps its own colour whatever its passing
// state. A door is marked only while its event is enabled.
MiniMapMark MiniMapMarkOf(const CDunUnit& u, const DungeonCellGrid& grid) {
    const uint32_t id = u.definitionId;
    if (IsMonster(id)) return {0xFFFF0000u, 1.0f, true};
    if (IsExit(id)) return {0xFF00FFA0u, 1.0f, true};
    if (IsBox(id)) return {0xFFFFFF00u, 0.6666667f, true};
    if (IsDoor(id)) return {0xFFFFFFFFu, 1.0f, u.eventEnabled != 0};
    if (!u.passing) return {0xFFA0A0A0u, 1.0f, true};
    // A unit on a wall cell that can be walked gets the same blue as kMiniMapOpenColor, so the
    // spot looks like open floor on the map.
    if (grid.CellKindAt(u.x, u.y) == kCellWall && grid.IsCellWalkable(u.x, u.y)) return {0xFF0000FFu, 1.0f, true};
    return {0xFFA0A0A0u, 1.0f, true};
}

}  // namespace

// Needs a grid, which DrawPass checks. The map is drawn before the marks because DrawMiniMapSquare
// uses its placement, and the player comes last so that no other mark covers it.
void CDunField::DrawMiniMapPass() {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    grid_->DrawMiniMap(false, 6, 0x80FFFFFFu);
    // The second copy is added onto the first, which brightens the half-transparent map. The marks
    // then use ONE and ZERO to overwrite what lies below, and normal alpha blending is restored
    // after them.
    SetDungeonRenderState(dev, D3DRS_DESTBLEND, D3DBLEND_ONE);
    grid_->DrawMiniMap(false, 6, 0x80FFFFFFu);
    SetDungeonRenderState(dev, D3DRS_SRCBLEND, D3DBLEND_ONE);
    SetDungeonRenderState(dev, D3DRS_DESTBLEND, D3DBLEND_ZERO);
    field::CBaseUnit* player = field::PlayerUnit();
    for (CDunUnit* u : DungeonUnits()) {
        if (u == player || !u->shown || !u->onMiniMap) continue;
        const MiniMapMark mark = MiniMapMarkOf(*u, *grid_);
        if (!mark.drawn) continue;
        if (u->footprintWidth <= 1 && u->footprintDepth <= 1) {
            // Rows grow toward negative z, hence the negative divisor: a unit at z = -3 *
            // kCellSize is marked on row 3. The position is not rounded, so the mark glides with
            // the unit.
            grid_->DrawMiniMapSquare(u->position.x / kCellSize, u->position.z / -kCellSize, mark.size, mark.color);
            continue;
        }
        // A larger unit gets a mark on each cell it covers, found by testing the whole grid.
        for (int32_t y = 0; y < grid_->height(); ++y)
            for (int32_t x = 0; x < grid_->width(); ++x)
                if (UnitCoversCell(*u, x, y)) grid_->DrawMiniMapSquare(float(x), float(y), mark.size, mark.color);
    }
    SetDungeonRenderState(dev, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetDungeonRenderState(dev, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (player)
        grid_->DrawMiniMapSquare(player->position.x / kCellSize, player->position.z / -kCellSize, 1.0f, 0xFFFFE000u);
}

// Saves the fog state and restores it at the end, so a stage must leave the switch by break; a
// return would leak whatever the drawing set.
int CDunField::DrawPass(int stage, uint32_t mask) {
    if (mask & 0x30000000u) return 1;
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    DWORD fog = 0;
    if (dev) dev->GetRenderState(D3DRS_FOGENABLE, &fog);
    switch (stage) {
        case 1:
            SetDungeonRenderState(dev, D3DRS_ALPHABLENDENABLE, TRUE);
            SetDungeonRenderState(dev, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            SetDungeonRenderState(dev, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            DrawEffects(0, 0xFFFFFFFFu, true);
            DrawSprites3D(0, 1000);
            DrawFigureUnits(0);
            for (field::CBaseUnit* u : field::UnitList()) u->DrawOverlay();
            break;
        case 9: {
            DrawFigureUnits(1);
            DrawSprites3D(1, 1000);
            DrawEffects(2, 0xFFFFFFFFu, true);
            field::CBaseUnit* player = field::PlayerUnit();
            if (!arrivalPending && player && player->sprite && player->definition &&
                player->definition->modelKind == field::kUnitSprite) {
                // The player stays visible behind walls, at half its alpha.
                SetDungeonRenderState(dev, D3DRS_ZENABLE, FALSE);
                const uint32_t color = player->sprite->color;
                // Halves the alpha and keeps the colour: 0xFF becomes 0x7F and 0x80 becomes 0x40.
                // The sprite's own colour is put back after the draw, or it would fade further
                // each frame.
                player->sprite->color = (color & 0x00FFFFFFu) | ((color >> 25) << 24);
                player->Draw(0, 1000);
                player->sprite->color = color;
                SetDungeonRenderState(dev, D3DRS_ZENABLE, TRUE);
            }
            break;
        }
        case 13:
            DrawFigureUnits(2);
            DrawSprites3D(2, 1000);
            DrawEffects(5, 0xFFFFFFFFu, true);
            break;
        case 14:
            DrawFigureUnits(3);
            for (field::CBaseUnit* u : field::UnitList()) u->DrawShadow(false);
            DrawSprites3D(3, 1000);
            DrawEffects(6, 0xFFFFFFFFu, true);
            break;
        case 15:
            field::ResetFieldFlatStates(dev);
            DrawEffects(8, 0xFFFFFFFFu, true);
            if (grid_ && miniMapShown) DrawMiniMapPass();
            if (is_top_process("Dungeon")) DrawTitleBar();
            break;
        default: break;
    }
    if (dev) dev->SetRenderState(D3DRS_FOGENABLE, fog);
    return 1;
}

// ---- title bar

void CDunField::ShowTitleBar(const std::string& text) {
    // Calling this while a bar is showing swaps the text and restarts the fade; an image and font
    // already loaded are reused.
    titleText = text;
    titleTimer = 0;
}

// Dropping the image and font makes the next showing load them again, with a font size for the
// scale of that moment. The text is kept.
void CDunField::HideTitleBar() {
    titleTimer = kTitleHidden;
    if (titleImage) titleImage->Release();
    titleImage = nullptr;
    if (titleFont) titleFont->Release();
    titleFont = nullptr;
}

// Loads on the first call and draws from the next one on. The return value tells whether the bar
// is still active, not whether something was drawn.
bool CDunField::DrawTitleBar() {
    if (!TitleBarShown()) return false;
    const shell::ShellState& s = shell::shell_state();
    const float scale = float(s.view_scale > 0 ? s.view_scale : 1.0);
    if (titleImage == nullptr) {
        if (titleImageFailed) return false;
        resource_path_t path = resource_path_t::from_key(22, "dungeon\\titlebar.png");
        D3DTexture* t = nullptr;
        if (!optional_file_exists(path, "dungeon", "bmp/dungeon/titlebar.png", "a floor's name is not shown") ||
            FAILED(D3D_CreateTextureFromFile(path, &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                             D3DX_DEFAULT, 0))) {
            titleImageFailed = true;  // a missing image hides the title bar for good
            HideTitleBar();
            return false;
        }
        titleImage = t;
        D3DFontDesc desc = default_font;
        desc.logfont.lfHeight = LONG(scale * 20);
        // The font may be null; the bar is then drawn without its text.
        titleFont = D3D_CreateFontOrNull(desc);
        return true;  // the first call draws nothing
    }
    const std::optional<double> alpha = TitleBarAlpha(titleTimer);
    if (!alpha) {
        HideTitleBar();
        return false;
    }
    // The alpha sits in the top byte, so 0.5 gives 127, or 0x7F000000. Used alone it is black for
    // the text's shadow; combined with 0xFFFFFF it is white.
    const uint32_t a = uint32_t(std::clamp(*alpha, 0.0, 1.0) * 255) << 24;
    const float left = float(s.view_rect.left), right = float(s.view_rect.right), top = float(s.view_rect.top);
    const float bar_top = top + scale * 48;
    D3DTexture::DrawRect(titleImage, D3DRectF{left, bar_top, right, bar_top + scale * 32}, nullptr, a | 0xFFFFFFu);
    if (!titleText.empty() && titleFont) {
        const int y = int(scale * 6 + bar_top);
        // Centres the text by taking each byte as half the font height wide. At scale 1, 12 bytes
        // count as 120 pixels, so the text starts 60 left of the middle.
        const int x = int((left + right) / 2) - int(titleText.size()) * int(scale * 20) / 4;
        const char* b = titleText.data();
        const char* e = b + titleText.size();
        titleFont->Draw(x + 2, y + 2, nullptr, 0, b, e, nullptr, 0, a, nullptr, nullptr, nullptr);
        titleFont->Draw(x, y, nullptr, 0, b, e, nullptr, 0, a | 0xFFFFFFu, nullptr, nullptr, nullptr);
    }
    return true;
}

// ---- the floor state

DungeonFloorState::~DungeonFloorState() { ReleaseField(); }

void DungeonFloorState::ReleaseField() { field.reset(); }

bool DungeonFloorState::CreateFieldAndGrid(const DungeonFloorSettings& settings, int32_t width, int32_t height,
                                           const std::vector<DungeonCell>& cells) {
    // The seeds are stored even if the grid is then rejected, while the names change only on
    // success.
    std::copy(std::begin(settings.seeds), std::end(settings.seeds), std::begin(seeds));
    // The old field is destroyed before the new one is constructed; a plain assignment would run
    // its teardown after the new constructor.
    field.reset();
    field = std::make_unique<CDunField>();
    field->ReleaseContents();
    if (!field->CreateGrid(width, height, cells)) {
        // The field object remains without a grid, and BuildFloor then returns false.
        field->ReleaseContents();
        return false;
    }
    modelName = settings.modelName;
    modelName2 = settings.modelName2;
    environmentName = settings.environmentName;
    return true;
}

// Replaces the units completely: all existing ones go first, and an empty list leaves none.
void DungeonFloorState::CreateMapUnits(const std::vector<MapUnitSpec>& units) {
    DeleteAllUnits();
    for (const MapUnitSpec& spec : units) CreateMapUnit(spec);
}

// With at least one nonzero seed, the same grid, passability and tile sets give the same variants
// each time. Four zeros mean no seed, and the floor draws from the global generator as it stands.
bool DungeonFloorState::BuildFloor() {
    if (!field) return false;
    const bool seeded = seeds[0] || seeds[1] || seeds[2] || seeds[3];
    xorshift128_t& random = global_xorshift128();
    const xorshift128_t saved = random;
    if (seeded) {
        random.x = seeds[0];
        random.y = seeds[1];
        random.z = seeds[2];
        random.w = seeds[3];
    }
    const bool ok = field->BuildDungeonFloor(modelName, modelName2, environmentName);
    // Restoring the copy keeps a seeded floor from making later random draws in the game repeat.
    // This also happens when the build fails. An unseeded floor leaves the generator advanced.
    if (seeded) random = saved;
    return ok;
}

}  // namespace dungeon
