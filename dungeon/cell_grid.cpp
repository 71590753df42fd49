/*
 * Holds one floor as a row-major array of cells and derives two things from it: a mini-map picture
 * and the choice of tile model for a position. Init must succeed first; until then the grid is 0
 * by 0 and answers cell queries as solid wall. The mini-map goes from MiniMapPixels through
 * BuildMiniMapTexture to DrawMiniMap, which stores the placement that DrawMiniMapSquare reads. For
 * tiles, ChooseTile looks at which neighbours are open, UsesSecondSet decides between the model
 * sets, and PickVariant draws from the weights that MakeTileSet prepared.
 */
#include "dungeon/cell_grid.h"

#include <cstring>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/random.h"
#include "media/d3d/d3d_texture.h"
#include "platform/win32/windows.h"
#include "shell/shell_state.h"

namespace dungeon {

// Returned by reference, so the owner registers its grid by assigning to the result. The pointer
// does not own the grid.
DungeonCellGrid*& CurrentCellGrid() {
    static DungeonCellGrid* grid = nullptr;
    return grid;
}

// Keeps the top nibble of each byte: 0xFFC0C0C0 becomes 0xFCCC, 0xFF0000FF becomes 0xF00F, and 0
// stays fully transparent.
uint16_t ToA4R4G4B4(uint32_t argb) {
    return static_cast<uint16_t>(((argb >> 28) & 0xF) << 12 | ((argb >> 20) & 0xF) << 8 | ((argb >> 12) & 0xF) << 4 |
                                 ((argb >> 4) & 0xF));
}

DungeonCellGrid::~DungeonCellGrid() {
    ReleaseMiniMap();
    // Only the registered grid clears the pointer, so destroying another grid leaves the current
    // registration in place.
    if (CurrentCellGrid() == this) CurrentCellGrid() = nullptr;
}

bool DungeonCellGrid::Init(int32_t width, int32_t height, const std::vector<DungeonCell>& cells) {
    // Emptied before the checks, so a rejected call leaves a 0 by 0 grid and not the previous
    // floor.
    width_ = height_ = 0;
    cells_.clear();
    if (width < 1 || height < 1 || width > kMaxFloorSide || height > kMaxFloorSide) return false;
    // Both sides are known to be positive here, so the casts cannot wrap, and the match keeps the
    // index computed in At within range.
    if (cells.size() != size_t(width) * size_t(height)) return false;
    width_ = width;
    height_ = height;
    cells_ = cells;
    return true;
}

const DungeonCell* DungeonCellGrid::At(int32_t x, int32_t y) const {
    // With a width of 20, cell (3, 2) is element 2 * 20 + 3 = 43. The pointer holds until the next
    // Init or the grid's destruction.
    return Inside(x, y) ? &cells_[size_t(y) * size_t(width_) + size_t(x)] : nullptr;
}
bool DungeonCellGrid::IsOpen(int32_t x, int32_t y) const {
    const DungeonCell* c = At(x, y);
    // A position outside counts as closed, which lets the edge and tile rules probe neighbours
    // without checking bounds.
    return c && c->kind != kCellWall;
}
int32_t DungeonCellGrid::CellKindAt(int32_t x, int32_t y) const {
    const DungeonCell* c = At(x, y);
    return c ? c->kind : kCellWall;
}
bool DungeonCellGrid::IsCellWalkable(int32_t x, int32_t y) const {
    const DungeonCell* c = At(x, y);
    return c && (c->flags & kCellWalkable);
}
int32_t DungeonCellGrid::ValueAt(int32_t x, int32_t y) const {
    const DungeonCell* c = At(x, y);
    return c ? c->value : -1;
}

std::vector<uint32_t> DungeonCellGrid::MiniMapPixels(int a) const {
    const size_t w = size_t(width_) * size_t(a), h = size_t(height_) * size_t(a);
    std::vector<uint32_t> px(w * h, 0);
    if (a <= 0) return px;
    auto put = [&](int32_t x, int32_t y, uint32_t color) { px[size_t(y) * w + size_t(x)] = color; };
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            // First and last pixel of the cell on each axis, both inclusive: with a = 6, column 2
            // covers pixels 12 to 17.
            const int32_t l = x * a, t = y * a, r = l + a - 1, b = t + a - 1;
            if (IsOpen(x, y)) {
                for (int32_t py = t; py <= b; ++py)
                    for (int32_t pxx = l; pxx <= r; ++pxx) put(pxx, py, kMiniMapOpenColor);
                continue;
            }
            if (IsOpen(x, y - 1))
                for (int32_t i = l; i <= r; ++i) put(i, t, kMiniMapEdgeColor);
            if (IsOpen(x - 1, y))
                for (int32_t i = t; i <= b; ++i) put(l, i, kMiniMapEdgeColor);
            if (IsOpen(x + 1, y))
                for (int32_t i = t; i <= b; ++i) put(r, i, kMiniMapEdgeColor);
            if (IsOpen(x, y + 1))
                for (int32_t i = l; i <= r; ++i) put(i, b, kMiniMapEdgeColor);
            // These pixels matter where a wall touches open ground only diagonally; without them
            // the outline would miss the pixel at a room's corner. Where an adjoining side is
            // open, its edge has already coloured the pixel.
            if (IsOpen(x - 1, y - 1)) put(l, t, kMiniMapEdgeColor);
            if (IsOpen(x + 1, y - 1)) put(r, t, kMiniMapEdgeColor);
            if (IsOpen(x - 1, y + 1)) put(l, b, kMiniMapEdgeColor);
            if (IsOpen(x + 1, y + 1)) put(r, b, kMiniMapEdgeColor);
        }
    }
    return px;
}

void DungeonCellGrid::ReleaseMiniMap() {
    if (miniMap_) miniMap_->Release();
    miniMap_ = nullptr;
}

bool DungeonCellGrid::BuildMiniMapTexture(int a) {
    // The old texture goes first, so after a failure miniMap_ is null and DrawMiniMap draws
    // nothing.
    ReleaseMiniMap();
    if (a <= 0 || width_ <= 0) return false;
    cellPixels_ = a;
    const UINT w = UINT(width_) * UINT(a), h = UINT(height_) * UINT(a);
    auto* texture = new D3DTexture();
    HRESULT hr = texture->Create(w, h, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED);
    IDirect3DTexture9* plain = SUCCEEDED(hr) ? texture->plain() : nullptr;
    D3DLOCKED_RECT locked{};
    if (plain == nullptr || FAILED(hr = plain->LockRect(0, &locked, nullptr, 0))) {
        log_printf("DungeonCellGrid::BuildMiniMapTexture %s", win::ResultName(hr));
        texture->Release();
        return false;
    }
    const std::vector<uint32_t> px = MiniMapPixels(a);
    for (UINT y = 0; y < h; ++y) {
        // Rows are stepped by the locked pitch, in bytes, because a row may be padded beyond w *
        // 2.
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch));
        for (UINT x = 0; x < w; ++x) row[x] = ToA4R4G4B4(px[size_t(y) * w + x]);
    }
    plain->UnlockRect(0);
    miniMap_ = texture;
    return true;
}

DungeonCellGrid::MiniMapPlacement DungeonCellGrid::PlaceMiniMap(float image_width, float image_height, bool centred,
                                                                float size, float window_scale, float left, float top,
                                                                float right, float bottom) {
    MiniMapPlacement p;
    p.centred = centred;
    p.scale = size * window_scale / float(kMiniMapCellPixels);
    // The divisor shares out the free space: 2 leaves half of it before the image, 1 leaves all of
    // it there and pushes the image to the right and bottom. An image 120 wide at scale 1 in an
    // area from 0 to 640 starts at 260 or 520.
    const float m = centred ? 2.0f : 1.0f;
    p.left = (right - left - image_width * p.scale) / m + left;
    p.top = (bottom - top - image_height * p.scale) / m + top;
    return p;
}

void DungeonCellGrid::DrawMiniMap(bool centred, float size, uint32_t color) {
    if (miniMap_ == nullptr) return;
    const shell::ShellState& s = shell::shell_state();
    const float iw = float(width_ * cellPixels_), ih = float(height_ * cellPixels_);
    // Recomputed at each draw, so the map follows a resized window, and kept for
    // DrawMiniMapSquare, which must therefore be called afterwards.
    placement_ = PlaceMiniMap(iw, ih, centred, size, float(s.view_scale), float(s.view_rect.left),
                              float(s.view_rect.top), float(s.view_rect.right), float(s.view_rect.bottom));
    // The placement's scale is per image pixel; a cell is cellPixels_ of them.
    placement_.scale = size * float(s.view_scale) / float(cellPixels_);
    D3DRectF dest{placement_.left, placement_.top, placement_.left + iw * placement_.scale,
                  placement_.top + ih * placement_.scale};
    D3DRectF source{0, 0, iw, ih};
    D3DTexture::DrawRect(miniMap_, dest, &source, color);
}

void DungeonCellGrid::DrawMiniMapSquare(float x, float y, float size, uint32_t color) {
    // u is the side of one cell on screen. With u = 6, x = 2 and size 0.6666667 the centre is left
    // + 15 and the square runs from left + 13 to left + 17. Fractional x and y put a mark between
    // cells.
    const float u = float(cellPixels_) * placement_.scale;
    const float cx = u * x + placement_.left + u / 2, cy = u * y + placement_.top + u / 2;
    const float half = u * size / 2;
    D3DTexture::DrawRect(nullptr, D3DRectF{cx - half, cy - half, cx + half, cy + half}, nullptr, color);
}

// ---- tiles

namespace {

// Overrides default weights, one line a tile. If tile 5 has the weights 3, 1, 1, the line "5, 10,
// 2" makes them 10, 2, 1, since variants without a number keep what they had.
void ReadRoomMap(const std::string& set_name, const std::string& text, TileSet* set) {
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        std::vector<std::string_view> tokens;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == ',' || line[i] == '\t')) ++i;
            size_t b = i;
            while (i < line.size() && !(line[i] == ' ' || line[i] == ',' || line[i] == '\t')) ++i;
            if (i > b) tokens.push_back(line.substr(b, i - b));
        }
        // Blank lines end here, among them the empty one found between CR and LF.
        if (tokens.empty()) continue;
        const int32_t tile = DecimalPrefix(tokens[0]);
        if (tile < 1 || tile > kTileCount) {
            log_printf("error: %s_rmap.txt: tile %s is not 1 to 14", set_name.c_str(), std::string(tokens[0]).c_str());
            continue;
        }
        std::vector<int32_t>& w = set->weights[size_t(tile)];
        for (size_t k = 1; k < tokens.size() && k <= size_t(kMaxTileVariants); ++k) {
            if (w.size() < k) w.resize(k, 1);
            w[k - 1] = DecimalPrefix(tokens[k]);
        }
    }
}

}  // namespace

TileSet MakeTileSet(const std::string& name, const MeshExists& exists, const std::string& room_map) {
    TileSet set;
    set.name = name;
    char buffer[16];
    for (int p = 1; p <= kTileCount; ++p) {
        int count = 0;
        while (count < kMaxTileVariants) {
            std::snprintf(buffer, sizeof buffer, "_%02d%c", p, 'a' + count);
            // The letters must run without a gap: with a, b and d present the count is 2 and d is
            // not found.
            if (!exists(name + buffer)) break;
            ++count;
        }
        set.counts[size_t(p)] = count;
        if (count > 0) set.exists = true;
        std::vector<int32_t>& w = set.weights[size_t(p)];
        // One weight is kept even without files, so that w[0] exists. Variant a weighs as much as
        // the number of variants and the others 1 each: three variants give 3, 1, 1, so a comes up
        // 3 times in 5.
        w.assign(size_t(count > 1 ? count : 1), 1);
        w[0] = count;
    }
    if (!room_map.empty()) ReadRoomMap(name, room_map, &set);
    // Summed only after the room map has changed the weights, because PickVariant relies on total
    // and weights agreeing.
    for (int p = 1; p <= kTileCount; ++p) {
        int64_t total = 0;
        for (int32_t v : set.weights[size_t(p)]) total += v;
        set.totals[size_t(p)] = total;
    }
    return set;
}

TileSet ReadTileSet(const std::string& name) {
    MeshExists exists = [](const std::string& mesh) { return locate_file(resource_path_t::from_key(26, mesh.c_str())); };
    std::string room_map;
    resource_path_t path = resource_path_t::from_key(26, (name + "_rmap.txt").c_str());
    if (locate_file(path)) {
        win::DWORD size = 0;
        // A room map is a few lines; one past 1 MiB is not read further.
        if (void* bytes = load_file(path, &size, 1u << 20)) {
            room_map.assign(static_cast<const char*>(bytes), size);
            release_file_buffer(bytes);
        }
    }
    return MakeTileSet(name, exists, room_map);
}

// Tiles 1 to 9 form a 3 by 3 block, read row by row, around floor tile 5: wall 1 has open ground
// to its south-east, 2 to its south, 4 to its east and 9 to its north-west. Tiles 10 to 13 have
// two adjoining open sides, and 14 is solid. South is the direction of growing y.
TileChoice ChooseTile(const DungeonCellGrid& g, int32_t x, int32_t y) {
    TileChoice c;
    const int32_t w = g.width(), h = g.height();
    if (g.Inside(x, y)) {
        c.inside = true;
        const int32_t kind = g.CellKindAt(x, y);
        if (kind == kCellOpen) return c;
        if (kind == 3 || kind == kCellFloor) {
            c.tile = kFloorTile;
            return c;
        }
        if (kind >= kCellSlippery && kind <= kCellForceEast) {
            c.special = kind - kCellSlippery;
            return c;
        }
        if (kind != kCellWall) return c;
        const bool N = g.IsOpen(x, y - 1), E = g.IsOpen(x + 1, y), S = g.IsOpen(x, y + 1), W = g.IsOpen(x - 1, y);
        const bool NE = g.IsOpen(x + 1, y - 1), NW = g.IsOpen(x - 1, y - 1), SE = g.IsOpen(x + 1, y + 1),
                   SW = g.IsOpen(x - 1, y + 1);
        // West and south open together is tile 11, left for the last case; the flag keeps that
        // pair from being taken as 2 or 6.
        const bool notWS = !(W && S);
        // The order decides, and diagonal corners win over edges: a wall open to the south and
        // north-east, with north and east closed, becomes 7 and not 2.
        if (!E && !S && SE) c.tile = 1;
        else if (!W && !S && SW) c.tile = 3;
        else if (!N && !E && NE) c.tile = 7;
        else if (!N && !W && NW) c.tile = 9;
        else if (E && S) c.tile = 10;
        else if (notWS && N && E) c.tile = 12;
        else if (notWS && N && W) c.tile = 13;
        else if (notWS && S) c.tile = 2;
        else if (notWS && E) c.tile = 4;
        else if (notWS && W) c.tile = 6;
        else if (notWS && N) c.tile = 8;
        else if (notWS) c.tile = 14;
        else c.tile = 11;
        return c;
    }
    if (x >= 0 && x < w) {  // rows above and below
        // Beyond the top or bottom the nearest edge row is repeated outward, so an opening in the
        // border continues as floor through the whole margin. The columns at the sides work the
        // same way.
        const int32_t r = y < 0 ? 0 : h - 1;
        if (g.IsOpen(x, r)) c.tile = kFloorTile;
        else if (g.IsOpen(x - 1, r) && !g.IsOpen(x + 1, r)) c.tile = 6;
        else if (g.IsOpen(x + 1, r) && !g.IsOpen(x - 1, r)) c.tile = 4;
        else c.tile = 14;
        return c;
    }
    if (y >= 0 && y < h) {  // columns left and right
        const int32_t col = x < 0 ? 0 : w - 1;
        if (g.IsOpen(col, y)) c.tile = kFloorTile;
        else if (g.IsOpen(col, y - 1) && !g.IsOpen(col, y + 1)) c.tile = 8;
        else if (g.IsOpen(col, y + 1) && !g.IsOpen(col, y - 1)) c.tile = 2;
        else c.tile = 14;
        return c;
    }
    c.tile = 14;  // corners outside both
    return c;
}

bool UsesSecondSet(const DungeonCellGrid& g, int32_t x, int32_t y) {
    const DungeonCell* cell = g.At(x, y);
    if (cell == nullptr) return false;
    if (cell->flags & kCellSecondSet) return true;
    if (cell->kind != kCellWall) return false;
    auto second = [&](int32_t dx, int32_t dy) {
        const DungeonCell* n = g.At(x + dx, y + dy);
        return n && (n->flags & kCellSecondSet);
    };
    const bool open_orthogonal = g.IsOpen(x, y - 1) || g.IsOpen(x + 1, y) || g.IsOpen(x, y + 1) || g.IsOpen(x - 1, y);
    // With an open side, only the four side neighbours can bring in the second set; the diagonals
    // count only for a wall closed on all four sides. One flagged neighbour is enough, whatever
    // its own kind.
    if (open_orthogonal) return second(0, -1) || second(1, 0) || second(0, 1) || second(-1, 0);
    return second(1, -1) || second(-1, -1) || second(1, 1) || second(-1, 1);
}

bool IsVariantFixed(const DungeonCellGrid& g, const TileChoice& choice, int32_t x, int32_t y,
                    const std::function<bool(int32_t, int32_t)>& passable) {
    // Inside is tested first, so passable is asked only about cells of the grid, and floor tiles
    // in the margin are fixed.
    if (choice.tile == kFloorTile) return !(g.Inside(x, y) && passable(x, y));
    return g.Inside(x, y) && g.IsCellWalkable(x, y);
}

int PickVariant(const TileSet& set, int tile, xorshift128_t& random) {
    if (tile < 1 || tile > kTileCount) return 0;
    const int64_t total = set.totals[size_t(tile)];
    if (total <= 0) return 0;
    // d lies between 0 and total - 1, and the loop finds the weight that covers it. With 3, 1, 1,
    // a d of 0 to 2 gives variant 0, 3 gives 1 and 4 gives 2.
    const int64_t d = int64_t((random.next() >> 1) % uint64_t(total));
    int64_t sum = 0;
    const std::vector<int32_t>& w = set.weights[size_t(tile)];
    for (size_t i = 0; i < w.size(); ++i) {
        sum += w[i];
        if (sum > d) return int(i);
    }
    return 0;
}

}  // namespace dungeon
