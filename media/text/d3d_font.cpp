/*
 * Creates fonts, draws and measures tagged text with them, and manages the icon images that text
 * can show. A D3DFont is a light, reference-counted object with its own colours and flags; the
 * costly glyph data sits in an SSharedObject that fonts with matching descriptions share through a
 * registry of weak pointers. Creation normalises the description, looks for a live match and
 * builds a new object only if there is none. Drawing and measuring both run text_walk_t, which
 * reads line breaks, colour tags, icon tags and escapes and passes each character to the atlas or
 * the glyph cache. The font list, the registry and the common icon image are guarded by one
 * recursive lock.
 */
#include "media/text/d3d_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/text/font_presets.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/win32/windows.h"

namespace {

struct named_icon_t {
    D3DFont_UserIcon icon;
    std::string name;
};

// Holds the live fonts without owning them: the constructor adds a font and the destructor removes
// it. The list is a local static, so it is ready even for a font made during static
// initialisation.
std::vector<D3DFont*>& font_list() {
    static std::vector<D3DFont*> list;
    return list;
}
// Weak pointers let the glyph data die with its last font. Expired entries stay until Create next
// clears them out.
std::vector<std::weak_ptr<D3DFont::SSharedObject>>& shared_font_registry() {
    static std::vector<std::weak_ptr<D3DFont::SSharedObject>> registry;
    return registry;
}
// The common icon image, used by fonts that have none of their own.
named_icon_t& user_icon_image() {
    static named_icon_t image;
    return image;
}
// Pairs of font height and the reference font's ascent at that height, so the reference is
// measured once per height.
std::vector<std::pair<int, int>>& reference_ascent_cache() {
    static std::vector<std::pair<int, int>> cache;
    return cache;
}

// Setting bit 0x20 folds capitals to small letters. Letters beyond f count as well, so ReadTag
// does not stop at them.
bool IsHexDigitOrLetter(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Reads a tag value after its opening bracket: digits and letters (a = 10 ...),
// up to the closing character or the first other character, which belongs to
// the tag (a whole character when it is double-byte).
uint32_t ReadTag(const char*& p, const char* end) {
    uint32_t value = 0;
    while (p < end && IsHexDigitOrLetter((unsigned char)*p)) {
        unsigned char c = (unsigned char)*p++;
        if (c <= '9') value = value * 16 + (c - '0');
        else value = value * 16 + (uint32_t(c | 0x20) - 87);
    }
    if (p < end) {
        if (win::text::IsLeadByte((unsigned char)*p) && p + 1 < end && p[1] != 0) p += 2;
        else ++p;
    }
    return value;
}

// One character: single-byte or lead + 256 x trail.
uint32_t ReadCharacter(const char*& p, const char* end, bool* single) {
    unsigned char b = (unsigned char)*p;
    // A lead byte at the end of the text, or before a zero byte, counts as a single character, so
    // reading never passes the end. Since the trail is not zero, a double-byte code is always
    // above 255, which DrawGlyph uses to tell the two apart. Bytes 0x82 0xA0 give 0xA082.
    if (win::text::IsLeadByte(b) && p + 1 < end && p[1] != 0) {
        uint32_t code = b + 256u * (unsigned char)p[1];
        p += 2;
        *single = false;
        return code;
    }
    ++p;
    *single = true;
    return b;
}

const float kNoOffset[2] = {0.0f, 0.0f};

}  // namespace

// Recursive because D3DFont_ReleaseAll holds it while the destructors it triggers take it again.
std::recursive_mutex& font_lock() {
    static std::recursive_mutex lock;
    return lock;
}

// Made during static initialisation, so the lock exists before any thread does.
namespace {
[[maybe_unused]] std::recursive_mutex& g_font_lock_at_start = font_lock();
}  // namespace

// The shift is compared exactly. Both descriptions should be normalised, or equal fonts written
// differently will not match.
bool SameFontDesc(const D3DFontDesc& a, const D3DFontDesc& b) {
    return a.flags == b.flags && a.shift == b.shift && win::SameLogFont(a.logfont, b.logfont);
}

// Normal icons get white with the text's alpha. Grey ones get the mean of the smallest and largest
// channel: 0x80FF4000 gives (0 + 255) / 2 = 127, so 0x807F7F7F.
uint32_t D3DFont_IconColor(uint32_t color, bool grey) {
    if (!grey) return (color & 0xFF000000u) | 0xFFFFFFu;
    uint32_t r = (color >> 16) & 255, g = (color >> 8) & 255, b = color & 255;
    uint32_t v = (std::min({r, g, b}) + std::max({r, g, b})) / 2;
    return (color & 0xFF000000u) | (v << 16) | (v << 8) | v;
}

// ---------------------------------------------------------------- icons

HRESULT D3DFont_UserIcon::Draw(int index, const float_rect_t& destination, uint32_t colour) const {
    if (!usable()) return S_OK;
    // Icons are numbered row by row. With 8 columns of 16-pixel icons, index 10 is column 2, row
    // 1, and its source starts at (32, 16).
    unsigned n = unsigned(index);
    float col = float(n % unsigned(div_x)), row = float(n / unsigned(div_x));
    float_rect_t source{col * size, row * size, col * size + size, row * size + size};
    float width = destination.right - destination.left;
    // Only the width is compared, which is enough for the square destinations the text walk
    // passes. Mip maps are considered just for scaled icons.
    bool unscaled = width == float(size);
    return texture->draw(source, destination, colour, unscaled, !unscaled && font_device().mip_map_setting());
}

// The image is loaded before the lock is taken, so other threads do not wait for it. A failed
// load, or a null or empty path, still replaces the old image and leaves none.
bool D3DFont_SetIconImage(const char* path, int div_x, int div_y, int size) {
    std::shared_ptr<icon_texture_t> texture;
    if (path && *path) font_device().load_icon_image(path, &texture);
    std::lock_guard<std::recursive_mutex> hold(font_lock());
    named_icon_t& image = user_icon_image();
    image.icon.texture = std::move(texture);
    image.icon.div_x = div_x;
    image.icon.div_y = div_y;
    image.icon.size = size;
    image.name = image.icon.texture && path ? path : "";
    return image.icon.texture != nullptr;
}

// The returned name points into the stored string and holds until the image is next set or
// cleared. The sizes are filled in even when there is no image.
const char* D3DFont_GetIconImage(int* div_x, int* div_y, int* size) {
    std::lock_guard<std::recursive_mutex> hold(font_lock());
    named_icon_t& image = user_icon_image();
    if (div_x) *div_x = image.icon.div_x;
    if (div_y) *div_y = image.icon.div_y;
    if (size) *size = image.icon.size;
    return image.icon.texture ? image.name.c_str() : nullptr;
}

void D3DFont_ClearIconImage() {
    std::lock_guard<std::recursive_mutex> hold(font_lock());
    named_icon_t& image = user_icon_image();
    image.icon = D3DFont_UserIcon{};
    image.name.clear();
}

// Unlike D3DFont_SetIconImage, a failed load keeps the icon already set. The grid comes from the
// image size, rounded down: 100 pixels with 32-pixel icons give 3 columns. An image too small for
// one icon is logged but still set, and the result is true.
bool D3DFont::SetUserIcon(const char* image_name, int icon_size) {
    if (!image_name || icon_size <= 0) return false;
    std::shared_ptr<icon_texture_t> texture;
    if (FAILED(font_device().load_icon_image(image_name, &texture)) || !texture) return false;
    auto icon = std::make_shared<D3DFont_UserIcon>();
    icon->texture = std::move(texture);
    icon->size = icon_size;
    // An image smaller than one icon gives 0 here, and then no icons.
    icon->div_x = icon->texture->width() / icon_size;
    icon->div_y = icon->texture->height() / icon_size;
    if (icon->div_x <= 0 || icon->div_y <= 0)
        log_printf("D3DFont::SetUserIcon: \"%s\" (%dx%d) is smaller than one %d-pixel icon", image_name,
                   icon->texture->width(), icon->texture->height(), icon_size);
    std::lock_guard<std::recursive_mutex> hold(font_lock());
    user_icon = std::move(icon);
    return true;
}

void D3DFont::ClearUserIcon() {
    std::lock_guard<std::recursive_mutex> hold(font_lock());
    user_icon.reset();
}

// A font's own image wins even if it is too small to hold an icon; the common one is not tried
// then. The pointer is borrowed and holds until that image is changed.
const D3DFont_UserIcon* D3DFont::IconSource() const {
    return user_icon ? user_icon.get() : &user_icon_image().icon;
}

// ---------------------------------------------------------------- life

D3DFont::D3DFont() {
    std::lock_guard<std::recursive_mutex> hold(font_lock());
    font_list().push_back(this);
}

D3DFont::~D3DFont() {
    {
        // The block ends before shared is dropped. If this was the last owner, ~SSharedObject runs
        // next and takes the lock itself.
        std::lock_guard<std::recursive_mutex> hold(font_lock());
        user_icon.reset();
        auto& list = font_list();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    shared.reset();
}

D3DFont::SSharedObject::~SSharedObject() {
    std::lock_guard<std::recursive_mutex> hold(font_lock());
    ascii_atlas.reset();
    glyph_cache.reset();
    // The slots describe places in the glyph cache, so they are of no use once it is gone.
    slots.clear();
    slot_of_code.clear();
}

int32_t D3DFont::AddRef() { return ++reference_count; }

int32_t D3DFont::Release() {
    // The count is copied first, because the member no longer exists after the delete.
    int32_t left = --reference_count;
    if (left == 0) delete this;
    return left;
}

// The clone shares the glyph data, so nothing is rendered again, but its colours and flags can
// change independently afterwards. When memory runs out, *out is left untouched.
HRESULT D3DFont::Clone(D3DFont** out) {
    if (!out) return E_INVALIDARG;
    D3DFont* font = new (std::nothrow) D3DFont;
    if (!font) return E_OUTOFMEMORY;
    font->shared = shared;
    font->user_icon = user_icon;
    font->draw_flags = draw_flags;
    font->color = color;
    font->pending_color = pending_color;
    font->current_color = current_color;
    *out = font;
    return S_OK;
}

void D3DFont_ReleaseAll() {
    std::lock_guard<std::recursive_mutex> hold(font_lock());
    while (!font_list().empty()) {
        D3DFont* font = font_list().front();
        // Forces the count to 1 so that one Release deletes the font however many references
        // remain; pointers held elsewhere are dead afterwards. The loop ends because each
        // destructor takes its font off the list.
        font->reference_count = 1;
        font->Release();
    }
    D3DFont_ClearIconImage();
}

size_t D3DFont_LiveFontCount() {
    std::lock_guard<std::recursive_mutex> hold(font_lock());
    return font_list().size();
}

// Counts expired entries too, until a later Create removes them.
size_t D3DFont_SharedRegistrySize() {
    std::lock_guard<std::recursive_mutex> hold(font_lock());
    return shared_font_registry().size();
}

// ---------------------------------------------------------------- creation

D3DFontDesc D3DFont_NormalizeDesc(const D3DFontDesc& description, uint32_t* draw_flags) {
    // Brings equal fonts to one form so that SameFontDesc can match them, and hands the drawing
    // flags back apart from the style. Height -24 with width 0 becomes height 24, width 12.
    // Quality is reduced to two values: not antialiased, or antialiased.
    D3DFontDesc n = description;
    if (draw_flags) *draw_flags = description.flags & ~D3DFONT_STYLE_MASK;
    n.flags = description.flags & D3DFONT_STYLE_MASK;
    win::LOGFONTA& lf = n.logfont;
    lf.lfHeight = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    if (lf.lfWidth == 0) lf.lfWidth = std::max(lf.lfHeight / 2, 1);
    if (lf.lfQuality != NONANTIALIASED_QUALITY) lf.lfQuality = ANTIALIASED_QUALITY;
    // The automatic flag is always removed, so it never takes part in matching. The font's metrics
    // are asked for only if the style is not proportional already.
    if (n.flags & D3DFONT_AUTO_PITCH) {
        n.flags &= ~D3DFONT_AUTO_PITCH;
        if (!(n.flags & D3DFONT_PROPORTIONAL)) {
            auto otm = D3DFont_GetOutlineMetrics(lf);
            // Despite its name, TMPF_FIXED_PITCH is set for fonts of variable pitch, so this
            // branch switches those to proportional layout without the ASCII atlas.
            if (otm && (otm->otmTextMetrics.tmPitchAndFamily & TMPF_FIXED_PITCH))
                n.flags |= D3DFONT_NO_ASCII_ATLAS | D3DFONT_PROPORTIONAL;
        }
    }
    return n;
}

void D3DFont_Prepare(const D3DFontDesc& description) {
    // The pitch question of an automatic pitch would open the font here.
    D3DFontDesc d = description;
    d.flags &= ~D3DFONT_AUTO_PITCH;
    // The automatic pitch changes flags and not the LOGFONT, so the font prepared here is the same
    // one that creation will ask for.
    const D3DFontDesc n = D3DFont_NormalizeDesc(d, nullptr);
    GDIPLUS::PrepareFont(&n.logfont);
}

// Larger text gets a larger cache, up to twice the base. Proportional: height 24 gives 1.46, so
// 512, and height 40 gives 2.1, so 1024. Otherwise height 24 gives 1.8, so 256, and height 32
// gives 2.2, so 512.
unsigned D3DFont_AutoCacheSize(const D3DFontDesc& n) {
    double h = n.logfont.lfHeight;
    if (n.flags & (D3DFONT_NO_ASCII_ATLAS | D3DFONT_PROPORTIONAL)) {
        int k = std::clamp(int(h / 25 + 0.5), 1, 2);
        return unsigned(k * 512);
    }
    int k = std::clamp(int(h / 20 + 0.6), 1, 2);
    return unsigned(k * 256);
}

// Tells how many pixels to lower a font so that its baseline meets that of the default preset's
// face at the same height. With a reference ascent of 20 and an own ascent of 17 the result is 3,
// which Draw adds to y. The preset's own face gives 0 without opening a font, and so does a
// failure to get metrics.
int D3DFont_GetBaselineOffset(const LOGFONTA* logfont) {
    if (!logfont) return 0;
    int h = std::abs(logfont->lfHeight);
    if (h == 0) return 0;
    const LOGFONTA& reference = default_font_preset().logfont;
    // One byte more than the field and zeroed, so a face name that fills the whole field is still
    // terminated.
    char face[LF_FACESIZE + 1] = {}, ref_face[LF_FACESIZE + 1] = {};
    std::memcpy(face, logfont->lfFaceName, LF_FACESIZE);
    std::memcpy(ref_face, reference.lfFaceName, LF_FACESIZE);
    if (lstrcmpiA(face, ref_face) == 0) return 0;

    LOGFONTA mine = *logfont;
    if (mine.lfWidth == 0) mine.lfWidth = std::max(h / 2, 1);
    auto otm = D3DFont_GetOutlineMetrics(mine);
    if (!otm) return 0;
    int ascent = otm->otmTextMetrics.tmAscent;

    int ref_ascent = 0;
    bool have = false;
    // Height alone is enough as the key, because the reference width below is derived from it.
    for (const auto& [height, a] : reference_ascent_cache())
        if (height == h) {
            ref_ascent = a;
            have = true;
        }
    if (!have) {
        LOGFONTA ref = reference;
        ref.lfHeight = h;
        ref.lfWidth = std::max(h / 2, 1);
        auto ref_otm = D3DFont_GetOutlineMetrics(ref);
        // A failure is not cached, so the next call measures again.
        if (!ref_otm) return 0;
        ref_ascent = ref_otm->otmTextMetrics.tmAscent;
        reference_ascent_cache().emplace_back(h, ref_ascent);
    }
    return ref_ascent - ascent;
}

namespace {
// The cached ascents were measured with the default preset's face, so a reset of the program's
// state must drop them.
void reset_reference_ascents() { reference_ascent_cache().clear(); }
const foundation::StateReset kReferenceAscentReset("media.d3d_font", foundation::kMediaLayer, reset_reference_ascents);
}  // namespace

// Fills in a candidate first, since the comparison needs its derived values, then uses a live
// match or builds the candidate. The drawing flags stay with this font and play no part in
// sharing.
HRESULT D3DFont::Create(const D3DFontDesc& description, unsigned cache_size, uint32_t flags) {
    auto object = std::make_shared<SSharedObject>();
    shared = object;
    object->description = description;
    object->cache_size = int32_t(std::min<unsigned>(cache_size, 0x7FFFFFFFu));
    const LOGFONTA& lf = description.logfont;
    if (lf.lfQuality == NONANTIALIASED_QUALITY) {
        object->hint = Gdiplus::TextRenderingHintSingleBitPerPixelGridFit;
        object->coverage_gain = 0;
    } else {
        object->hint = Gdiplus::TextRenderingHintAntiAlias;
        // Small text gets extra coverage, fading out with size: height 20 gives 10 x 2.75 + 100 =
        // 127, and from height 30 on the value is 100, which turns into 0. Heavy weights of 600
        // and more get none.
        int b = int((25 - std::max(int(lf.lfHeight) - 5, 0)) * 2.75 + 100);
        object->coverage_gain = lf.lfWeight >= 600 ? 0 : (b > 100 ? b : 0);
    }
    object->baseline_offset = D3DFont_GetBaselineOffset(&lf);
    draw_flags = flags;

    {
        std::lock_guard<std::recursive_mutex> hold(font_lock());
        auto& registry = shared_font_registry();
        for (const auto& weak : registry) {
            auto live = weak.lock();
            // A larger cache may serve a smaller request, but not the reverse. On a match the
            // candidate is dropped before anything was built for it.
            if (live && SameFontDesc(live->description, description) &&
                live->baseline_offset == object->baseline_offset && live->hint == object->hint &&
                live->coverage_gain == object->coverage_gain && live->cache_size >= object->cache_size) {
                shared = live;
                return S_OK;
            }
        }
        registry.erase(std::remove_if(registry.begin(), registry.end(), [](const auto& w) { return w.expired(); }),
                       registry.end());
    }

    // Building runs with the lock released. The object enters the registry only after success, so
    // a failed one is never shared with another font.
    HRESULT hr = object->Build();
    if (FAILED(hr)) {
        log_printf("%s: %s", "D3DFont::Create", ResultName(hr));
        return hr;
    }
    std::lock_guard<std::recursive_mutex> hold(font_lock());
    shared_font_registry().push_back(object);
    return hr;
}

// If Create fails, *out still holds the font and the caller must release it; the OrNull variants
// do this through KeepWorking.
HRESULT D3D_CreateFont(D3DFont** out, const D3DFontDesc* description, unsigned cache_size) {
    if (!out || !description) return E_INVALIDARG;
    uint32_t draw_flags = 0;
    D3DFontDesc n = D3DFont_NormalizeDesc(*description, &draw_flags);
    if (cache_size == 0) cache_size = D3DFont_AutoCacheSize(n);
    D3DFont* font = new (std::nothrow) D3DFont;
    *out = font;
    if (!font) return E_OUTOFMEMORY;
    return font->Create(n, cache_size, draw_flags);
}

HRESULT D3D_CreateFontIndirect(D3DFont** out, const LOGFONTA* logfont, unsigned cache_size, unsigned flags) {
    if (!logfont) return E_INVALIDARG;
    D3DFontDesc d;
    d.logfont = *logfont;
    d.shift = 0.0f;
    // Style and drawing bits may be mixed here, because D3D_CreateFont separates them.
    d.flags = flags;
    return D3D_CreateFont(out, &d, cache_size);
}

namespace {

// Turns a failed creation into null and releases the half-made font, so that callers have one
// thing to test.
D3DFont* KeepWorking(HRESULT hr, D3DFont* font) {
    if (SUCCEEDED(hr) && font) return font;
    if (font) font->Release();
    return nullptr;
}

}  // namespace

int D3DFont_NominalHeight(const D3DFont* font, int fallback) {
    if (!font || !font->shared) return fallback;
    // 64 bits, because negating the smallest 32-bit height would overflow; the result is then
    // capped at INT32_MAX.
    const int64_t h = font->shared->description.logfont.lfHeight;
    return int(std::min<int64_t>(h < 0 ? -h : h, INT32_MAX));
}

D3DFont* D3D_CreateFontOrNull(const D3DFontDesc& description, unsigned cache_size) {
    D3DFont* font = nullptr;
    HRESULT hr = D3D_CreateFont(&font, &description, cache_size);
    return KeepWorking(hr, font);
}

D3DFont* D3D_CreateFontIndirectOrNull(const LOGFONTA& logfont, unsigned cache_size, unsigned flags) {
    D3DFont* font = nullptr;
    HRESULT hr = D3D_CreateFontIndirect(&font, &logfont, cache_size, flags);
    return KeepWorking(hr, font);
}

// ---------------------------------------------------------------- drawing

HRESULT D3DFont::SSharedObject::DrawQuad(glyph_texture_t* texture, const RECT& source, float x, float y,
                                         const float* offsets, int offset_count, uint32_t colour, const RECT& clip,
                                         const RECT* ink) {
    // Draws one glyph rectangle at its own size, cut to the clip, once per offset. A missing
    // texture counts as success, so the rest of the text goes on.
    if (!texture) return S_OK;
    float_rect_t src{float(source.left), float(source.top), float(source.right), float(source.bottom)};
    float_rect_t dst{x, y, x + (src.right - src.left), y + (src.bottom - src.top)};
    if (dst.right <= clip.left || dst.left >= clip.right || dst.bottom <= clip.top || dst.top >= clip.bottom)
        return S_OK;
    // Source and destination have the same scale, so both edges move by the same amount: a glyph
    // at x = -3 with the clip at 0 loses its first 3 texels. The other three edges work alike.
    if (dst.left < clip.left) {
        src.left += clip.left - dst.left;
        dst.left = float(clip.left);
    }
    if (dst.top < clip.top) {
        src.top += clip.top - dst.top;
        dst.top = float(clip.top);
    }
    if (dst.right > clip.right) {
        src.right -= dst.right - clip.right;
        dst.right = float(clip.right);
    }
    if (dst.bottom > clip.bottom) {
        src.bottom -= dst.bottom - clip.bottom;
        dst.bottom = float(clip.bottom);
    }
    // Puts the quad on whole pixels, as a fractional position would blur the glyph: 10.7 to 18.7
    // becomes 10 to 18.
    dst.left = std::trunc(dst.left);
    dst.top = std::trunc(dst.top);
    dst.right = std::trunc(dst.right);
    dst.bottom = std::trunc(dst.bottom);
    if (offset_count <= 0 || !offsets) {
        offsets = kNoOffset;
        offset_count = 1;
    }
    // Offsets are x, y pairs and are added after clipping, so the copies all have the same shape
    // and just lie in different places. The first failure ends the loop.
    for (int i = 0; i < offset_count; ++i) {
        float dx = offsets[2 * i], dy = offsets[2 * i + 1];
        float_rect_t at{dst.left + dx, dst.top + dy, dst.right + dx, dst.bottom + dy};
        HRESULT hr = ink ? texture->draw_inked(src, at, *ink, colour) : texture->draw(src, at, colour);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT D3DFont::SSharedObject::DrawGlyph(float x, float y, const float* offsets, int offset_count, uint32_t code,
                                          uint32_t colour, const RECT& clip, float* advance) {
    int index = FindGlyph(code);
    // The advance still has to be sensible so that the layout holds: a full cell for double-byte
    // codes and half a cell for the others, so 24 or 12 for a cell of 24. Without a cache it is 0.
    if (index < 0) {
        // Nothing to draw from (no cache, or the glyph could not be rendered).
        if (advance) *advance = glyph_cache ? (code > 255 ? float(cell_width) : float(cell_width) / 2) : 0.0f;
        return S_OK;
    }
    const glyph_slot& slot = slots[size_t(index)];
    if (advance) *advance = slot.advance;
    // Null offsets with a negative count are the measuring signal sent by text_walk_t::Character.
    // The advance must be set before this return.
    if (!offsets && offset_count < 0) return S_OK;  // measuring
    return DrawQuad(glyph_cache.get(), slot.rect, x, y, offsets, offset_count, colour, clip, &slot.ink);
}

HRESULT D3DFont::SSharedObject::DrawAsciiGlyph(float x, float y, const float* offsets, int offset_count,
                                               uint32_t code, uint32_t colour, const RECT& clip, float* advance) {
    // ascii_metrics starts at the space, so code - 32 is a valid index just for 32 to 126.
    if (code < 32 || code > 126) {
        if (advance) *advance = 0;
        return S_OK;
    }
    const RECT& box = ascii_metrics[code - 32];
    // The box is 2 pixels wider than the advance: a box from 10 to 22 moves the pen by 10.
    // Neighbouring boxes therefore overlap by 2.
    if (advance) *advance = float(box.right - box.left - 2);
    if (!offsets && offset_count < 0) return S_OK;
    return DrawQuad(ascii_atlas.get(), box, x, y, offsets, offset_count, colour, clip);
}

namespace {

// Walks a text for drawing (draw = true) or measuring. One routine, so the
// two always agree on the layout.
struct text_walk_t {
    // Draw and Measure fill the members from here to draw by position, so their order must not
    // change without changing both.
    D3DFont::SSharedObject* so;
    const float* offsets;
    int offset_count;
    uint32_t flags;
    uint32_t default_color;
    const D3DFont_UserIcon* icons;
    bool draw;
    RECT clip{};

    uint32_t current = 0;
    uint32_t icon_color = 0;
    double max_width = 0;
    // Measure multiplies this by the line height, so lines without characters add nothing to the
    // measured height.
    int lines_with_characters = 0;

    // Draws (or measures) one character; returns its advance and whether that
    // came from its metric rectangle.
    HRESULT Character(uint32_t code, bool single, float px, float py, float* advance, bool* from_box) {
        const float* offs = draw ? offsets : nullptr;
        const int count = draw ? offset_count : -1;
        const bool in_atlas = single && so->ascii_atlas && code >= 32 && code <= 126;
        *from_box = false;
        // In proportional layout the advance comes from the glyph itself, either its atlas box or
        // its cache slot.
        if (so->proportional()) {
            if (in_atlas) {
                *from_box = true;
                return so->DrawAsciiGlyph(px, py, offs, count, code, current, clip, advance);
            }
            return so->DrawGlyph(px, py, offs, count, code, current, clip, advance);
        }
        const float cell = float(so->cell_width);
        HRESULT hr = S_OK;
        if (single) {
            float glyph_advance = 0;
            if (in_atlas) hr = so->DrawAsciiGlyph(px, py, offs, count, code, current, clip, &glyph_advance);
            else hr = so->DrawGlyph(px, py, offs, count, code, current, clip, &glyph_advance);
            // A Shift-JIS font puts single-byte characters in half cells,
            // except those of a face whose letters have widths of their own
            // (a P face): they advance by their atlas widths, so that wide
            // letters do not run into the next one.
            if (so->shift_jis() && !(in_atlas && so->variable_pitch_face)) {
                *advance = cell / 2;
            } else if (code >= 32 && code <= 126) {
                // The box sets the advance even when the glyph was drawn from the cache because
                // there is no atlas.
                const RECT& box = so->ascii_metrics[code - 32];
                *advance = float(box.right - box.left - 2);
                *from_box = true;
            } else {
                *advance = glyph_advance;
            }
            return hr;
        }
        // Without Shift-JIS a double-byte character draws nothing in fixed-pitch layout, yet it
        // takes its cell so that the columns stay aligned.
        if (so->shift_jis()) hr = so->DrawGlyph(px, py, offs, count, code, current, clip, nullptr);
        *advance = cell;
        return hr;
    }

    // Runs through the bytes once, with px and py as the pen. It stops at the first failure, and
    // that result is returned.
    HRESULT Walk(float x, float y, const char* begin, const char* end) {
        float px = x, py = y;
        const float line_start = x;
        const float line_height = float(so->line_height());
        double line_width = 0;
        bool line_has_character = false;
        HRESULT last = S_OK;
        // The pen moves down on each break, but a line is counted only if it held a character.
        // "a", an empty line and "b" therefore count as two.
        auto line_break = [&] {
            px = line_start;
            py += line_height;
            line_width = 0;
            if (line_has_character) ++lines_with_characters;
            line_has_character = false;
        };
        const char* p = begin;
        while (p < end) {
            if (FAILED(last)) return last;
            unsigned char b = (unsigned char)*p;
            // The end is given separately, so a zero byte inside the range is skipped and does not
            // end the text.
            if (b == 0) {
                ++p;
                continue;
            }
            if (b == '\r' || b == '\n') {
                ++p;
                // CR LF is one break, while a lone CR or a lone LF is a break of its own.
                if (b == '\r' && p < end && *p == '\n') ++p;
                line_break();
                continue;
            }
            if (b == '[') {
                ++p;
                uint32_t value = ReadTag(p, end);
                // A value of 0, as from "[]", returns to the default colour. With raw colours set
                // each tag is read and removed but has no other effect.
                if (value == 0 || (flags & D3DFONT_RAW_COLOR)) {
                    current = default_color;
                } else {
                    // A value without alpha digits counts as opaque, and the result is scaled by
                    // the text's own alpha. "[ff0000]" over a default alpha of 128 gives
                    // 0x80FF0000; "[80ff0000]" gives 128 x 128 / 255 = 64, so 0x40FF0000.
                    if (value < 0x1000000u) value |= 0xFF000000u;
                    uint32_t alpha = (value >> 24) * (default_color >> 24) / 255;
                    current = (alpha << 24) | (value & 0xFFFFFFu);
                }
                icon_color = D3DFont_IconColor(current, (flags & D3DFONT_GREY_ICONS) != 0);
                continue;
            }
            if (b == '{') {
                ++p;
                uint32_t index = ReadTag(p, end);
                // The tag is already consumed here, so without a usable image it vanishes and
                // takes no room.
                if (!icons || !icons->usable()) continue;
                const float cw = float(so->cell_width), ch = float(so->cell_height);
                if (draw && !(flags & D3DFONT_HIDE_ICONS)) {
                    // The icon is a square with the shorter cell side, centred in the cell: in a
                    // 12 x 24 cell it is 12 pixels wide and starts 6 pixels down.
                    const float s = std::min(cw, ch);
                    const bool at_offsets = (flags & D3DFONT_ICONS_AT_OFFSETS) != 0;
                    const float lowering = at_offsets ? 0.85f * float(so->baseline_offset) : 0.0f;
                    const float* offs = at_offsets && offsets && offset_count > 0 ? offsets : kNoOffset;
                    const int count = at_offsets && offsets && offset_count > 0 ? offset_count : 1;
                    // Glyphs queued so far go out before the icon, which keeps the drawing order
                    // that of the text.
                    if (SUCCEEDED(last)) last = font_device().flush();
                    for (int i = 0; i < count && SUCCEEDED(last); ++i) {
                        // Adding 0.5 before floor rounds to the nearest whole pixel.
                        float left = std::floor((cw - s) * 0.5f + offs[2 * i] + px + 0.5f);
                        float top = std::floor((ch - s) * 0.5f + offs[2 * i + 1] + lowering + py + 0.5f);
                        last = icons->Draw(int(index), float_rect_t{left, top, left + s, top + s}, icon_color);
                    }
                }
                // When drawing, even a hidden icon keeps its place. When measuring, icons take
                // room only if the flag asks for it.
                if (draw || (flags & D3DFONT_MEASURE_ICONS)) {
                    px += cw;
                    line_width += cw;
                }
                continue;
            }
            // The character after a backslash is taken literally, so "\[" shows a bracket and
            // opens no tag. A backslash at the very end is dropped.
            if (b == '\\') {
                ++p;
                if (p >= end) break;
                if (*p == 0) {
                    ++p;
                    continue;
                }
            }
            bool single = true;
            uint32_t code = ReadCharacter(p, end, &single);
            float advance = 0;
            bool from_box = false;
            last = Character(code, single, px, py, &advance, &from_box);
            px += advance;
            line_width += advance;
            line_has_character = true;
            // The advance is 2 less than the box, so the last box sticks out by 2: two characters
            // of 10 measure 22, not 20.
            max_width = std::max(max_width, std::trunc(line_width + (from_box ? 2 : 0)));
        }
        // The last line has no break after it and is counted here.
        if (line_has_character) ++lines_with_characters;
        return last;
    }
};

}  // namespace

HRESULT D3DFont::Draw(int x, int y, const float* offsets, int offset_count, const char* begin, const char* end,
                      const RECT* clip, uint32_t flags, uint32_t default_color, uint32_t* pending, uint32_t* current,
                      const D3DFont_UserIcon* icon_source) {
    uint32_t colour = default_color;
    // A pending colour replaces the default one for a single call and is used up even if nothing
    // gets drawn. "[]" still returns to default_color, not to it.
    if (pending && *pending) {
        colour = *pending;
        *pending = 0;
    }
    if (current) *current = colour;
    if (!shared || !begin) return S_OK;
    SSharedObject* so = shared.get();
    int y0 = y + so->baseline_offset;
    // The shift is a fraction of the font height: -0.25 at height 24 moves the text up by 6
    // pixels.
    if (so->description.shift != 0.0f) y0 += int(float(so->description.logfont.lfHeight) * so->description.shift);

    text_walk_t walk{so, offsets, offset_count, flags, default_color, icon_source, true};
    if (clip) {
        walk.clip = *clip;
    } else {
        int w = 0, h = 0;
        // Without a clip the render target is the limit. Text that starts beyond its right or
        // lower edge is left out at once, because the pen moves only right and down from the
        // start.
        HRESULT hr = font_device().render_target_size(&w, &h);
        if (FAILED(hr)) {
            log_printf("%s: %s", "D3DFont::Draw", ResultName(hr));
            return hr;
        }
        if (x > w || y0 > h) return S_OK;
        walk.clip = RECT{0, 0, w, h};
    }
    walk.current = colour;
    walk.icon_color = D3DFont_IconColor(colour, (flags & D3DFONT_GREY_ICONS) != 0);
    HRESULT hr = walk.Walk(float(x), float(y0), begin, end ? end : begin + std::strlen(begin));
    // The flush happens even after a failed walk, so queued glyphs do not linger. The walk's own
    // error takes precedence in the result.
    HRESULT flushed = (flags & D3DFONT_KEEP_QUEUED) ? S_OK : font_device().flush();
    if (SUCCEEDED(hr)) hr = flushed;
    // Hands back the colour in force at the end of the text, so a caller can see where the tags
    // left it.
    if (current) *current = walk.current;
    if (FAILED(hr)) log_printf("%s: %s", "D3DFont::Draw", ResultName(hr));
    return hr;
}

// Uses the font's own flags, colours and icons with a single pass at no offset. A pending colour
// set on the font applies to this one call.
HRESULT D3DFont::DrawString(int x, int y, const char* text, const RECT* clip) {
    if (!text) return S_OK;
    return Draw(x, y, kNoOffset, 1, text, text + std::strlen(text), clip, draw_flags, color, &pending_color,
                &current_color, IconSource());
}

void D3DFont::Measure(const char* begin, const char* end, uint32_t flags, const D3DFont_UserIcon* icon_source,
                      int* width, int* height) {
    int w = 0, h = 0;
    if (shared && begin) {
        // The colour has no effect on sizes, so a fixed one will do. A failure part-way is not
        // reported: the sizes then cover the text up to that point.
        text_walk_t walk{shared.get(), nullptr, 0, flags, 0xFFFFFFFFu, icon_source, false};
        walk.Walk(0, 0, begin, end ? end : begin + std::strlen(begin));
        w = int(walk.max_width);
        h = shared->line_height() * walk.lines_with_characters;
    }
    if (width) *width = w;
    if (height) *height = h;
}

// A null text measures as 0 by 0, since Measure skips the walk when begin is null.
void D3DFont::MeasureString(const char* text, int* width, int* height) {
    Measure(text, text ? text + std::strlen(text) : nullptr, draw_flags, IconSource(), width, height);
}
