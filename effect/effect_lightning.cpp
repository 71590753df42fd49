/*
 * Builds bolts and trails as arrays of world points and draws them as screen-space triangle
 * strips. For a bolt, Regenerate turns the smooth base curve into jittered points, Update moves
 * the clock-driven fields (alpha, visible window), and Draw projects the points and hands them to
 * DrawRibbon, which asks a callback for the look of each drawn point. Regenerate has to run after
 * a change of the segment count, or Draw refuses the bolt. The ball draws no ribbon of its own but
 * creates bolts and sparks, while the beam ages the points its owner feeds it and goes through the
 * same projection and ribbon code.
 */
#include "effect/effect_lightning.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

#include "effect/billboard_manager.h"
#include "effect/effect_files.h"
#include "effect/effect_random.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/state_guards.h"

namespace {

// A point of a ribbon after the projection through the effect view.
struct RibbonPoint {
    float x = 0, y = 0, z = 0, rhw = 0, w = 0;
    bool behind = true;  // clip z below 0 (or w of 0): not drawn, splits the strip
};

RibbonPoint ProjectRibbonPoint(const CD3DXInfo& view, const D3DXVECTOR3& p) {
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &p, &view.view_projection);
    RibbonPoint out;
    // Avoids a division by zero; the point goes back with behind still true, so it is never drawn.
    if (clip.w == 0) return out;
    out.rhw = 1.0f / clip.w;
    out.w = clip.w;
    out.z = clip.z * out.rhw;
    // Takes x / w and y / w to pixels, with y turned round because screen y grows downwards. If ox
    // is 1 and hw is 400, an x / w of -1 lands on 0 and one of 1 on 800.
    out.x = (clip.x * out.rhw + view.ox) * view.hw;
    out.y = (view.oy - clip.y * out.rhw) * view.hh;
    // Tested on the undivided z, because dividing by a negative w would flip its sign.
    out.behind = clip.z < 0;
    return out;
}

// What a ribbon's point looks like: half width in pixels, colour, the u of
// its two edges, its v; `collapse` puts both vertices on the point.
struct RibbonLook {
    float half = 0;
    D3DCOLOR color = 0;
    float u0 = 0, u1 = 1;
    float v = 0;
    bool collapse = false;
};

void FlushStrip(std::vector<BillboardScreenVertex>& strip) {
    // One point gives two vertices and no area, so two points are the least that can be drawn: 4
    // vertices make 2 triangles.
    if (strip.size() >= 4) {
        if (IDirect3DDevice9* device = D3D_CurrentDevice())
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, UINT(strip.size() - 2), strip.data(),
                                    sizeof(BillboardScreenVertex));
    }
    // Cleared even when nothing was drawn, so that the points after a gap are not joined to those
    // before it.
    strip.clear();
}

// Walks the points first..last as triangle strips, two vertices a point;
// a point behind the viewer ends the current strip. The direction at a
// point comes from its neighbours (clamped to 0..neighbour_max). `look` is
// asked only for the points that are drawn.
void DrawRibbon(const CD3DXInfo& view, const std::vector<RibbonPoint>& pts, int first, int last, int neighbour_max,
                const std::function<void(int j, const RibbonPoint& p, RibbonLook& look)>& look) {
    std::vector<BillboardScreenVertex> strip;
    // Needs first <= last, which both callers check beforehand; otherwise the size would wrap
    // round to a huge number.
    strip.reserve(size_t(last - first + 1) * 2);
    for (int j = first; j <= last; ++j) {
        const RibbonPoint& p = pts[size_t(j)];
        if (p.behind) {
            FlushStrip(strip);
            continue;
        }
        // Neighbours come from the whole path and not just first..last, so the direction at the
        // edge of a partly visible bolt stays that of the full bolt. At point 0 prev is the point
        // itself, and only the step to the next one counts.
        const RibbonPoint& next = pts[size_t(std::min(j + 1, neighbour_max))];
        const RibbonPoint& prev = pts[size_t(std::max(j - 1, 0))];
        float dx = next.x - prev.x, dy = next.y - prev.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        // When both neighbours fall on the same pixel position there is no direction; zero puts
        // both vertices on the point instead of dividing by 0.
        if (len > 0) dx /= len, dy /= len;
        else dx = dy = 0;
        RibbonLook l;
        look(j, p, l);
        const DWORD fog = view.ApplyFogAlpha(0, p.w);
        if (l.collapse) {
            const float u = (l.u0 + l.u1) / 2;
            strip.push_back({p.x, p.y, p.z, p.rhw, l.color, fog, u, l.v});
            strip.push_back({p.x, p.y, p.z, p.rhw, l.color, fog, u, l.v});
        } else {
            // Steps to both sides along the perpendicular (-dy, dx). For a ribbon running right,
            // direction (1, 0), with half 3, the vertices are at y + 3 and y - 3, so the full
            // width is twice half.
            strip.push_back({p.x - l.half * dy, p.y + l.half * dx, p.z, p.rhw, l.color, fog, l.u0, l.v});
            strip.push_back({p.x + l.half * dy, p.y - l.half * dx, p.z, p.rhw, l.color, fog, l.u1, l.v});
        }
    }
    FlushStrip(strip);
}

// The weights add up to 1. At t = 0 the result is a, at t = 1 it is b, and c only pulls the curve:
// at t = 0.5 it is a / 4 + c / 2 + b / 4.
D3DXVECTOR3 QuadraticBezier(const D3DXVECTOR3& a, const D3DXVECTOR3& c, const D3DXVECTOR3& b, float t) {
    const float s = 1 - t;
    return a * (s * s) + c * (2 * s * t) + b * (t * t);
}

// The old texture is released only after the new one has loaded, so a failed load leaves the slot
// as it was.
bool LoadInto(D3DTexture** slot, const char* name) {
    D3DTexture* loaded = nullptr;
    if (!LoadEffectTexture(&loaded, name, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE)) return false;
    if (*slot) (*slot)->Release();
    *slot = loaded;
    return true;
}

float BoltVectorLength(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// ---- CEffectThunder

CEffectThunder::CEffectThunder(const D3DXVECTOR3& start_, const D3DXVECTOR3& middle_, const D3DXVECTOR3& end_,
                               float width_, float jitter_, int32_t segments_, float period_, int32_t kind_)
    : CEffect(kind_, 1, 1, 0, kRegisterByKind),
      start(start_),
      middle(middle_),
      end(end_),
      width(width_),
      jitter(jitter_),
      segments(segments_),
      period(double(period_)),
      last_visible(segments_) {}

CEffectThunder::~CEffectThunder() {
    if (texture) texture->Release();
}

bool CEffectThunder::SetTexture(const char* name) { return LoadInto(&texture, name); }

void CEffectThunder::ApplyAutomatic(float jitter_, int32_t segments_) {
    // The length of the two straight legs, not of the curve. A length of 100 and a width of 2 give
    // a jitter of 20 and 10 segments.
    const float length = BoltVectorLength(start - middle) + BoltVectorLength(end - middle);
    jitter = jitter_ != 0 ? jitter_ : length * width / 10;
    if (segments_ != 0) {
        segments = segments_;
    } else if (width > 0) {
        // A width of 0 or below has no automatic count: one segment.
        // A path that is not finite (a point out of range) gives no count: one segment.
        const double n = double(length) / double(width) / 5;
        // The limit is applied while the count is still a double, because casting a value outside
        // the int32_t range is undefined. Width 2 and length 1000 give 100, cut to 32.
        segments = std::isnan(n) ? 1 : int32_t(std::min(std::trunc(n), double(kThunderMaxSegments)));
    } else {
        segments = 1;
    }
    // Makes the whole bolt visible; CLightningRun narrows this window again in its Update.
    last_visible = segments;
}

void CEffectThunder::Regenerate() {
    segments = segments <= 0 ? 1 : std::min(segments, kThunderMaxSegments);
    // The curve depends on the count alone here. After moving start, middle or end, built_count
    // must be set to another value, such as -1, for the inner points to follow.
    if (segments != built_count) {
        // Both control points lie on one line through middle, so the two halves meet there without
        // a kink. With start (0,0), end (8,0) and middle (4,3), pull is (2,0) and the controls are
        // (2,3) and (6,3).
        const D3DXVECTOR3 pull = (end - start) * 0.25f;
        const D3DXVECTOR3 c1 = middle - pull, c2 = middle + pull;
        for (int32_t i = 0; i <= segments; ++i) {
            const float s = float(i) / float(segments);
            // The first half of s covers start to middle, the second middle to end. With 4
            // segments, i = 1 is the first curve at t = 0.5 and i = 2 is exactly middle.
            base[i] = s < 0.5f ? QuadraticBezier(start, c1, middle, 2 * s) : QuadraticBezier(middle, c2, end, 2 * s - 1);
        }
        built_count = segments;
    }
    // The ends get no jitter, so the bolt stays attached to its two points.
    bolt[0] = start;
    bolt[segments] = end;
    for (int32_t i = 1; i < segments; ++i) {
        D3DXVECTOR3 offset;
        RandomInBall(&offset, jitter);
        // Offsets start from the base curve and not from the last bolt, so the jitter does not
        // build up over time.
        bolt[i] = base[i] + offset;
    }
    // Both values move by the same amount: the texture jumps along the bolt while the v step per
    // point, v_end - v_start, stays the same.
    const float slide = RandomUnitFloat();
    v_start += slide;
    v_end += slide;
}

bool CEffectThunder::Update(double dt) {
    // Several ticks in one long frame still cause a single rebuild, as only the last shape would
    // be seen.
    if (CountPeriodicTicks(period, time, dt) != 0) Regenerate();
    return true;
}

bool CEffectThunder::Draw() {
    // The bolt array fits only the count it was built for. This also covers a bolt that was never
    // built, where built_count is -1.
    if (segments != built_count || segments < 1) return false;
    // Brings the window into the built range and keeps first <= last. With 10 segments,
    // first_visible 3 and last_visible 12, points 3..10 are drawn.
    const int first = std::max(std::min(last_visible, first_visible), 0);
    const int last = std::max(std::min(segments, last_visible), first);
    if (first >= last) return true;
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return true;
    D3D_SetTexture(0, texture);
    device->SetFVF(kScreenVertexFVF);
    RenderStateGuard z(D3DRS_ZENABLE, depth_test ? TRUE : FALSE);
    const CD3DXInfo& view = EffectView();
    std::vector<RibbonPoint> pts(size_t(segments) + 1);
    // Projects every point, including those outside the window, because DrawRibbon reads the
    // neighbours of the first and last visible ones.
    for (int j = 0; j <= segments; ++j) pts[size_t(j)] = ProjectRibbonPoint(view, bolt[j]);
    float v = v_start;
    const float v_step = v_end - v_start;
    DrawRibbon(view, pts, first, last, segments, [&](int j, const RibbonPoint& p, RibbonLook& look) {
        // The 1 / w factor gives perspective: at twice the depth the ribbon is half as wide.
        look.half = p.rhw * width * view.screen_scale;
        look.color = body_color;
        look.u0 = u_left;
        look.u1 = u_right;
        look.v = v;
        // The taper sits at the ends of the visible window, so it travels with a running bolt.
        if (tapered && (j == first || j == last)) {
            look.collapse = true;
            look.color = cap_color;
        }
        // Advances only for drawn points, as the callback is not called for those behind the
        // viewer. With the initial v_start 0 and v_end 0.25 the values run 0, 0.25, 0.5.
        v += v_step;
    });
    return true;
}

// ---- CLightningVolt and CLightningRun

CLightningVolt::CLightningVolt(double duration_, const D3DXVECTOR3& start_, const D3DXVECTOR3& middle_,
                               const D3DXVECTOR3& end_, float width_, bool rejitter, float jitter_,
                               int32_t segments_, int32_t kind_)
    : CEffectThunder(start_, middle_, end_, width_, 0, 0, rejitter ? 0.03f : 0.0f, kind_), duration(duration_) {
    // The base constructor received 0 for jitter and segments; the real values must be set before
    // Regenerate uses them. The bolt can then be drawn even before its first Update.
    ApplyAutomatic(jitter_, segments_);
    Regenerate();
}

bool CLightningVolt::Update(double dt) {
    if (CountPeriodicTicks(period, time, dt) != 0) Regenerate();
    if (time > duration) return false;
    // Loaded here and not in the constructor, so a creator can call SetTexture first and keep its
    // own choice, as CThunderBall does.
    if (!texture) SetTexture(kind == 6 ? "thunder_10" : "thunder_00");
    const double f = duration > 0 ? time / duration : 1.0;
    // Falls linearly from 255 to 0: with duration 2 and time 0.5, f is 0.25 and alpha 191. It
    // replaces the alpha of both colours, so one set by a creator does not last.
    const uint32_t alpha = uint32_t(std::clamp(std::trunc((1 - f) * 255), 0.0, 255.0));
    body_color = (body_color & 0x00FFFFFFu) | alpha << 24;
    cap_color = (cap_color & 0x00FFFFFFu) | alpha << 24;
    if (f > 0.8) period = 0;
    return true;
}

CLightningRun::CLightningRun(const char* texture_name, double duration_, float tail_, const D3DXVECTOR3& start_,
                             const D3DXVECTOR3& middle_, const D3DXVECTOR3& end_, float width_, bool rejitter,
                             float jitter_, int32_t segments_, int32_t kind_)
    : CEffectThunder(start_, middle_, end_, width_, 0, 0, rejitter ? 0.03f : 0.0f, kind_),
      duration(duration_),
      tail(tail_) {
    ApplyAutomatic(jitter_, segments_);
    Regenerate();
    SetTexture(texture_name);
    tapered = true;
}

bool CLightningRun::Update(double dt) {
    if (duration < time) return false;
    // Runs from 0 to 1 + tail so that the tail also leaves the bolt before the time is up. With
    // tail 0.5, 8 segments and half the duration gone, e is 0.75 and the window is points 2..6.
    const double e = (duration > 0 ? time / duration : 1.0) * (double(tail) + 1);
    // Clamping holds the tail at point 0 until the head is far enough ahead, and the head at the
    // last point while the tail catches up.
    auto window = [&](double x) { return int32_t(std::clamp(std::trunc(x), 0.0, double(segments))); };
    first_visible = window((e - double(tail)) * segments);
    last_visible = window(double(segments) * e);
    if (CountPeriodicTicks(period, time, dt) != 0) Regenerate();
    return true;
}

// A bolt of no width, a negative one or one that is not finite would draw
// nothing and has no automatic segment count (path length / width / 5):
// such a bolt is not made.
bool BoltWidthDrawable(float width) { return std::isfinite(width) && width > 0; }

CLightningRun* CreateLightningRun(const char* texture_name, double duration, float tail, const D3DXVECTOR3& start,
                                  const D3DXVECTOR3& middle, const D3DXVECTOR3& end, float width, bool rejitter,
                                  float jitter, int32_t segments, int32_t kind) {
    if (!BoltWidthDrawable(width)) return nullptr;
    return new (std::nothrow)
        CLightningRun(texture_name, duration, tail, start, middle, end, width, rejitter, jitter, segments, kind);
}

CLightningVolt* CreateLightningVolt(double duration, const D3DXVECTOR3& start, const D3DXVECTOR3& middle,
                                    const D3DXVECTOR3& end, float width, bool rejitter, float jitter,
                                    int32_t segments, int32_t kind) {
    if (!BoltWidthDrawable(width)) return nullptr;
    return new (std::nothrow) CLightningVolt(duration, start, middle, end, width, rejitter, jitter, segments, kind);
}

CLightningVolt* CreateLightningStrike(double duration, const D3DXVECTOR3& base, float height, float width,
                                      bool rejitter, bool bend, int32_t kind) {
    const D3DXVECTOR3 top = base + D3DXVECTOR3(0, height, 0);
    D3DXVECTOR3 middle = base + D3DXVECTOR3(0, height / 2, 0);
    if (bend) {
        // The random reach is only the disk's radius, and the shift is picked inside that disk. At
        // height 20 the middle moves at most 8, and its height stays the same.
        const float reach = RandomFloatUpTo(height * 0.4f);
        D3DXVECTOR3 shift;
        RandomInDiskXZ(&shift, reach);
        middle += shift;
    }
    // The zeros ask for automatic values: an unbent strike of height 20 and width 1 gets jitter 2
    // and 4 segments. The top is passed as the start, so the bolt's points run downwards.
    return CreateLightningVolt(duration, top, middle, base, width, rejitter, 0, 0, kind);
}

// Draws a new random number per call, so the same x can give different results; the sparks use it
// as the easing of their alpha track.
float EaseFlickerPass(double x) { return RandomUint(2) != 0 ? 0.0f : float(x); }

// ---- CThunderBall

CThunderBall::CThunderBall(double duration_, const D3DXVECTOR3& centre_, float radius_, float width_factor_,
                           int32_t sparks_, int32_t second_color_)
    : CEffect(16, 1, 1, 0, kRegisterByKind),
      duration(duration_),
      centre(centre_),
      radius(radius_),
      width_factor(width_factor_),
      scale(radius_ / 18),
      sparks(sparks_),
      second_color(second_color_ != 0) {}

bool CThunderBall::Update(double dt) {
    const int32_t n = CountPeriodicTicks(0.015, time, dt);
    for (int32_t k = 0; k < n; ++k) {
        const float width = RandomFloat(0.6f, 1.0f) * scale * width_factor;
        const float jitter = RandomFloat(1.8f, 2.2f) * scale;
        const int32_t segments = RandomIntRange(5, 9);
        // The lower limit keeps a negative value out of the square roots. The fourth root makes
        // the ball grow fast at first: with radius 18 the scale is 1, and the reach is 9 at grown
        // = 1/16 and 18 at grown = 1.
        const double grown = std::max(((time - dt) + k * 0.03) / (duration * 0.5), 0.0);
        const float reach = scale * radius * float(std::sqrt(std::sqrt(grown)));
        D3DXVECTOR3 direction;
        RandomDirection(&direction);
        const D3DXVECTOR3 end = centre + direction * reach;
        const D3DXVECTOR3 middle = (centre + end) * 0.5f;
        // The pointer is not kept: the bolt registers itself through its base class and runs out
        // its own 0.7 s, even after the ball has ended.
        if (CLightningVolt* bolt = CreateLightningVolt(double(0.7f), centre, middle, end, width, true, jitter,
                                                       segments, 5)) {
            bolt->tapered = true;
            bolt->depth_test = false;
            // With the second colour the texture stays null here, and the bolt's first Update
            // loads "thunder_00", since its kind is 5.
            if (!second_color) bolt->SetTexture("thunder_04");
        }
        // A switch, not a count: any value but 0 gives two sparks per tick.
        if (sparks) {
            const D3DCOLOR spark_color = second_color ? 0xFF6464C8u : 0xFFC86432u;
            for (int i = 0; i < 2; ++i) {
                const double life = RandomDouble(0.5, 0.8);
                const float size = RandomFloat(0.8f, 2.4f) * scale;
                const float distance = RandomFloat(1, 17) * scale;
                BillboardRecord record;
                MakeBillboardRecord(&record, centre, D3DXVECTOR2(size, size), 0, spark_color, nullptr);
                CBillboard* spark = AddBillboard("ball_02", new (std::nothrow) CBillboard(record, life, 5), false);
                if (!spark) continue;
                D3DXVECTOR3 d;
                RandomDirection(&d);
                const D3DXVECTOR3 to = centre + d * distance;
                spark->SetTrack(kTrackPosition, TrackBlendVec3, t_sqrt, &to.x);
                const float fade_in = 0, fade_out = 1.0f;
                spark->SetTrack(kTrackAlpha, TrackFadeEnvelope, EaseFlickerPass, &fade_in, &fade_out);
            }
        }
        // Counts ticks, even those where no bolt came about. A radius of 0 makes every width 0 and
        // every bolt null, yet the ball still reaches its limit and ends.
        ++bolts_made;
        // With duration 2 the limit is 70, reached after about 70 x 0.015 = 1.05 s. Returning
        // inside the loop drops the ticks left in this frame.
        if (double(bolts_made) >= std::trunc(duration * 35)) return false;
    }
    return true;
}

// ---- CEffectBeam

CEffectBeam::CEffectBeam(D3DCOLOR color_, float width_, double lifetime_, float v_speed_, bool fade_, int32_t kind_)
    : CEffect(kind_, 1, 1, 0, kRegisterByKind),
      color(color_),
      width(width_),
      lifetime(lifetime_),
      v_speed(v_speed_),
      fade(fade_) {}

CEffectBeam::~CEffectBeam() {
    // Empty slots need no test, as deleting null does nothing.
    for (CBillboard* b : billboards) delete b;
    if (texture) texture->Release();
}

bool CEffectBeam::SetTexture(const char* name) { return LoadInto(&texture, name); }

float CEffectBeam::VStep(const D3DXVECTOR3& from, const D3DXVECTOR3& p) const {
    // A width of 0 or below gives no length unit: v stays.
    if (!(width > 0)) return 0;
    // The ribbon is 2 x width across, so this keeps the texture's proportions. A distance of 8
    // with width 2 and a u range of 1 gives a step of 2.
    return BoltVectorLength(p - from) * (u_right - u_left) / (2 * width);
}

void CEffectBeam::AddPoint(const D3DXVECTOR3& point) {
    if (last_index == kBeamMaxPoints - 1) {
        // The three arrays run in parallel and must shift together. The v values move unchanged,
        // so the texture does not jump when the oldest point drops out.
        std::copy(ages + 1, ages + kBeamMaxPoints, ages);
        std::copy(points + 1, points + kBeamMaxPoints, points);
        std::copy(v + 1, v + kBeamMaxPoints, v);
    } else {
        ++last_index;
    }
    const int32_t i = last_index;
    points[i] = point;
    ages[i] = 0;
    if (i == 0) {
        v[i] = 0;
        finished = false;
    } else {
        // Builds on the previous point's current v, which Update may have scrolled, so the texture
        // joins on without a seam.
        v[i] = v[i - 1] + VStep(points[i - 1], point);
    }
}

void CEffectBeam::SetHeadPoint(const D3DXVECTOR3& point) {
    if (last_index < 0) return;
    points[last_index] = point;
    // The last step has a new length, so v is worked out again; the point's age is left alone.
    if (last_index > 0) v[last_index] = v[last_index - 1] + VStep(points[last_index - 1], point);
}

void CEffectBeam::AttachBillboard(CBillboard* billboard, int32_t index) {
    if (index < 0) {
        billboards.push_back(billboard);
        return;
    }
    if (size_t(index) >= billboards.size()) billboards.resize(size_t(index) + 1, nullptr);
    // The billboard that held the slot is deleted, so the new one must not be the same object.
    // Passing null empties the slot.
    delete billboards[size_t(index)];
    billboards[size_t(index)] = billboard;
}

bool CEffectBeam::Update(double dt) {
    // Stays true when there are no points, so a beam without points and billboards ends at its
    // first Update; feed it a point before that.
    bool all_expired = true;
    for (int32_t i = 0; i <= last_index; ++i) {
        // An expired point stops ageing and scrolling but keeps its place, since its neighbours
        // still need it for their direction.
        if (ages[i] < lifetime) {
            ages[i] += dt;
            v[i] += v_speed * float(dt);
        }
        if (ages[i] < lifetime) all_expired = false;
    }
    finished = all_expired;
    bool any = false;
    for (CBillboard*& b : billboards) {
        if (!b) continue;
        // The billboard follows the beam's clock, so its time counts from the beam's start and not
        // from when it was attached.
        b->time = time;
        if (!b->Update(dt)) {
            delete b;
            // The slot is emptied and not erased, so the indices given to AttachBillboard stay
            // valid while other billboards live.
            b = nullptr;
        } else {
            any = true;
        }
    }
    // The return below tests for an empty list, so a list of nothing but null slots has to be
    // cleared or the beam would never end.
    if (!any) billboards.clear();
    return !(finished && billboards.empty());
}

bool CEffectBeam::Draw() {
    // A ribbon needs two points; with fewer, the attached billboards are not drawn either.
    if (last_index < 1) return true;
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return true;
    const CD3DXInfo& view = EffectView();
    RenderStateGuard z(D3DRS_ZENABLE, depth_test ? TRUE : FALSE);
    D3D_SetTexture(0, texture);
    device->SetFVF(kScreenVertexFVF);
    std::vector<RibbonPoint> pts(size_t(last_index) + 1);
    for (int32_t i = 0; i <= last_index; ++i) pts[size_t(i)] = ProjectRibbonPoint(view, points[i]);
    DrawRibbon(view, pts, 0, last_index, last_index, [&](int i, const RibbonPoint& p, RibbonLook& look) {
        const double age = ages[i];
        const bool alive = lifetime > 0 && age < lifetime;
        look.u0 = u_left;
        look.u1 = u_right;
        look.v = v[i];
        if (fade) {
            look.half = p.rhw * view.screen_scale * width;
            double g = 0;
            // While the beam is younger than one lifetime, time - age is the moment the point was
            // added, so the earliest points are the faintest. With lifetime 2, time 1 and age
            // 0.75, g is 0.125 and k 0.25, which turns an alpha of 255 into 63.
            if (lifetime > 0 && time < lifetime) g = (time - age) / lifetime;
            else if (alive) g = 1 - age / lifetime;
            // Doubling g keeps an older beam's point at full alpha for the first half of its life
            // and fades it over the second.
            const double k = std::clamp(std::min(2 * g, 1.0), 0.0, 1.0);
            const uint32_t alpha = uint32_t(std::trunc(double(color >> 24) * k));
            look.color = (color & 0x00FFFFFFu) | alpha << 24;
        } else {
            look.color = color;
            // Without fade the colour stays and the ribbon thins instead: at age 0.5 of lifetime 2
            // it has 75 % of its width.
            const double left = lifetime > 0 ? std::max(1 - age / lifetime, 0.0) : 0.0;
            look.half = p.rhw * view.screen_scale * width * float(left);
        }
    });
    for (CBillboard* b : billboards) {
        if (!b) continue;
        b->position = points[last_index];
        b->DrawSingle();
        const D3DXVECTOR2 size = b->size;
        // The second, smaller and brighter draw adds a core over the first. The old size is put
        // back afterwards, or the billboard would shrink by a quarter every frame.
        b->size = D3DXVECTOR2(size.x * 0.75f, size.y * 0.75f);
        {
            TextureStageGuard op(0, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
            b->DrawSingle();
        }
        b->size = size;
    }
    return true;
}
