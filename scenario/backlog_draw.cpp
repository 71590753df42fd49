// The backlog view on screen: the darkened copy of the scene, the four rows
// of text with names, the highlight, the arrow buttons and the scroll bar
// from the picture "frame4", and the voice marks of replayable rows. The
// rows are rendered once into a texture together with the darkened scene and
// drawn again from it until they change.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_plane.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/state_guards.h"
#include "media/text/d3d_font.h"
#include "platform/d3d9/effect_program.h"
#include "platform/win32/text.h"
#include "scenario/backlog.h"
#include "scenario/message_draw.h"
#include "scenario/message_text.h"
#include "scenario/message_window.h"
#include "sprite/sprite_object.h"

namespace scenario {

namespace {

constexpr int kBacklogPicturePathKey = 22;
constexpr int kSpritePathKey = 11;
constexpr uint32_t kDimColour = 0x80000000u;
constexpr uint32_t kHighlightColour = 0xC00000A0u;
constexpr uint32_t kVoiceGlyphColour = 0xFFFFFF00u;
constexpr uint32_t kVoiceIconFlags = 25;
const char kVoiceGlyph[] = "\x81\xf4";  // the note sign

// The text alpha of the draw in progress.
int g_text_alpha = 255;

int Clamp255(int v) { return std::clamp(v, 0, 255); }

void SetPlaneAlpha(D3DPlane* plane, int alpha) {
    if (!plane) return;
    plane->color = (plane->color & 0x00FFFFFFu) | (uint32_t(Clamp255(alpha)) << 24);
    plane->PlaneFlags |= kPlaneAlphaDirty;
}

// A screen quad from (x0, y0) to (x1, y1) in one colour, textured over (u0, v0)-(u1, v1).
D3DPlane* MakeQuad(float x0, float y0, float x1, float y1, uint32_t colour, float u0 = 0, float v0 = 0,
                   float u1 = 1, float v1 = 1) {
    auto* plane = new D3DPlane;
    const PlaneVertex q[4] = {
        {x0 - 0.5f, y0 - 0.5f, 0.1f, 1.0f, colour, u0, v0},
        {x1 - 0.5f, y0 - 0.5f, 0.1f, 1.0f, colour, u1, v0},
        {x0 - 0.5f, y1 - 0.5f, 0.1f, 1.0f, colour, u0, v1},
        {x1 - 0.5f, y1 - 0.5f, 0.1f, 1.0f, colour, u1, v1},
    };
    plane->color = colour;
    if (FAILED(plane->CreateVB(win::D3DPT_TRIANGLESTRIP, kPlaneFVF1, q, 4, 0, win::D3DPOOL_SYSTEMMEM))) {
        plane->Release();
        return nullptr;
    }
    return plane;
}

// The picture of the arrows and the thumb ("frame4"), loaded once per view;
// null when it is missing.
struct Frame4Picture {
    D3DTexture* texture = nullptr;
    bool tried = false;
};
Frame4Picture& frame4() {
    static Frame4Picture picture;
    return picture;
}
D3DTexture* Frame4() {
    Frame4Picture& p = frame4();
    if (!p.tried) {
        p.tried = true;
        const resource_path_t path = resource_path_t::from_key(kBacklogPicturePathKey, "frame4");
        if (locate_file(path) && FAILED(D3D_CreateTextureFromFile(path, &p.texture, 0, 0, win::D3DFMT_UNKNOWN,
                                                                  win::D3DPOOL_MANAGED, 1, 0)))
            SafeRelease(p.texture);
    }
    return p.texture;
}

D3DPlane* Frame4Piece(int left, int top, int right, int bottom, float x, float y, float w, float h) {
    D3DTexture* t = Frame4();
    if (!t || !t->texture_width || !t->texture_height) return nullptr;
    const float tw = float(t->texture_width), th = float(t->texture_height);
    D3DPlane* p = MakeQuad(x, y, x + w, y + h, 0xFFFFFFFFu, left / tw, top / th, right / tw, bottom / th);
    if (p) p->SetTexture(t);
    return p;
}

// The "voice" sprite file exists (looked up once per run): -1 not looked up yet.
int& voice_sprite_found() {
    static int found = -1;
    return found;
}
bool VoiceSpriteExists() {
    int& found = voice_sprite_found();
    if (found < 0) found = locate_file(resource_path_t::from_key(kSpritePathKey, "voice")) ? 1 : 0;
    return found == 1;
}
const foundation::StateReset kVoiceSpriteReset("scenario.backlog_voice_sprite", foundation::kSubsystemLayer,
                                               [] { voice_sprite_found() = -1; });

// The text of a backlog row at full alpha into the snapshot or with the fade alpha on screen.
void DrawBacklogText(int x, int y, D3DFont* font, uint32_t colour, uint32_t* colour_carry, const char* text) {
    if (!font || !text) return;
    const uint32_t a = uint32_t(Clamp255(g_text_alpha));
    RenderStateGuard alpha_ref(win::D3DRS_ALPHAREF, 1);
    static const float kShadow[2] = {2, 2};
    font->Draw(x, y, kShadow, 1, text, nullptr, nullptr, (font->draw_flags & ~D3DFONT_STYLE_MASK) | 0x300,
               (a << 24) | 0x101010u, nullptr, nullptr, font->IconSource());
    static const float kHalo[8] = {0, 0, -1, -1, -1, 0, 0, -1};
    const double f = a / 255.0;
    const uint32_t halo_alpha = uint32_t(Clamp255(int(255 * f * f)));
    font->Draw(x, y, kHalo, 4, text, nullptr, nullptr, (font->draw_flags & ~D3DFONT_STYLE_MASK) | 0x300,
               (halo_alpha << 24) | 0x101010u, nullptr, nullptr, font->IconSource());
    static const float kOrigin[2] = {0, 0};
    uint32_t pending = colour_carry && *colour_carry ? ((*colour_carry & 0xFFFFFFu) | (a << 24)) : 0;
    uint32_t current = (colour & 0xFFFFFFu) | (a << 24);
    font->Draw(x, y, kOrigin, 1, text, nullptr, nullptr, font->draw_flags, current, &pending, &current,
               font->IconSource());
    if (colour_carry) *colour_carry = current;
}

void DrawBacklogName(int x, int y, const char* name) {
    const MessageMetrics m = message_metrics();
    const NameRecord& record = FindName(name);
    const std::string plate = NamePlateText(record, name);
    EnsureWindowFont();
    int counter = 0;
    uint32_t carry = 0;
    char buffer[kLineBufferSize] = {};  // the line starts empty: the layout appends to what it holds
    LayoutLine(x + m.L * record.offset, y, plate.c_str(), &counter, buffer, record.colour, &carry, false,
               DrawBacklogText, message_window().font, false);
}

// Lays out one line of a stored text; false when it held a replaced character.
// `continued`: the text goes on from a page before (its first line is no first chunk).
bool DrawBacklogLine(int x, int y, const char* text, int* counter, uint32_t* carry, D3DFont* font,
                     bool continued, TextDrawCallback callback = DrawBacklogText) {
    char buffer[kLineBufferSize] = {};
    // The message window's indent: the first chunk of a stored text is its first call.
    x += LineIndent(text + *counter, *counter == 0 && !continued, font, buffer);
    return LayoutLine(x, y, text, counter, buffer, 0xFFFFFFFFu, carry, true, callback, font, false);
}

// The font a page's rows are drawn in.
D3DFont* PageFont(const BacklogPage& page) {
    EnsureWindowFont();
    D3DFont* font = BacklogFontFor(page.fontDesc);
    return font ? font : message_window().font;
}

// Where a row's text (its name) starts below the row's top: the name and
// three lines of int(1.3 L) stand in the middle of the row.
int RowTextTop(const MessageMetrics& m) {
    const int Q = (m.bottom - m.top) / kBacklogRows;
    return (Q - 4 * int(1.3 * m.L)) / 2;
}

// Where the lines of a row start below its name, and the step between them.
int FirstLineOffset(const MessageMetrics& m) { return int(4 * m.S) + int(1.3 * m.L); }
int LineAdvance(const MessageMetrics& m, D3DFont* font) {
    return D3DFont_NominalHeight(font, m.L) - m.L + int(1.3 * m.L);
}

void ReleaseWidgets(BacklogView& v) {
    SafeRelease(v.upButton.plane);
    SafeRelease(v.downButton.plane);
    SafeRelease(v.scrollBar.thumbTop);
    SafeRelease(v.scrollBar.thumb);
    SafeRelease(v.scrollBar.thumbBottom);
}

// The thumb's top: its place by value, or while a drag lasts where the drag put it.
int ThumbY(const BacklogScrollBar& bar) {
    if (bar.dragStart != kNotDragging)
        return std::clamp(bar.dragStart + bar.dragOffset, bar.trackTop, bar.trackTop + bar.trackLength);
    return bar.range > 0 ? bar.trackLength * bar.value / bar.range + bar.trackTop : bar.trackTop;
}

void PlaceThumb(BacklogScrollBar& bar) {
    const int y = ThumbY(bar);
    const int height = bar.drawnRect.bottom - bar.drawnRect.top;
    bar.drawnRect.bottom = y + height;
    bar.drawnRect.top = y;
    bar.hitRect = bar.drawnRect;
    D3DPlane* pieces[3] = {bar.thumbTop, bar.thumb, bar.thumbBottom};
    for (D3DPlane* p : pieces)
        if (p) {
            p->y = float(y);
            p->PlaneFlags |= kPlanePositionDirty;
        }
}

}  // namespace

void ReleaseBacklogViewResources(BacklogView& v) {
    for (ISprite*& icon : v.voiceIcons) {
        ISprite::Release(icon);
        icon = nullptr;
    }
    ReleaseWidgets(v);
    SafeRelease(v.dimPlane);
    SafeRelease(v.highlightPlane);
    SafeRelease(v.messagePlane);
    v.snapshot = nullptr;
    SafeRelease(frame4().texture);
    frame4().tried = false;
}

std::string BacklogPlainText(const std::string& line) {
    std::string out;
    const char* p = line.c_str();
    while (*p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '[') {
            const char* close = std::strchr(p, ']');
            if (close) {
                p = close + 1;
                continue;
            }
        }
        if (c == '{') {
            const char* slash = std::strchr(p, '/');
            const char* close = std::strchr(p, '}');
            if (slash && close && slash < close) {
                out.append(p + 1, slash);
                p = close + 1;
                continue;
            }
        }
        if (c == '#' && p[1] >= '0' && p[1] <= '9') {
            out += ExpandGlobalWords(std::string(p, 2).c_str());
            p += 2;
            continue;
        }
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead && p[1]) {
            out.append(p, 2);
            p += 2;
        } else {
            out += *p++;
        }
    }
    return out + "    ";
}

void SetBacklogButton(BacklogButton& button, bool shown) {
    const MessageMetrics m = message_metrics();
    D3DTexture* t = Frame4();
    if (!t) {
        button.shown = false;
        return;
    }
    const int w = int(t->texture_width), h = int(t->texture_height);
    const int x = m.right - w / 2;
    const int y = button.isUp ? m.top : m.bottom - h / 2;
    button.rect = {x, y, x + w / 2, y + h / 2};
    if (!button.plane) {
        const int left = button.isUp ? w / 2 : 0;
        button.plane = Frame4Piece(left + 1, h / 2 + 1, left + w / 2 - 1, h - 1, float(x + 1), float(y + 1),
                                   float(w / 2 - 2), float(h / 2 - 2));
    }
    button.shown = shown && button.plane;
}

void SetBacklogScrollBar(int value, int range) {
    BacklogView* v = GetBacklog().view.get();
    if (!v) return;
    BacklogScrollBar& bar = v->scrollBar;
    D3DTexture* t = Frame4();
    bar.value = value;
    bar.range = range;
    if (!t || range <= 0) {
        bar.shown = false;
        return;
    }
    const MessageMetrics m = message_metrics();
    const int w = int(t->texture_width), h = int(t->texture_height);
    bar.trackTop = m.top + h / 2;
    bar.trackLength = m.bottom - m.top - 3 * (h / 2);
    if (bar.builtRange != range) {
        SafeRelease(bar.thumbTop);
        SafeRelease(bar.thumb);
        SafeRelease(bar.thumbBottom);
        const int x = m.right - w / 2;
        const int quarter = std::max(1, h / 8);
        // The upper half of the picture: its top and bottom slices end the thumb, the middle stretches.
        bar.thumbTop = Frame4Piece(w / 4, 0, 3 * w / 4, quarter, 0, 0, float(w / 2), float(quarter));
        bar.thumb = Frame4Piece(w / 4, quarter, 3 * w / 4, h / 2 - quarter, 0, float(quarter), float(w / 2),
                                float(h / 2 - 2 * quarter));
        bar.thumbBottom = Frame4Piece(w / 4, h / 2 - quarter, 3 * w / 4, h / 2, 0, float(h / 2 - quarter),
                                      float(w / 2), float(quarter));
        for (D3DPlane* p : {bar.thumbTop, bar.thumb, bar.thumbBottom})
            if (p) p->x = float(x);
        bar.drawnRect = {x, 0, x + w / 2, h / 2};
        bar.builtRange = range;
    }
    PlaceThumb(bar);
    bar.shown = bar.thumb != nullptr;
}

void DrawBacklogRows(int x, int y, int alpha) {
    BacklogView* v = GetBacklog().view.get();
    if (!v) return;
    g_text_alpha = alpha;
    const MessageMetrics m = message_metrics();
    const int L = m.L;
    const int Q = (m.bottom - m.top) / kBacklogRows;
    EnsureWindowFont();
    for (int i = 0; i < kBacklogRows; ++i) {
        const BacklogPage* page = v->rows[i];
        if (!page) continue;
        const int row_y = y + i * Q;
        if (!page->name.empty()) DrawBacklogName(x, row_y, page->name.c_str());
        D3DFont* font = PageFont(*page);
        const int advance = LineAdvance(m, font);
        int line_y = row_y + FirstLineOffset(m);
        uint32_t carry = page->startColour;
        bool continued = page->continuesText;
        for (const std::string& text : page->lines) {
            int counter = 0;
            const int length = int(text.size());
            while (counter < length) {
                const int before = counter;
                // A line that held a replaced character (shown as a space) still
                // takes its place: the rest of the text goes on below it. Left
                // at the same y, the wrapped rest or the page's next line would
                // be drawn over that line.
                DrawBacklogLine(x - L, line_y, text.c_str(), &counter, &carry, font, continued);
                if (counter <= before) break;
                line_y += advance;
            }
            continued = false;
        }
    }
    g_text_alpha = 255;
}

void DrawBacklog() {
    Backlog& b = GetBacklog();
    BacklogView* v = b.view.get();
    if (!v) return;
    D3DApplication* app = D3DApplication::Get();
    win::IDirect3DDevice9* dev = app ? app->device : nullptr;
    double f = v->fadeTime / kBacklogFadeSeconds;
    if (v->active) f = 1 - f;
    const MessageMetrics m = message_metrics();
    if (!v->dimPlane) v->dimPlane = MakeQuad(0, 0, float(m.W), float(m.H), kDimColour);
    if (f != v->dimAlpha) {
        v->dimAlpha = f;
        if (!v->active && f == 0) {
            b.view.reset();
            return;
        }
        SetPlaneAlpha(v->dimPlane, int(128 * f));
    }
    if (!dev) return;
    EnsureWindowFont();
    // The view is drawn clamped and unfiltered whatever the scene before it
    // left set (its pictures are drawn one to one): so every frame of the
    // view, the rehearsed one included, gives the driver the same drawing
    // states, and none of them costs a code compile when it opens.
    SamplerStateGuard address_u(0, win::D3DSAMP_ADDRESSU, win::D3DTADDRESS_CLAMP);
    SamplerStateGuard address_v(0, win::D3DSAMP_ADDRESSV, win::D3DTADDRESS_CLAMP);
    SamplerStateGuard min_filter(0, win::D3DSAMP_MINFILTER, win::D3DTEXF_POINT);
    SamplerStateGuard mag_filter(0, win::D3DSAMP_MAGFILTER, win::D3DTEXF_POINT);
    const int L = m.L;
    const int Q = (m.bottom - m.top) / kBacklogRows;
    const int x0 = (m.right - m.left - 31 * L) / 2;
    const int y0 = RowTextTop(m);
    // The snapshot: the scene's virtual-screen part, darkened, with the rows.
    if (!v->messagePlane) {
        D3DTexture* t = nullptr;
        const UINT w = UINT(std::max(1, m.right - m.left)), h = UINT(std::max(1, m.bottom - m.top));
        HRESULT hr = D3D_CreateTexture(&t, w, h, win::D3DUSAGE_RENDERTARGET, win::D3DFMT_R5G6B5, win::D3DPOOL_DEFAULT);
        if (FAILED(hr)) {
            SafeRelease(t);
            hr = D3D_CreateTexture(&t, w, h, win::D3DUSAGE_RENDERTARGET, app->params.BackBufferFormat,
                                   win::D3DPOOL_DEFAULT);
        }
        if (SUCCEEDED(hr) && t) {
            const win::RECT all{0, 0, LONG(w), LONG(h)};
            if (SUCCEEDED(D3D_CreateSubPlane(t, &v->messagePlane, &all, 0, win::D3DPOOL_MANAGED)) && v->messagePlane) {
                v->messagePlane->x = float(m.left);
                v->messagePlane->y = float(m.top);
                v->messagePlane->PlaneFlags |= kPlanePositionDirty;
                v->messagePlane->SetName("BACK MSG MESSAGE");
            } else {
                SafeRelease(v->messagePlane);
            }
        }
        SafeRelease(t);
        v->snapshot = nullptr;
    }
    if (v->messagePlane && !v->snapshot && v->messagePlane->texture) {
        D3DTexture* target = v->messagePlane->texture;
        win::IDirect3DSurface9* from = nullptr;
        win::IDirect3DSurface9* to = nullptr;
        HRESULT hr = dev->GetBackBuffer(0, 0, win::D3DBACKBUFFER_TYPE_MONO, &from);
        if (SUCCEEDED(hr) && target->plain()) hr = target->plain()->GetSurfaceLevel(0, &to);
        const win::RECT view{m.left, m.top, m.right, m.bottom};
        if (SUCCEEDED(hr) && to) hr = dev->StretchRect(from, &view, to, nullptr, win::D3DTEXF_POINT);
        if (to) to->Release();
        if (from) from->Release();
        if (FAILED(hr) || !to) target->ColorFill(nullptr, 0xFF000000u);
        if (SUCCEEDED(D3D_SetRenderTarget(target))) {
            // The backlog's state scope; its values come back in reverse order.
            // The dim quad's alpha is its own colour's: both stage-0 alpha
            // arguments are the current colour, and the operation selects it
            // (a modulation left by an earlier text draw would square it).
            // The font sets its own stage states for the rows.
            TextureStageGuard s1(0, win::D3DTSS_ALPHAARG1, win::D3DTA_CURRENT);
            TextureStageGuard s2(0, win::D3DTSS_ALPHAARG2, win::D3DTA_CURRENT);
            TextureStageGuard s3(0, win::D3DTSS_ALPHAOP, win::D3DTOP_SELECTARG1);
            RenderStateGuard a1(win::D3DRS_ALPHABLENDENABLE, TRUE);
            RenderStateGuard a2(win::D3DRS_SRCBLEND, win::D3DBLEND_SRCALPHA);
            RenderStateGuard a3(win::D3DRS_DESTBLEND, win::D3DBLEND_INVSRCALPHA);
            RenderStateGuard a4(win::D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
            RenderStateGuard a5(win::D3DRS_ALPHATESTENABLE, FALSE);
            RenderStateGuard a6(win::D3DRS_ZENABLE, FALSE);
            RenderStateGuard a7(win::D3DRS_ZWRITEENABLE, FALSE);
            if (v->dimPlane) {
                const uint32_t saved = v->dimPlane->color;
                SetPlaneAlpha(v->dimPlane, 128);
                v->dimPlane->Draw(false);
                v->dimPlane->color = saved;
                v->dimPlane->PlaneFlags |= kPlaneAlphaDirty;
            }
            DrawBacklogRows(x0, y0, 255);
            v->snapshot = v->messagePlane;
        }
        D3D_SetRenderTarget(nullptr);
    }
    const int text_alpha = Clamp255(int(255 * f));
    dev->SetRenderState(win::D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(win::D3DRS_ZWRITEENABLE, FALSE);
    dev->SetRenderState(win::D3DRS_ALPHATESTENABLE, FALSE);
    if (v->snapshot) {
        dev->SetRenderState(win::D3DRS_ALPHABLENDENABLE, TRUE);
        RenderStateGuard separate(win::D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
        v->snapshot->src_blend = win::D3DBLEND_ONE;
        v->snapshot->dest_blend = win::D3DBLEND_ZERO;
        SetPlaneAlpha(v->snapshot, 255);
        v->snapshot->Draw(true);
    } else {
        dev->SetRenderState(win::D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(win::D3DRS_SRCBLEND, win::D3DBLEND_SRCALPHA);
        dev->SetRenderState(win::D3DRS_DESTBLEND, win::D3DBLEND_INVSRCALPHA);
        if (v->dimPlane) v->dimPlane->Draw(false);
        DrawBacklogRows(x0 + m.left, y0 + m.top, text_alpha);
    }
    dev->SetRenderState(win::D3DRS_ALPHABLENDENABLE, TRUE);
    if (v->highlight >= 0) {
        if (!v->highlightPlane || v->highlightDirty) {
            SafeRelease(v->highlightPlane);
            const float top = float(m.top + v->highlight * Q);
            v->highlightPlane = MakeQuad(float(m.left), top, float(m.right), top + float(Q), kHighlightColour);
            if (v->highlightPlane) {
                v->highlightPlane->SetName("BACK MSG HILIGHT");
                v->highlightPlane->src_blend = win::D3DBLEND_SRCALPHA;
                v->highlightPlane->dest_blend = win::D3DBLEND_ONE;
            }
            v->highlightDirty = false;
            v->highlightAlpha = 1.7976931348623157e308;
        }
        if (v->highlightPlane) {
            if (f != v->highlightAlpha) {
                v->highlightAlpha = f;
                SetPlaneAlpha(v->highlightPlane, int(192 * f));
            }
            v->highlightPlane->Draw(true);
        }
    }
    dev->SetRenderState(win::D3DRS_SRCBLEND, win::D3DBLEND_SRCALPHA);
    dev->SetRenderState(win::D3DRS_DESTBLEND, win::D3DBLEND_INVSRCALPHA);
    const int widget_alpha = Clamp255(int(255 * f));
    if (v->scrollBar.shown) {
        PlaceThumb(v->scrollBar);
        for (D3DPlane* p : {v->scrollBar.thumbTop, v->scrollBar.thumb, v->scrollBar.thumbBottom})
            if (p) {
                SetPlaneAlpha(p, widget_alpha);
                p->Draw(false);
            }
    }
    for (BacklogButton* button : {&v->upButton, &v->downButton})
        if (button->shown && button->plane) {
            SetPlaneAlpha(button->plane, widget_alpha);
            button->plane->Draw(false);
        }
    // Voice marks of the rows that can replay.
    const bool sprites = VoiceSpriteExists();
    const ISprite* first_icon = nullptr;
    for (ISprite* icon : v->voiceIcons)
        if (icon && !first_icon) first_icon = icon;
    for (int i = 0; i < kBacklogRows; ++i) {
        const int x = x0 + m.left;
        const int y = y0 + m.top + i * Q;
        const bool can = CanReplayVoice(i);
        if (!sprites) {
            if (can) {
                g_text_alpha = text_alpha;
                uint32_t carry = 0;
                DrawBacklogText(x - 3 * L, y + int(1.3 * L), message_window().font, kVoiceGlyphColour, &carry,
                                kVoiceGlyph);
                g_text_alpha = 255;
            }
            continue;
        }
        ISprite*& icon = v->voiceIcons[i];
        if (!can) {
            ISprite::Release(icon);
            icon = nullptr;
            continue;
        }
        if (!icon) {
            icon = ISprite::Create("voice", 1);
            if (!icon) continue;
            icon->SetAnimation("VOICE", kVoiceIconFlags, first_icon ? first_icon->frame_clock : 0);
            icon->position[0] = float(x - L);
            icon->position[1] = float(y + int(1.3 * L));
            icon->position[2] = 1.0f;
            icon->scale[0] = icon->scale[1] = icon->scale[2] = float(m.S);
            icon->filter = int32_t(m.S == 1.0 ? win::D3DTEXF_POINT : win::D3DTEXF_LINEAR);
            if (!first_icon) first_icon = icon;
        }
        icon->color = (icon->color & 0x00FFFFFFu) | (uint32_t(text_alpha) << 24);
        icon->Draw(true);
    }
}

bool RehearseBacklog() {
    Backlog& b = GetBacklog();
    D3DApplication* app = D3DApplication::Get();
    win::IDirect3DDevice9* dev = app ? app->device : nullptr;
    // A page shows: its message window has its text and its font.
    if (b.view || !dev || !message_window().textTexture) return false;
    EnsureWindowFont();
    if (!message_window().font) return false;
    BacklogPage page;
    page.fontDesc = message_window().fontMadeFrom;  // the font recorded pages use, kept in the row font cache
    page.lines.push_back("Aa");
    if (FAILED(win::D3DBeginRehearsal(dev))) return false;
    const size_t fonts = FontCacheSize();
    b.view = std::make_unique<BacklogView>();
    b.view->rows[0] = &page;
    b.view->highlight = 0;
    DrawBacklog();
    b.view.reset();
    DropFontsAfter(fonts);  // the row's font is made again when a view first needs it
    RehearseMessageTextFade();  // the view's opening fades the message windows out
    win::D3DEndRehearsal(dev);
    return true;
}


int BacklogRowCapacity(D3DFont* font) {
    const MessageMetrics m = message_metrics();
    const int Q = (m.bottom - m.top) / kBacklogRows;
    if (Q <= 0 || m.L <= 0) return 0;
    const int height = D3DFont_NominalHeight(font, m.L);
    const int first = RowTextTop(m) + FirstLineOffset(m), advance = std::max(1, LineAdvance(m, font));
    // A line fits while it ends inside its row (the row the highlight covers).
    int n = 0;
    while (first + n * advance + height <= Q) ++n;
    return n;
}

namespace {

// Draws nothing: follows the line's colour tags as the font does, so that the
// colour a line ends in is known without drawing it.
void FollowLineColour(int, int, D3DFont*, uint32_t colour, uint32_t* colour_carry, const char* text) {
    if (!colour_carry || !text) return;
    uint32_t current = *colour_carry ? *colour_carry : colour;
    for (const char* p = text; *p;) {
        if (*p != '[') {
            p += (win::text::IsLeadByte((unsigned char)*p) && p[1]) ? 2 : 1;
            continue;
        }
        uint32_t value = 0;
        const char* q = p + 1;
        for (; std::isxdigit((unsigned char)*q); ++q)
            value = value * 16 + uint32_t(*q <= '9' ? *q - '0' : (*q | 0x20) - 'a' + 10);
        if (value == 0) current = colour;
        else if (value < 0xFF000000u) current = (colour & 0xFF000000u) | (value & 0xFFFFFFu);
        else current = value;
        p = *q ? q + 1 : q;
    }
    *colour_carry = current;
}

}  // namespace

std::vector<BacklogPage> SplitBacklogPage(BacklogPage page) {
    std::vector<BacklogPage> pieces;
    D3DFont* font = PageFont(page);
    const int capacity = BacklogRowCapacity(font);
    // Where each laid-out line starts (text, byte) and the colour it starts in,
    // as DrawBacklogRows lays the page out.
    struct LineStart {
        size_t text;
        int at;
        uint32_t colour;
    };
    std::vector<LineStart> starts;
    {
        BacklogLayout layout;
        uint32_t carry = page.startColour;
        bool continued = page.continuesText;
        for (size_t t = 0; t < page.lines.size(); ++t) {
            const std::string& text = page.lines[t];
            int counter = 0;
            const int length = int(text.size());
            while (counter < length) {
                const int before = counter;
                starts.push_back({t, counter, carry});
                DrawBacklogLine(0, 0, text.c_str(), &counter, &carry, font, continued, FollowLineColour);
                if (counter <= before) break;
            }
            continued = false;
        }
    }
    // A row too small for one line (no view size yet) gains nothing from cuts.
    if (capacity < 1 || int(starts.size()) <= capacity) {
        pieces.push_back(std::move(page));
        return pieces;
    }
    for (size_t first = 0; first < starts.size(); first += size_t(capacity)) {
        const size_t end = std::min(starts.size(), first + size_t(capacity));
        BacklogPage piece;
        piece.name = page.name;
        piece.face = page.face;
        piece.fontDesc = page.fontDesc;
        if (first == 0) {
            piece.voices = page.voices;
            piece.continuesText = page.continuesText;
        } else {
            piece.continuesText = starts[first].at > 0;
        }
        piece.startColour = starts[first].colour;
        // The texts from where the piece's first line starts up to where the
        // next piece's first line starts.
        const size_t stop_text = end < starts.size() ? starts[end].text : page.lines.size();
        const size_t stop_at = end < starts.size() ? size_t(starts[end].at) : 0;
        for (size_t t = starts[first].text; t < page.lines.size(); ++t) {
            if (t > stop_text || (t == stop_text && stop_at == 0)) break;
            const std::string& text = page.lines[t];
            const size_t from = t == starts[first].text ? size_t(starts[first].at) : 0;
            const size_t to = t == stop_text ? stop_at : text.size();
            piece.lines.push_back(text.substr(from, to - from));
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}
}  // namespace scenario
