/*
 * Supplies the textures, index tables and source rectangles that menu frames, arrow buttons and
 * cursors are drawn from. Frame and button constructors get their pictures from GetSkinTexture,
 * which looks in a table of weak pointers, then loads through MakeTexture, and for the frame parts
 * may fall back to a drawn built-in look. Since the table holds no texture alive, one that its
 * last user dropped is loaded again on the next request. The menu lock guards the table and is
 * taken before the resource lock that guards loading. Changing an image's source only marks it
 * dirty; its vertices follow at the next rebuild.
 */
#include "ui/menu2_appearance.h"

#include <algorithm>
#include <mutex>

#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "media/d3d/image_loading.h"
#include "media/d3d/d3d_texture.h"
#include "ui/menu2_draw.h"
#include "ui/menu2_input.h"

namespace menu2 {

namespace {

constexpr int kSkinCount = 6;
constexpr int kSkinPathKey = 22;

struct SkinEntry {
    const char* name;
    std::weak_ptr<D3DTexture> texture;
};

SkinEntry* SkinTable() {
    static SkinEntry table[kSkinCount] = {{"frame0", {}}, {"frame1", {}}, {"frame2", {}},
                                          {"frame3", {}}, {"frame4", {}}, {"frame5", {}}};
    return table;
}

// A game ships a menu skin when any of its frame, edge or corner images
// (frame0 to frame3) is there.
bool GameShipsMenuSkin() {
    // Only the four frame images count; a game that has just the arrow images, frame4 and frame5,
    // still gets the built-in frame.
    for (int i = 0; i < 4; ++i) {
        const resource_path_t path = resource_path_t::from_key(kSkinPathKey, SkinTable()[i].name);
        if (!path.empty() && locate_file(path)) return true;
    }
    return false;
}

// The engine's own look for a game without a menu skin: a dark, slightly
// see-through centre (part 0) inside a light two-pixel line (sides 1 and 2,
// corners 3). Each part is 16 by 16 pixels, so the frame's edge is 8 pixels:
// the outer two the line, the rest clear over the centre.
TexturePtr MakeBuiltInSkinPart(int part) {
    constexpr D3DCOLOR kCentre = 0xD0101828u, kLine = 0xFFB8C0D8u, kClear = 0;
    constexpr int kSize = 16;
    auto* t = new D3DTexture();
    // Takes over the new object at once, so the early returns below release it too.
    TexturePtr held(t, [](D3DTexture* p) { p->Release(); });
    if (FAILED(t->Create(kSize, kSize, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED)) || !t->plain()) return nullptr;
    D3DLOCKED_RECT locked{};
    if (FAILED(t->plain()->LockRect(0, &locked, nullptr, 0))) return nullptr;
    // True for 0, 1, 14 and 15, the two outer pixels at either end.
    auto outer = [](int v) { return v < 2 || v >= kSize - 2; };
    for (int y = 0; y < kSize; ++y) {
        // Pitch counts bytes and may exceed the 64 that 16 pixels need, so rows are stepped in
        // bytes before the cast.
        auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < kSize; ++x) {
            // Part 1 draws upright lines, part 2 level ones, part 3 both. The pixel at x 0, y 8 is
            // line in parts 1 and 3 but clear in part 2.
            const bool line = part == 1 ? outer(x) : part == 2 ? outer(y) : part == 3 && (outer(x) || outer(y));
            row[x] = part == 0 ? kCentre : line ? kLine : kClear;
        }
    }
    t->plain()->UnlockRect(0);
    t->SetName("built-in menu skin");
    return held;
}

}  // namespace

// Quad 1 gives 4, 5, 6, 6, 7, 4. Indices are 16 bits wide, so numbers stay distinct up to 16384
// quads; quads must not be negative.
std::vector<uint16_t> QuadIndices(int quads) {
    static constexpr uint16_t kPattern[6] = {0, 1, 2, 2, 3, 0};
    std::vector<uint16_t> out;
    out.reserve(size_t(quads) * 6);
    for (int q = 0; q < quads; ++q)
        for (uint16_t i : kPattern) out.push_back(uint16_t(i + 4 * q));
    return out;
}

void QuadBatch::Reset(int quads, TexturePtr skin) {
    vertices.assign(size_t(quads) * 4, TexturedVertex{});
    indices = QuadIndices(quads);
    texture = std::move(skin);
}

// ---------------------------------------------------------------- images

CImageAppearance::CImageAppearance(TexturePtr t) { SetTexture(std::move(t)); }

void CImageAppearance::SetTexture(TexturePtr t) {
    texture = std::move(t);
    // Without a texture the earlier source rectangle and texel sizes stay as they were.
    if (!texture) return;
    texel_u = texture->texture_width ? 1.0f / float(texture->texture_width) : 0.0f;
    texel_v = texture->texture_height ? 1.0f / float(texture->texture_height) : 0.0f;
    // The source covers the image, not the whole texture, which can be larger; the texel sizes
    // above are therefore taken from the texture.
    SetSource(0, 0, float(texture->image_width), float(texture->image_height));
}

void CImageAppearance::SetSource(float l, float t, float r, float b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
    dirty = 1;
}

// ---------------------------------------------------------------- standard appearances

CStandardFrameAppearance::CStandardFrameAppearance(float w, float h) {
    width = w;
    height = h;
    scale = float(CurrentViewMapping().scale);
    // One quad for the centre, two for each pair of sides and four for the corners, in the order
    // of the skin images.
    static constexpr int kQuads[4] = {1, 2, 2, 4};
    for (int p = 0; p < 4; ++p) parts[p].Reset(kQuads[p], GetSkinTexture(p));
}

// Up and down share frame4, left and right share frame5. A kind outside 0 to 3 or a missing
// picture leaves all three images empty.
CStandardButtonAppearance::CStandardButtonAppearance(int k) : kind(k) {
    if (kind < 0 || kind > 3) return;
    TexturePtr skin = GetSkinTexture(kind == 0 || kind == 2 ? 4 : 5);
    if (!skin) return;
    const float w = float(skin->image_width), h = float(skin->image_height);
    float l, t, r, b;
    // Each button is one part of the picture, trimmed by a texel on each side. In a 64 by 64
    // picture, kind 0 takes 33 to 63 both ways, and kind 1 takes 1 to 31 across and 1 to 63 down.
    switch (kind) {
        case 0: l = w / 2 + 1, r = w - 1, t = h / 2 + 1, b = h - 1; break;
        case 2: l = 1, r = w / 2 - 1, t = h / 2 + 1, b = h - 1; break;
        case 1: l = 1, r = w / 2 - 1, t = 1, b = h - 1; break;
        default: l = w / 2 + 1, r = w - 1, t = 1, b = h - 1; break;
    }
    // The images are centred on the origin and then shifted. For a source 30 wide, dx is -15, -14
    // and -16.
    static constexpr float kShift[3][2] = {{0, 0}, {1, 2}, {-1, -2}};
    for (int i = 0; i < 3; ++i) {
        CImageAppearance& image = images[i];
        image.SetTexture(skin);
        image.SetSource(l, t, r, b);
        image.dx = -(r - l) / 2 + kShift[i][0];
        image.dy = -(b - t) / 2 + kShift[i][1];
    }
}


CStandardCursorAppearance::CStandardCursorAppearance() {}

void CStandardCursorAppearance::Restart() {
    elapsed = 0;
    // An index outside 0 to 2 uses the nearest colour; color_index itself is left alone.
    const uint32_t colour = colors[std::clamp(color_index, 0, 2)];
    for (uint32_t& c : vertex_colors) c = colour;
}

std::shared_ptr<CStandardFrameAppearance> MakeStandardFrame() {
    return std::make_shared<CStandardFrameAppearance>(0.0f, 0.0f);
}
std::shared_ptr<CStandardCursorAppearance> MakeStandardCursor() {
    return std::make_shared<CStandardCursorAppearance>();
}
std::shared_ptr<CStandardScrollBarAppearance> MakeStandardScrollBar(int axis, int extra) {
    return std::make_shared<CStandardScrollBarAppearance>(axis, extra);
}
std::shared_ptr<CStandardButtonAppearance> MakeStandardButton(int kind) {
    return std::make_shared<CStandardButtonAppearance>(kind);
}

// ---------------------------------------------------------------- skin textures

TexturePtr GetSkinTexture(int index) {
    if (index < 0 || index >= kSkinCount) return nullptr;
    // Held across lookup and loading, so two threads cannot both load the same picture.
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    SkinEntry& e = SkinTable()[index];
    if (TexturePtr held = e.texture.lock()) return held;
    TexturePtr made = MakeTexture(e.name);
    // The built-in look is used only when the game has none of the frame images. With some of them
    // present, a missing one stays null rather than mixing two styles.
    if (!made && index < 4 && !GameShipsMenuSkin()) made = MakeBuiltInSkinPart(index);
    // After a failure this stores an empty entry, so the next request tries again.
    e.texture = made;
    return made;
}

TexturePtr MakeTexture(const char* name, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                       D3DCOLOR color_key) {
    // Every text name is a bare resource name of the skin folder: make_path
    // refuses absolute names, drives and ".." with a log line.
    if (!name || !*name) return nullptr;
    return MakeTexture(resource_path_t::from_key(kSkinPathKey, name), usage, format, pool, filter, color_key);
}

TexturePtr MakeTexture(const resource_path_t& path, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                       D3DCOLOR color_key) {
    if (path.empty()) return nullptr;
    D3DTexture* texture = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(ResourceLock());
        ImageLoadingScope loading;
        TextureDivisorHolder divisor;
        const HRESULT hr = D3D_CreateTextureFromFile(path, &texture, 0, usage, format, pool, filter, color_key, 1);
        if (FAILED(hr)) texture = nullptr;
    }
    if (!texture) return nullptr;
    // A wrapper without a Direct3D texture inside counts as a failed load, and its reference is
    // given back here.
    if (!texture->texture) {
        texture->Release();
        return nullptr;
    }
    // The shared pointer takes over the loader's reference; the last holder calls Release instead
    // of delete, as the object is reference counted.
    return TexturePtr(texture, [](D3DTexture* t) { t->Release(); });
}

}  // namespace menu2
