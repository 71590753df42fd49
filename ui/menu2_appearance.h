// Appearance objects: the frame, cursor, scroll bars and arrow buttons a menu
// is drawn with, the standard ones built from the six menu skin images, and
// the shared skin textures they draw with.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9types.h"
#include "ui/menu2_registry.h"

class D3DTexture;

namespace menu2 {

// A texture shared by its appearances; the last holder releases it.
using TexturePtr = std::shared_ptr<D3DTexture>;

// The draw parameter of an appearance: where its origin lies on the screen,
// its uniform scale and opacity, and a cached transform.
struct SAppearanceParam {
    float x = 0, y = 0;
    float scale = 1;
    float opacity = 1;
    const float* matrix = nullptr;  // null: computed on demand into matrix_storage
    float matrix_storage[16] = {};
};

// Pre-transformed vertices: textured (images, frames, scroll bars) and plain
// coloured (the cursor).
struct TexturedVertex {
    float x = 0, y = 0, z = 0, rhw = 1;
    uint32_t color = 0xFFFFFFFFu;
    float u = 0, v = 0;
};
static_assert(sizeof(TexturedVertex) == 28);
struct ColoredVertex {
    float x = 0, y = 0, z = 0, rhw = 1;
    uint32_t color = 0xFFFFFFFFu;
};
static_assert(sizeof(ColoredVertex) == 20);

// Quads of one texture: four white vertices per quad and the index pattern
// 0, 1, 2, 2, 3, 0 (plus 4 per further quad).
struct QuadBatch {
    std::vector<TexturedVertex> vertices;
    std::vector<uint16_t> indices;
    TexturePtr texture;
    void Reset(int quads, TexturePtr skin);
};
// The index pattern of `quads` quads.
std::vector<uint16_t> QuadIndices(int quads);

class CAppearance {
public:
    CAppearance() : id(CountInstanceIn()) {}
    virtual ~CAppearance() { CountInstanceOut(); }
    CAppearance(const CAppearance&) = delete;
    CAppearance& operator=(const CAppearance&) = delete;

    // Recomputes the vertices.
    virtual void Rebuild() {}
    virtual void Draw(const SAppearanceParam& param);

    uint32_t id;
    uint8_t dirty = 1;
};

// One textured quad.
class CImageAppearance : public CAppearance {
public:
    explicit CImageAppearance(TexturePtr texture = nullptr);
    // The texture with the whole used image as source (none: an empty image).
    void SetTexture(TexturePtr texture);
    // Source rectangle in texels.
    void SetSource(float left, float top, float right, float bottom);

    TexturePtr texture;
    float left = 0, top = 0, right = 0, bottom = 0;
    float texel_u = 0, texel_v = 0;  // 1 / texture width, 1 / texture height
    float dx = 0, dy = 0;            // destination offset
    float positions[4][3] = {};
    TexturedVertex vertices[4];
};

class CFrameAppearance : public CAppearance {};

class CStandardFrameAppearance : public CFrameAppearance {
public:
    static constexpr int32_t kUnset = INT32_MIN;  // the "mainFrame" data applies
    CStandardFrameAppearance(float width, float height);

    float width, height;
    float scale;  // the window scale at construction
    int32_t count = 1;
    int32_t content_x = kUnset, content_y = kUnset;
    int32_t margin_left = kUnset, margin_top = kUnset, margin_right = kUnset, margin_bottom = kUnset;
    QuadBatch parts[4];
};

class CButtonAppearance : public CAppearance {};

// Arrow buttons: kind 0 up, 1 left, 2 down, 3 right.
class CStandardButtonAppearance : public CButtonAppearance {
public:
    explicit CStandardButtonAppearance(int kind);

    int kind;
    int32_t selected = 0;
    CImageAppearance images[3];
};

class CScrollBarAppearance : public CAppearance {};

class CStandardScrollBarAppearance : public CScrollBarAppearance {
public:
    CStandardScrollBarAppearance(int axis, int extra);

    int32_t extra;
    int32_t axis;  // 0 vertical, 1 horizontal
    int32_t range_min = 0, range_max = 100;
    float page_ratio = 0.0f;
    int32_t position = 0;
    uint8_t transform_dirty = 1;
    float offset_x = -2.0f, offset_y = 0.0f;
    float scales[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    TexturePtr texture;
    TexturedVertex vertices[12];
    // One index table of three quads for every scroll bar.
    static const std::vector<uint16_t>& Indices();
};

class CCursorAppearance : public CAppearance {};

// The pulsing cursor rectangle; its clock runs in the advancable registry.
class CStandardCursorAppearance : public CCursorAppearance, public CAdvancable {
public:
    CStandardCursorAppearance();
    void Advance(double seconds) override { elapsed += seconds; }
    // The pulse starts again from zero in the colour of the current index.
    virtual void Restart();

    float width = 0, height = 0;
    uint8_t steady = 0;
    int32_t color_index = 0;
    uint32_t colors[3] = {0xFF0000A0u, 0x000000A0u, 0x000000A0u};
    double elapsed = 0;
    float positions[4][3] = {};
    uint32_t vertex_colors[4] = {};
    ColoredVertex vertices[4];
};

std::shared_ptr<CStandardFrameAppearance> MakeStandardFrame();
std::shared_ptr<CStandardCursorAppearance> MakeStandardCursor();
std::shared_ptr<CStandardScrollBarAppearance> MakeStandardScrollBar(int axis, int extra);
std::shared_ptr<CStandardButtonAppearance> MakeStandardButton(int kind);

// The menu skin images "frame0" to "frame5", loaded while some appearance
// holds them; none for a missing image or an index outside 0..5.
TexturePtr GetSkinTexture(int index);
// Loads an image as a shared texture: a relative name is a bare resource name
// of the system images folder; none when it cannot be loaded.
TexturePtr MakeTexture(const char* name, win::DWORD usage = 0, win::D3DFORMAT format = win::D3DFORMAT(0),
                       win::D3DPOOL pool = win::D3DPOOL(1), win::DWORD filter = 1, win::D3DCOLOR color_key = 0);

}  // namespace menu2
