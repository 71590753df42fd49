// Drawing of the appearances: the draw parameter's transform and opacity,
// images and arrow buttons, the pulsing cursor, the nine-slice frame with the
// "mainFrame" data, and the scroll thumb with its hit rectangles.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/state_guards.h"
#include "platform/win32/little_endian.h"
#include "ui/menu2_appearance.h"
#include "ui/menu2_draw.h"

namespace menu2 {

namespace {

// XYZRHW positions are already in screen pixels, so Direct3D applies no matrices to them; the draw
// code has to run the parameter's transform on the CPU before it submits vertices.
constexpr DWORD kTexturedFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kColoredFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Laid out for row vectors, with the shift in elements 12 and 13. Its address matters too:
// TransformRect takes a pointer to this array as proof that nothing needs transforming.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Whether the point is inside r, with left and top inclusive, right and bottom exclusive.
bool InsideFloatRect(const FloatRect& r, float px, float py) {
    return px >= r.left && px < r.right && py >= r.top && py < r.bottom;
}

// An empty texture pointer unbinds stage 0, so the texture of an earlier draw is not sampled by
// mistake.
void BindTexture(IDirect3DDevice9* d, const TexturePtr& t) {
    d->SetTexture(0, t ? t->texture : nullptr);
}

}  // namespace

// ---------------------------------------------------------------- the draw parameter

const float* SAppearanceParam::GetMatrix() const {
    // The matrix is built on first use and kept. Code that changes x, y or scale afterwards must
    // set matrix to null, or the old placement stays in force.
    if (matrix) return matrix;
    if (x == 0 && y == 0 && scale == 1) {
        matrix = kIdentity;
        return matrix;
    }
    // The result points into this object's own storage, so the pointer must not outlive the
    // parameter.
    std::memcpy(matrix_storage, kIdentity, sizeof matrix_storage);
    // With scale 2, x 10 and y 5, the point (3, 4) becomes (3 * 2 + 10, 4 * 2 + 5) = (16, 13).
    matrix_storage[0] = scale;
    matrix_storage[5] = scale;
    matrix_storage[12] = x;
    matrix_storage[13] = y;
    matrix = matrix_storage;
    return matrix;
}

// The inputs are taken by value, so the outputs may be the same variables; the frame's Draw relies
// on this when it transforms v.x and v.y in place.
void SAppearanceParam::Transform(float px, float py, float* ox, float* oy) const {
    const float* m = GetMatrix();
    *ox = px * m[0] + py * m[4] + m[12];
    *oy = px * m[1] + py * m[5] + m[13];
}

// Only two opposite corners are transformed. That is enough for the scale and shift GetMatrix
// builds, but not for a matrix that rotates.
FloatRect SAppearanceParam::TransformRect(float l, float t, float r, float b) const {
    const float* m = GetMatrix();
    // The test compares addresses, not contents: an equal matrix stored elsewhere takes the longer
    // path to the same numbers.
    if (m == kIdentity) return FloatRect{l, t, r, b};
    FloatRect out;
    Transform(l, t, &out.left, &out.top);
    Transform(r, b, &out.right, &out.bottom);
    return out;
}

// Scales only the top byte, the alpha, and leaves the colour bits alone. At opacity 0.5,
// 0xFFFFFFFF gives 127.5, rounded to 128, so the result is 0x80FFFFFF. Opacities of 1 and more
// return the colour unchanged, so they cannot push alpha past its stored value.
uint32_t SAppearanceParam::ApplyOpacity(uint32_t c) const {
    if (opacity <= 0) return c & 0x00FFFFFFu;
    if (opacity >= 1) return c;
    const float a = std::round(float(c >> 24) / 255.0f * opacity * 255.0f);
    const uint32_t alpha = uint32_t(std::clamp(a, 0.0f, 255.0f));
    return (alpha << 24) | (c & 0x00FFFFFFu);
}

// Both strides count bytes, not elements. The cursor passes 4 for its packed colours and the
// vertex size for the target, so the results land in the colour field of successive vertices.
void SAppearanceParam::ApplyOpacity(const uint32_t* source, int count, int source_stride, uint32_t* target,
                                    int target_stride) const {
    auto* s = reinterpret_cast<const unsigned char*>(source);
    auto* t = reinterpret_cast<unsigned char*>(target);
    for (int k = 0; k < count; ++k) {
        uint32_t c;
        // Copying four bytes avoids reading a uint32_t through a pointer that a free choice of
        // stride could leave misaligned.
        std::memcpy(&c, s + k * source_stride, 4);
        c = ApplyOpacity(c);
        std::memcpy(t + k * target_stride, &c, 4);
    }
}

// ---------------------------------------------------------------- images and buttons

void CImageAppearance::Rebuild() {
    if (!texture) return;
    // Edges go to whole pixels, then back by half a pixel, because Direct3D 9 puts pixel centres
    // at whole coordinates. For dx 10.3 and a width of 32, l is 10 - 0.5 = 9.5 and r is 42 - 0.5 =
    // 41.5, so the quad stays exactly 32 wide.
    const float l = std::trunc(dx + 0.5f) - 0.5f, t = std::trunc(dy + 0.5f) - 0.5f;
    const float r = std::trunc(dx + (right - left) + 0.5f) - 0.5f;
    const float b = std::trunc(dy + (bottom - top) + 0.5f) - 0.5f;
    const float corners[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
    // left, top, right and bottom are the source rectangle in image pixels. Its size is also the
    // drawn size before the parameter's scale, and texel_u and texel_v turn it into texture
    // coordinates.
    const float uv[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (int k = 0; k < 4; ++k) {
        positions[k][0] = corners[k][0];
        positions[k][1] = corners[k][1];
        positions[k][2] = 0;
        vertices[k].u = uv[k][0] * texel_u;
        vertices[k].v = uv[k][1] * texel_v;
        vertices[k].color = 0xFFFFFFFFu;
    }
}

void CImageAppearance::Draw(const SAppearanceParam& param) {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d || !texture || param.opacity <= 0) return;
    d->SetFVF(kTexturedFvf);
    BindTexture(d, texture);
    // positions hold the layout made by Rebuild, without the parameter's transform; the screen
    // positions are derived from them for this draw, so a new parameter alone needs no rebuild.
    TransformPositions(param, positions, 4, vertices);
    const uint32_t white = 0xFFFFFFFFu;
    for (TexturedVertex& v : vertices) v.color = param.ApplyOpacity(white);
    // The fan joins the corners in the order Rebuild stores them, clockwise from the top left;
    // another order would fold the quad.
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(TexturedVertex));
}

void CStandardButtonAppearance::Draw(const SAppearanceParam& param) {
    // An index outside 0 to 2 draws the nearest of the three images instead of reading past the
    // array.
    CImageAppearance& image = images[std::clamp(selected, 0, 2)];
    // CImageAppearance::Draw does not rebuild by itself, so the chosen image must be brought up to
    // date first. The other two wait until they are selected.
    image.RebuildIfDirty();
    image.Draw(param);
}

// The rectangle comes from image 0 whichever image is selected, so the hit area does not change
// with the button's state. It uses the unrounded dx and dy and may differ from the drawn quad by a
// fraction of a pixel.
FloatRect CStandardButtonAppearance::GetRect(const SAppearanceParam& param) {
    const CImageAppearance& i = images[0];
    return param.TransformRect(i.dx, i.dy, i.dx + (i.right - i.left), i.dy + (i.bottom - i.top));
}

bool CStandardButtonAppearance::HitTest(float px, float py, const SAppearanceParam& param) {
    return InsideFloatRect(GetRect(param), px, py);
}

// ---------------------------------------------------------------- the cursor

void CStandardCursorAppearance::Rebuild() {
    // The quad starts at the origin, and its place comes from the draw parameter alone. A width of
    // 20 runs from -0.5 to 19.5, which covers 20 whole pixels.
    const float w = std::trunc(width + 0.5f) - 0.5f, h = std::trunc(height + 0.5f) - 0.5f;
    const float corners[4][2] = {{-0.5f, -0.5f}, {w, -0.5f}, {w, h}, {-0.5f, h}};
    for (int k = 0; k < 4; ++k) {
        positions[k][0] = corners[k][0];
        positions[k][1] = corners[k][1];
        positions[k][2] = 0;
    }
}

void CStandardCursorAppearance::Draw(const SAppearanceParam& param) {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    // The menu's RefreshCursor picks the index: 0 for active and focused, 1 for active only, 2 for
    // inactive. A colour with zero alpha turns the cursor off for that state.
    const uint32_t base = colors[std::clamp(color_index, 0, 2)];
    if (!d || param.opacity <= 0 || (base >> 24) == 0) return;
    // A steady cursor skips this block and uses vertex_colors as they already stand.
    if (!steady) {
        // The pulse: alpha follows |sin(2t)|, so it fades in after every restart.
        const double factor = std::fabs(std::sin(2.0 * elapsed));
        // The pulse scales the base colour's own alpha and drops the fraction: a base alpha of 128
        // at elapsed 0.25 gives 128 * |sin(0.5)| = 61.4, stored as 61.
        const uint32_t alpha = uint32_t(double(base >> 24) / 255.0 * factor * 255.0);
        for (uint32_t& c : vertex_colors) c = (alpha << 24) | (base & 0x00FFFFFFu);
        if (alpha == 0) return;
    }
    // A destination factor of one keeps the picture underneath at full weight while the cursor is
    // blended onto it.
    RenderStateGuard additive(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetFVF(kColoredFvf);
    // The coloured vertices carry no texture coordinates, so a texture left bound from the
    // previous draw must be removed.
    d->SetTexture(0, nullptr);
    TransformPositions(param, positions, 4, vertices);
    // The parameter's opacity is applied on top of the pulse, and vertex_colors keep their values
    // without it.
    param.ApplyOpacity(vertex_colors, 4, 4, &vertices[0].color, int(sizeof(ColoredVertex)));
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(ColoredVertex));
}

// ---------------------------------------------------------------- mainFrame

namespace {

struct MainFrameHolder {
    bool loaded = false;
    MainFrameData data;
};

MainFrameHolder& MainFrameStore() {
    static MainFrameHolder holder;
    return holder;
}

}  // namespace

bool MainFrameFileExists(const resource_path_t& path) {
    return optional_file_exists(path, "menus", "data/mainFrame.dat",
                                "the menus' frame takes the sizes of its pictures (bmp/frame0.png to frame5.png)");
}

void LoadMainFrame(MainFrameData& holder) {
    // The file holds exactly sixteen 32-bit values, four bytes each.
    constexpr int kSize = 64;
    // Clearing first means that each early return below leaves zeros. GetEdgeSize reads a zero as
    // "not given", and GetMargin reads it as a margin of 0.
    std::fill(std::begin(holder.values), std::end(holder.values), 0);
    const resource_path_t path = resource_path_t::from_key(10, "mainFrame");
    if (!MainFrameFileExists(path)) return;
    // One byte more than needed, so a longer file shows its excess.
    owned_file_buffer_t data = load_file_owned(path, kSize + 1);
    if (!data) return;
    // The size must match exactly; a shorter or longer file is logged and ignored as a whole, so
    // no part of it is used.
    if (data.size() != size_t(kSize)) {
        log_printf("error: mainFrame size error. %d != %d", kSize, int(data.size()));
        return;
    }
    const auto* p = static_cast<const unsigned char*>(data.data());
    // Value i sits at byte 4 * i, least significant byte first, so value 3 comes from bytes 12 to
    // 15. The cast keeps negative values negative.
    for (int i = 0; i < 16; ++i) holder.values[i] = int32_t(le::read32(p + 4 * i));
}

const int32_t* GetMainFrame() {
    MainFrameHolder& h = MainFrameStore();
    if (!h.loaded) {
        // The flag is set before loading and whatever the outcome, so a missing or bad file is
        // tried once and not on each call.
        h.loaded = true;
        LoadMainFrame(h.data);
    }
    // The pointer leads into the static holder and stays valid, but ResetMainFrameForTests
    // overwrites the values behind it.
    return h.data.values;
}

// Clears the loaded flag along with the data, so the next GetMainFrame reads the file again.
void ResetMainFrameForTests() { MainFrameStore() = MainFrameHolder{}; }

// ---------------------------------------------------------------- frames

void CFrameAppearance::SetScale(float s) {
    // Setting the same scale on a clean frame leaves it clean, so callers may repeat the call
    // without forcing a rebuild. The other setters below follow the same rule.
    if (s == scale && !dirty) return;
    scale = s;
    dirty = 1;
}

void CFrameAppearance::SetOpacity(float o) {
    if (o == opacity_factor && !dirty) return;
    opacity_factor = o;
    dirty = 1;
}

void CFrameAppearance::SetSize(float w, float h) {
    if (w == width && h == height && !dirty) return;
    width = w;
    height = h;
    dirty = 1;
}

FloatRect CFrameAppearance::GetInnerRect(const SAppearanceParam& param) {
    // The inner rectangle is the plain size at the parameter's origin; GetOuterRect widens it by
    // the insets.
    return param.TransformRect(0, 0, width, height);
}

void CStandardFrameAppearance::GetEdgeSize(int32_t out[2]) const {
    const int32_t* mf = GetMainFrame();
    // For each axis the frame's own value wins, then a non-zero value from mainFrame. Otherwise
    // kUnset is passed on, and the callers take half the picture's size. The y entry must directly
    // follow MF_EDGE_X for the index to work.
    const int32_t overrides[2] = {edge_x, edge_y};
    for (int k = 0; k < 2; ++k)
        out[k] = overrides[k] != kUnset ? overrides[k] : (mf[MF_EDGE_X + k] != 0 ? mf[MF_EDGE_X + k] : kUnset);
}

void CStandardFrameAppearance::GetMargin(int32_t out[4]) const {
    const int32_t* mf = GetMainFrame();
    const int32_t overrides[4] = {margin_left, margin_top, margin_right, margin_bottom};
    // Unlike the edges, a zero from mainFrame is a real margin here. The order left, top, right,
    // bottom has to match the entries from MF_MARGIN_LEFT on.
    for (int k = 0; k < 4; ++k) out[k] = overrides[k] != kUnset ? overrides[k] : mf[MF_MARGIN_LEFT + k];
}

// Computes how far the frame reaches beyond the inner rectangle at the left, top, right and
// bottom. With a corner picture 32 wide, no edge given, a left and right margin of 4 and scale 1,
// ex is 16, so the left inset is 11 and the right one 12.
void CStandardFrameAppearance::GetInsets(float out[4]) const {
    int32_t edge[2], margin[4];
    GetEdgeSize(edge);
    GetMargin(margin);
    const D3DTexture* corner = parts[3].texture.get();
    const D3DTexture* side1 = parts[1].texture.get();
    const D3DTexture* side2 = parts[2].texture.get();
    float ex = float(edge[0]), ey = float(edge[1]);
    if (edge[0] == kUnset) {
        // The corner picture decides first. Without it the width comes from the side picture and
        // the height from the top and bottom picture; with neither, the edge is 0.
        const D3DTexture* t = corner ? corner : side1;
        ex = t ? float(t->image_width) / 2 : 0;
    }
    if (edge[1] == kUnset) {
        const D3DTexture* t = corner ? corner : side2;
        ey = t ? float(t->image_height) / 2 : 0;
    }
    const float s = scale;
    // The extra pixel comes off the left and top after scaling, so it stays one pixel at any frame
    // scale.
    out[0] = (ex - float(margin[0])) * s - 1;
    out[1] = (ey - float(margin[1])) * s - 1;
    out[2] = (ex - float(margin[2])) * s;
    out[3] = (ey - float(margin[3])) * s;
}

FloatRect CStandardFrameAppearance::GetOuterRect(const SAppearanceParam& param) {
    float in[4];
    GetInsets(in);
    // With a width of 200 and insets of 11 and 12, the rectangle runs from -11 to 212 before the
    // parameter's transform.
    return param.TransformRect(-in[0], -in[1], width + in[2], height + in[3]);
}

namespace {

// One quad of a part: corners (x0, y0) - (x1, y1) in pixels (0.5 subtracted
// here) and texture coordinates (u0, v0) - (u1, v1).
void PutQuad(QuadBatch& part, int q, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    // Quad q owns vertices 4q to 4q + 3, clockwise from the top left. The batch must already be
    // large enough, which the Reset calls in Rebuild see to.
    TexturedVertex* v = &part.vertices[size_t(q) * 4];
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int k = 0; k < 4; ++k) {
        v[k].x = xs[k] - 0.5f;
        v[k].y = ys[k] - 0.5f;
        v[k].z = 0;
        v[k].rhw = 1;
        v[k].u = us[k];
        v[k].v = vs[k];
        v[k].color = 0xFFFFFFFFu;
    }
}

}  // namespace

void CStandardFrameAppearance::Rebuild() {
    // Part 0 is the centre with one quad, part 1 the left and right sides, part 2 the top and
    // bottom, part 3 the four corners. Each is sized for its largest number of quads, and its own
    // texture is handed back to be kept.
    for (int p = 0; p < 4; ++p) parts[p].Reset(p == 0 ? 1 : (p == 3 ? 4 : 2), parts[p].texture);
    // Counts the quads really written, so that the end of the method can cut off the unused ones.
    int used[4] = {0, 0, 0, 0};
    const float W = RoundHalfAway(width), H = RoundHalfAway(height), s = scale;
    float in[4];
    GetInsets(in);
    int32_t edge[2];
    GetEdgeSize(edge);

    // The centre, tiled at the frame scale.
    if (const D3DTexture* t = parts[0].texture.get(); t && t->image_width && t->image_height) {
        const float l = RoundHalfAway(-in[0]), top = RoundHalfAway(-in[1]);
        const float r = RoundHalfAway(W + in[2]), b = RoundHalfAway(H + in[3]);
        const float w = r - l, h = b - top;
        // Large margins can make the insets negative and cross the edges over; the centre is then
        // left out instead of being drawn inside out.
        if (W + in[0] + in[2] > 0 && H + in[1] + in[3] > 0 && w > 0 && h > 0) {
            // Texture coordinates above 1 repeat the picture: 223 pixels over a picture 64 wide at
            // scale 1 give about 3.48 repeats.
            PutQuad(parts[0], 0, l, top, r, b, 0, 0, w / (float(t->image_width) * s), h / (float(t->image_height) * s));
            used[0] = 1;
        }
    }
    // Edge pixels and texture fractions of a part's image.
    auto edges = [&](const D3DTexture* t, float* px, float* py, float* fx, float* fy) {
        const float iw = float(t->image_width), ih = float(t->image_height);
        // The thickness on screen is scaled, but the texture fraction is not: a picture 32 wide
        // with an edge of 8 at scale 2 gives 16 pixels on screen and a fraction of 0.25.
        const float ex = edge[0] == kUnset ? iw / 2 : float(edge[0]);
        const float ey = edge[1] == kUnset ? ih / 2 : float(edge[1]);
        *px = s * ex;
        *py = s * ey;
        *fx = iw > 0 ? ex / iw : 0;
        *fy = ih > 0 ? ey / ih : 0;
    };
    float ex, ey, fx, fy;
    if (const D3DTexture* t = parts[1].texture.get(); t && H > 0 && t->image_height) {
        edges(t, &ex, &ey, &fx, &fy);
        // The picture repeats along the side: a height of 200 over a picture 64 high gives 3.125.
        const float v1 = H / float(t->image_height);
        // One picture serves both sides: the left quad takes its first fx of the width, the right
        // quad its last. Part 2 splits its picture the same way by height.
        PutQuad(parts[1], 0, -ex, 1, 0, H, 0, 0, fx, v1);
        PutQuad(parts[1], 1, W, 1, W + ex, H, 1 - fx, 0, 1, v1);
        used[1] = 2;
    }
    if (const D3DTexture* t = parts[2].texture.get(); t && W > 0 && t->image_width) {
        edges(t, &ex, &ey, &fx, &fy);
        const float u1 = W / float(t->image_width);
        PutQuad(parts[2], 0, 1, -ey, W, 0, 0, 0, u1, fy);
        PutQuad(parts[2], 1, 1, H, W, H + ey, 0, 1 - fy, u1, 1);
        used[2] = 2;
    }
    if (const D3DTexture* t = parts[3].texture.get()) {
        edges(t, &ex, &ey, &fx, &fy);
        // The order is top left, top right, bottom left, bottom right, each taking the matching
        // corner of the same picture.
        PutQuad(parts[3], 0, -ex, -ey, 0, 0, 0, 0, fx, fy);
        PutQuad(parts[3], 1, W, -ey, W + ex, 0, 1 - fx, 0, 1, fy);
        PutQuad(parts[3], 2, -ex, H, 0, H + ey, 0, 1 - fy, fx, 1);
        PutQuad(parts[3], 3, W, H, W + ex, H + ey, 1 - fx, 1 - fy, 1, 1);
        used[3] = 4;
    }
    for (int p = 0; p < 4; ++p) {
        // A part without a picture or without room ends up with no vertices, which is what Draw
        // tests before submitting it.
        parts[p].vertices.resize(size_t(used[p]) * 4);
        parts[p].indices = QuadIndices(used[p]);
    }
}

void CStandardFrameAppearance::Draw(const SAppearanceParam& given) {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d) return;
    // The centre and sides use texture coordinates beyond 1, which repeat only while the sampler
    // wraps; clamping would smear their last pixels.
    SamplerStateGuard wrap_u(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    SamplerStateGuard wrap_v(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetFVF(kTexturedFvf);
    SAppearanceParam scaled;
    const SAppearanceParam* param = &given;
    if (opacity_factor != 1) {
        // The caller's parameter is const, so the product goes into a copy: 0.5 given and 0.5 of
        // the frame's own make 0.25.
        scaled = given;
        scaled.opacity = given.opacity * opacity_factor;
        param = &scaled;
    }
    // At an overall scale of 1, texels match pixels and point sampling keeps them sharp; other
    // scales need smoothing.
    FilterHolder filter(scale * param->scale == 1 ? D3DTEXF_POINT : D3DTEXF_LINEAR);
    if (param->opacity <= 0) return;
    const uint32_t colour = param->ApplyOpacity(0xFFFFFFFFu);
    for (QuadBatch& part : parts) {
        if (!part.texture || part.vertices.empty()) continue;
        // The transform works on a copy, because the stored vertices must stay untransformed for
        // the next draw.
        std::vector<TexturedVertex> out = part.vertices;
        for (TexturedVertex& v : out) {
            param->Transform(v.x, v.y, &v.x, &v.y);
            v.color = colour;
        }
        BindTexture(d, part.texture);
        // Four vertices make one quad of two triangles, hence half as many triangles as vertices:
        // 16 for the corners give 8.
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(out.size()), UINT(out.size() / 2),
                                  part.indices.data(), D3DFMT_INDEX16, out.data(), sizeof(TexturedVertex));
    }
}

// ---------------------------------------------------------------- scroll bars

bool CScrollBarAppearance::HitThumb(float px, float py, const SAppearanceParam& p) {
    return InsideFloatRect(GetThumbRect(p), px, py);
}
bool CScrollBarAppearance::HitBar(float px, float py, const SAppearanceParam& p) {
    return InsideFloatRect(GetBarRect(p), px, py);
}
bool CScrollBarAppearance::HitTrackBefore(float px, float py, const SAppearanceParam& p) {
    return InsideFloatRect(GetTrackBeforeRect(p), px, py);
}
bool CScrollBarAppearance::HitTrackAfter(float px, float py, const SAppearanceParam& p) {
    return InsideFloatRect(GetTrackAfterRect(p), px, py);
}

// The setters only mark the quads as stale. The hit rectangles are measured from the fields
// directly, so they follow a new value even before the next rebuild.
void CScrollBarAppearance::SetLength(float v) {
    if (v != length) length = v, dirty = 1;
}
void CScrollBarAppearance::SetRange(int32_t lo, int32_t hi) {
    if (lo != range_min || hi != range_max) range_min = lo, range_max = hi, dirty = 1;
}
void CScrollBarAppearance::SetPageRatio(float v) {
    if (v != page_ratio) page_ratio = v, dirty = 1;
}
void CScrollBarAppearance::SetPosition(int32_t v) {
    if (v != position) position = v, dirty = 1;
}

CStandardScrollBarAppearance::CStandardScrollBarAppearance(int a, int e) : extra(e), texture(GetSkinTexture(4)) {
    axis = a;
}

const std::vector<uint16_t>& CStandardScrollBarAppearance::Indices() {
    // Shared by all bars and made once for the largest case, two caps and a body. With fewer
    // quads, Draw uses just the front of the list.
    static const std::vector<uint16_t> indices = QuadIndices(3);
    return indices;
}

namespace {

// The thumb's geometry along a vertical bar: image size, thickness, the
// cross-axis start, the offset and body length along the bar, the cap length.
struct ThumbGeometry {
    float w = 16, h = 16, t = 8, cross = 0, offset = 0, body = 0, cap = 4;
};

// For a picture 16 by 32, length 200, page ratio 0.25, range 0 to 10 and position 5: thickness 8,
// cap 8, body 50, and offset 5 * (200 - 50) / 10 = 75. Without a usable picture the 16 by 16
// defaults stand.
ThumbGeometry Measure(const CStandardScrollBarAppearance& b) {
    ThumbGeometry g;
    if (const D3DTexture* t = b.texture.get(); t && t->image_width && t->image_height) {
        g.w = float(t->image_width);
        g.h = float(t->image_height);
    }
    g.t = g.w / 2;
    g.cap = g.h / 4;
    const float span = float(b.range_max - b.range_min);
    // An empty range would divide by zero, so the thumb then rests at the start.
    g.offset = span != 0 ? float(b.position - b.range_min) * (b.length - b.length * b.page_ratio) / span : 0.0f;
    g.cross = b.offset_x - std::trunc(g.t / 2);
    const float len = b.length * b.page_ratio;
    // A page ratio of zero leaves no body, and the thumb is just its two caps.
    g.body = len > 0 ? std::trunc(len + 0.5f) : 0.0f;
    return g;
}

// A rectangle of the vertical geometry, turned for a horizontal bar and
// placed by the parameter.
FloatRect Place(const CStandardScrollBarAppearance& b, const SAppearanceParam& p, float l, float t, float r,
                float bottom) {
    if (b.axis == 1) {
        // (x, y) -> (y, -x): the vertical geometry turned by -90 degrees.
        const FloatRect turned{t, -r, bottom, -l};
        return p.TransformRect(turned.left, turned.top, turned.right, turned.bottom);
    }
    return p.TransformRect(l, t, r, bottom);
}

}  // namespace

void CStandardScrollBarAppearance::Rebuild() {
    // Cleared before the texture test, so that a bar without a texture draws nothing instead of
    // its old quads.
    quad_count = 0;
    if (!texture || !texture->texture) return;
    const ThumbGeometry g = Measure(*this);
    const float x0 = g.cross, x1 = g.cross + g.t;
    auto quad = [&](float y0, float y1, float u0, float v0, float u1, float v1) {
        const int q = quad_count++;
        const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        for (int k = 0; k < 4; ++k) {
            positions[q * 4 + k][0] = xs[k] - 0.5f;
            positions[q * 4 + k][1] = ys[k] - 0.5f;
            positions[q * 4 + k][2] = 0;
            vertices[q * 4 + k].u = us[k];
            vertices[q * 4 + k].v = vs[k];
        }
    };
    // The body samples the right half of the picture's upper half, one pixel row in from both
    // ends: for a height of 32, v runs from 1/32 to 15/32.
    if (g.body > 0) quad(g.offset, g.offset + g.body, 0.5f, 1 / g.h, 1.0f, 0.5f - 1 / g.h);
    // The caps lie outside the body, so at either end of the range the thumb reaches one cap
    // beyond the bar's length.
    quad(g.offset - g.cap, g.offset, 0, 0, 0.5f, 0.25f);
    quad(g.offset + g.body, g.offset + g.body + g.cap, 0, 0.25f, 0.5f, 0.5f);
    if (transform_dirty) {
        transform_dirty = 0;
        // This matrix must describe the same turn as Place, or the drawn thumb and its hit
        // rectangle drift apart.
        if (axis == 1) {
            axis_matrix[0] = 0, axis_matrix[1] = -1, axis_matrix[2] = 1, axis_matrix[3] = 0;
        } else {
            axis_matrix[0] = 1, axis_matrix[1] = 0, axis_matrix[2] = 0, axis_matrix[3] = 1;
        }
    }
    // Row vectors: (x, y) * [[m0, m1], [m2, m3]].
    for (int k = 0; k < quad_count * 4; ++k) {
        // Both coordinates are read first, because the new x is written before the new y is
        // computed from the old x.
        const float px = positions[k][0], py = positions[k][1];
        positions[k][0] = px * axis_matrix[0] + py * axis_matrix[2];
        positions[k][1] = px * axis_matrix[1] + py * axis_matrix[3];
    }
}

void CStandardScrollBarAppearance::Draw(const SAppearanceParam& param) {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    // Draw uses the quads of the last Rebuild and makes none itself.
    if (!d || quad_count == 0 || param.opacity <= 0 || !texture) return;
    BindTexture(d, texture);
    d->SetFVF(kTexturedFvf);
    TransformPositions(param, positions, quad_count * 4, vertices);
    const uint32_t colour = param.ApplyOpacity(0xFFFFFFFFu);
    for (int k = 0; k < quad_count * 4; ++k) vertices[k].color = colour;
    d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(quad_count * 4), UINT(quad_count * 2), Indices().data(),
                              D3DFMT_INDEX16, vertices, sizeof(TexturedVertex));
}

FloatRect CStandardScrollBarAppearance::GetThumbRect(const SAppearanceParam& p) {
    const ThumbGeometry g = Measure(*this);
    return Place(*this, p, g.cross, g.offset - g.cap, g.cross + g.t, g.offset + g.body + g.cap);
}

FloatRect CStandardScrollBarAppearance::GetBarRect(const SAppearanceParam& p) {
    const ThumbGeometry g = Measure(*this);
    // Each entry of scales widens one side by a share of half the picture's size, in the order
    // left, top, right, bottom. A left value of 1 with a picture 16 wide adds 8 pixels.
    return Place(*this, p, g.cross - scales[0] * g.w / 2, -scales[1] * g.h / 2, g.cross + g.t + scales[2] * g.w / 2,
                 length + scales[3] * g.h / 2);
}

FloatRect CStandardScrollBarAppearance::GetTrackBeforeRect(const SAppearanceParam& p) {
    const ThumbGeometry g = Measure(*this);
    // The area ends exactly where the thumb rectangle starts, and the next method's area starts
    // where the thumb ends. As right and bottom edges are exclusive, a point on the boundary
    // belongs to only one of them.
    return Place(*this, p, g.cross - scales[0] * g.w / 2, -scales[1] * g.h / 2, g.cross + g.t + scales[2] * g.w / 2,
                 g.offset - g.cap);
}

FloatRect CStandardScrollBarAppearance::GetTrackAfterRect(const SAppearanceParam& p) {
    const ThumbGeometry g = Measure(*this);
    return Place(*this, p, g.cross - scales[0] * g.w / 2, g.offset + g.body + g.cap,
                 g.cross + g.t + scales[2] * g.w / 2, length + scales[3] * g.h / 2);
}

}  // namespace menu2
