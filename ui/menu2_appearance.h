// Appearance objects: the frame, cursor, scroll bars and arrow buttons a menu
// is drawn with, the standard ones built from the six menu skin images, and
// the shared skin textures they draw with.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/files/resource_path.h"
#include "platform/d3d9/d3d9types.h"
#include "ui/menu2_registry.h"

class D3DTexture;

namespace menu2 {

// Rounds to the nearest whole number, halves away from zero: the menus place
// their parts on whole pixels this way.
inline float RoundHalfAway(float v) { return std::trunc(v + (v < 0 ? -0.5f : 0.5f)); }

// A texture shared by its appearances; the last holder releases it.
using TexturePtr = std::shared_ptr<D3DTexture>;

struct FloatRect {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const FloatRect&) const = default;
};

// The draw parameter of an appearance: where its origin lies on the screen,
// its uniform scale and opacity, and a cached transform. Whoever changes x, y
// or scale sets `matrix` to null. A copy computes its own transform.
struct SAppearanceParam {
    SAppearanceParam() = default;
    SAppearanceParam(const SAppearanceParam& o) : x(o.x), y(o.y), scale(o.scale), opacity(o.opacity) {}
    SAppearanceParam& operator=(const SAppearanceParam& o) {
        x = o.x, y = o.y, scale = o.scale, opacity = o.opacity;
        matrix = nullptr;
        return *this;
    }

    // Row-major 4x4: the identity at (0, 0) with scale 1, else scale(s, s, 1)
    // followed by translation (x, y, 0); cached.
    const float* GetMatrix() const;
    // The rectangle with both corners transformed.
    FloatRect TransformRect(float left, float top, float right, float bottom) const;
    // The point transformed.
    void Transform(float px, float py, float* out_x, float* out_y) const;
    // A colour with the opacity applied to its alpha.
    uint32_t ApplyOpacity(uint32_t colour) const;
    // `count` colours from `source` (one every `source_stride` bytes) to the
    // vertex colours at `target` (one every `target_stride` bytes).
    void ApplyOpacity(const uint32_t* source, int count, int source_stride, uint32_t* target, int target_stride) const;

    float x = 0, y = 0;
    float scale = 1;
    float opacity = 1;
    mutable const float* matrix = nullptr;  // null: computed on demand into matrix_storage
    mutable float matrix_storage[16] = {};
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
    virtual void Draw(const SAppearanceParam& param) = 0;
    // Clears the dirty byte and rebuilds when it is set.
    void RebuildIfDirty() {
        if (!dirty) return;
        dirty = 0;
        Rebuild();
    }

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
    void Rebuild() override;
    void Draw(const SAppearanceParam& param) override;

    TexturePtr texture;
    float left = 0, top = 0, right = 0, bottom = 0;
    float texel_u = 0, texel_v = 0;  // 1 / texture width, 1 / texture height
    float dx = 0, dy = 0;            // destination offset
    float positions[4][3] = {};
    TexturedVertex vertices[4];
};

// The sixteen values of "mainFrame.dat" that the menus use: edge width and
// height, margins left, top, right, bottom, scroll-bar offset, then the up,
// down, left and right arrow offsets (x, y each).
enum MainFrameField {
    MF_EDGE_X = 0, MF_EDGE_Y, MF_MARGIN_LEFT, MF_MARGIN_TOP, MF_MARGIN_RIGHT, MF_MARGIN_BOTTOM,
    MF_SCROLL_X, MF_SCROLL_Y, MF_UP_X, MF_UP_Y, MF_DOWN_X, MF_DOWN_Y, MF_LEFT_X, MF_LEFT_Y, MF_RIGHT_X, MF_RIGHT_Y,
};
struct MainFrameData {
    int32_t values[16] = {};
};
// Reads "mainFrame.dat" (path key 10): kept when it is exactly 64 bytes, else
// all zero (a file of another size is logged).
void LoadMainFrame(MainFrameData& holder);
// Whether the game has "mainFrame.dat" (at `path`); when it has not, the log
// says once, as information, that the frame takes its pictures' own sizes.
bool MainFrameFileExists(const resource_path_t& path);
// Loaded on first use and kept until the program ends.
const int32_t* GetMainFrame();
// Tests: read the file again at the next use.
void ResetMainFrameForTests();

class CFrameAppearance : public CAppearance {
public:
    virtual void SetScale(float scale);
    virtual void SetOpacity(float opacity);
    virtual FloatRect GetInnerRect(const SAppearanceParam& param);
    virtual FloatRect GetOuterRect(const SAppearanceParam& param) = 0;
    virtual void SetSize(float width, float height);

    float width = 0, height = 0;
    float scale = 1;
    float opacity_factor = 1;
};

class CStandardFrameAppearance : public CFrameAppearance {
public:
    static constexpr int32_t kUnset = INT32_MIN;  // the "mainFrame" data applies
    CStandardFrameAppearance(float width, float height);

    // Edge width and height: an override, else a non-zero mainFrame value,
    // else kUnset (half the image).
    void GetEdgeSize(int32_t out[2]) const;
    // Margins left, top, right, bottom: an override, else the mainFrame value.
    void GetMargin(int32_t out[4]) const;
    // How far the frame reaches beyond its rectangle, in screen pixels at the
    // frame scale: left, top, right, bottom.
    void GetInsets(float out[4]) const;
    FloatRect GetOuterRect(const SAppearanceParam& param) override;
    void Rebuild() override;
    void Draw(const SAppearanceParam& param) override;

    int32_t count = 1;
    int32_t edge_x = kUnset, edge_y = kUnset;  // overrides of the edge size
    int32_t margin_left = kUnset, margin_top = kUnset, margin_right = kUnset, margin_bottom = kUnset;
    QuadBatch parts[4];
};

class CButtonAppearance : public CAppearance {
public:
    virtual FloatRect GetRect(const SAppearanceParam& param) = 0;
    virtual bool HitTest(float px, float py, const SAppearanceParam& param) = 0;
};

// Arrow buttons: kind 0 up, 1 left, 2 down, 3 right.
class CStandardButtonAppearance : public CButtonAppearance {
public:
    explicit CStandardButtonAppearance(int kind);
    void Rebuild() override {}
    void Draw(const SAppearanceParam& param) override;
    FloatRect GetRect(const SAppearanceParam& param) override;
    bool HitTest(float px, float py, const SAppearanceParam& param) override;

    int kind;
    int32_t selected = 0;
    CImageAppearance images[3];
};

class CScrollBarAppearance : public CAppearance {
public:
    virtual float GetScale() const { return 1.0f; }
    virtual FloatRect GetThumbRect(const SAppearanceParam& param) = 0;
    virtual FloatRect GetBarRect(const SAppearanceParam& param) = 0;
    virtual FloatRect GetTrackBeforeRect(const SAppearanceParam& param) = 0;
    virtual FloatRect GetTrackAfterRect(const SAppearanceParam& param) = 0;
    bool HitThumb(float px, float py, const SAppearanceParam& param);
    bool HitBar(float px, float py, const SAppearanceParam& param);
    bool HitTrackBefore(float px, float py, const SAppearanceParam& param);
    bool HitTrackAfter(float px, float py, const SAppearanceParam& param);

    // Each change marks the thumb for a rebuild.
    void SetLength(float length);
    void SetRange(int32_t minimum, int32_t maximum);
    void SetPageRatio(float ratio);
    void SetPosition(int32_t position);

    int32_t axis = 0;  // 0 vertical, 1 horizontal
    float length = 0;
    int32_t range_min = 0, range_max = 100;
    float page_ratio = 0.0f;
    int32_t position = 0;
    uint8_t transform_dirty = 1;
};

class CStandardScrollBarAppearance : public CScrollBarAppearance {
public:
    CStandardScrollBarAppearance(int axis, int extra);
    void Rebuild() override;
    void Draw(const SAppearanceParam& param) override;
    FloatRect GetThumbRect(const SAppearanceParam& param) override;
    FloatRect GetBarRect(const SAppearanceParam& param) override;
    FloatRect GetTrackBeforeRect(const SAppearanceParam& param) override;
    FloatRect GetTrackAfterRect(const SAppearanceParam& param) override;

    int32_t extra;
    float offset_x = -2.0f, offset_y = 0.0f;
    float scales[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    TexturePtr texture;
    float axis_matrix[4] = {1, 0, 0, 1};  // 2x2: identity, or a turn by -90 degrees
    int quad_count = 0;
    float positions[12][3] = {};
    TexturedVertex vertices[12];
    // One index table of three quads for every scroll bar.
    static const std::vector<uint16_t>& Indices();
};

class CCursorAppearance : public CAppearance {};

// Writes `count` positions transformed by the parameter into the vertices.
template <class Vertex>
void TransformPositions(const SAppearanceParam& param, const float (*positions)[3], int count, Vertex* out) {
    for (int k = 0; k < count; ++k) {
        param.Transform(positions[k][0], positions[k][1], &out[k].x, &out[k].y);
        out[k].z = positions[k][2];
        out[k].rhw = 1;
    }
}

// The pulsing cursor rectangle; its clock runs in the advancable registry.
class CStandardCursorAppearance : public CCursorAppearance, public CAdvancable {
public:
    CStandardCursorAppearance();
    void Advance(double seconds) override { elapsed += seconds; }
    // The pulse starts again from zero in the colour of the current index.
    virtual void Restart();
    void Rebuild() override;
    void Draw(const SAppearanceParam& param) override;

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
// Loads an image as a shared texture: the name is a bare resource name of the
// system images folder (an absolute name is refused); none when it cannot be loaded.
TexturePtr MakeTexture(const char* name, win::DWORD usage = 0, win::D3DFORMAT format = win::D3DFORMAT(0),
                       win::D3DPOOL pool = win::D3DPOOL(1), win::DWORD filter = 1, win::D3DCOLOR color_key = 0);
// The same for a path the program built itself.
TexturePtr MakeTexture(const resource_path_t& path, win::DWORD usage = 0, win::D3DFORMAT format = win::D3DFORMAT(0),
                       win::D3DPOOL pool = win::D3DPOOL(1), win::DWORD filter = 1, win::D3DCOLOR color_key = 0);

}  // namespace menu2
