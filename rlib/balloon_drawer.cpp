/*
 * Fits a toolkit balloon to a node's transformed rectangle and draws it there. Each draw takes the
 * cached corners through the node's transform, bounds the result, refits the balloon if those
 * bounds changed, moves its anchor and draws it with the device states saved around the call. The
 * balloon is made at the first fit and from then on resized, not remade.
 */
#include "rlib/balloon_drawer.h"

#include <algorithm>
#include <cmath>

#include "media/d3d/d3d_application.h"
#include "rlib/drawing_tree.h"
#include "shell/shell_state.h"
#include "ui/balloon.h"

namespace ronsel::shape {

namespace {

// Creation flags of the drawer's balloons: kept out of the global pass from
// the start, not clamped into the screen, compact.
constexpr unsigned kCreateFlags = 0x4010004u;

// Nearest integer, ties to even (the device's default rounding).
float round_even(float v) { return std::nearbyint(v); }

// The device states a balloon draw changes: each read on entry and, when
// reading succeeded, written back on exit.
class balloon_states_t {
public:
    balloon_states_t() {
        IDirect3DDevice9* d = D3D_CurrentDevice();
        // Without a device the read flags stay false, so the destructor writes nothing back.
        if (!d) return;
        for (int i = 0; i < kRenderCount; ++i) render_read_[i] = SUCCEEDED(d->GetRenderState(kRender[i], &render_[i]));
        for (int i = 0; i < kSamplerCount; ++i)
            sampler_read_[i] = SUCCEEDED(d->GetSamplerState(0, kSampler[i], &sampler_[i]));
    }
    ~balloon_states_t() {
        IDirect3DDevice9* d = D3D_CurrentDevice();
        if (!d) return;
        for (int i = kSamplerCount - 1; i >= 0; --i)
            if (sampler_read_[i]) d->SetSamplerState(0, kSampler[i], sampler_[i]);
        for (int i = kRenderCount - 1; i >= 0; --i)
            if (render_read_[i]) d->SetRenderState(kRender[i], render_[i]);
    }
    // A copy would write the saved states back a second time.
    balloon_states_t(const balloon_states_t&) = delete;
    balloon_states_t& operator=(const balloon_states_t&) = delete;

private:
    static constexpr int kRenderCount = 8;
    static constexpr D3DRENDERSTATETYPE kRender[kRenderCount] = {
        D3DRS_ALPHABLENDENABLE, D3DRS_ALPHAFUNC,  D3DRS_ALPHAREF, D3DRS_ALPHATESTENABLE,
        D3DRS_DESTBLEND,        D3DRS_SRCBLEND,   D3DRS_ZENABLE,  D3DRS_ZWRITEENABLE};
    static constexpr int kSamplerCount = 4;
    static constexpr D3DSAMPLERSTATETYPE kSampler[kSamplerCount] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV,
                                                                     D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER};
    DWORD render_[kRenderCount] = {};
    bool render_read_[kRenderCount] = {};
    DWORD sampler_[kSamplerCount] = {};
    bool sampler_read_[kSamplerCount] = {};
};

}  // namespace

balloon_drawer_t::~balloon_drawer_t() = default;

balloon_drawer_t::size2_t balloon_drawer_t::outer_size() const {
    // Adds 24 and 26: a 100 by 50 rectangle gives 124 by 76.
    return {width + (kFrameWidth - 4.0f), height + (kFrameHeight - 4.0f)};
}

bool balloon_drawer_t::fit(const box_t& box) {
    // Stored even if creation fails below; draw still retries, because it also tests for a missing
    // balloon.
    box_ = box;
    const double scale = shell::shell_state().view_scale;
    // Without a known window scale the border is the unscaled one.
    const float limit = float(4.0 / (scale > 0.0 ? scale : 1.0));
    const float box_w = box.right - box.left, box_h = box.bottom - box.top;
    float hx = round_even(std::min(limit, box_w * 0.5f));
    float hy = round_even(std::min(limit, box_h * 0.5f));
    const float inner_w = round_even(box_w - 2.0f * hx);
    const float inner_h = round_even(box_h - 2.0f * hy);
    if (!balloon_) {
        balloon_.reset(CBalloon::Create(0, 0, int(inner_w), int(inner_h) - 3, nullptr, nullptr, kCreateFlags));
        if (!balloon_) return false;
        // A non-zero option word leaves out the tail piece of the frame.
        balloon_->no_tail = 1;
    } else {
        balloon_->Resize(int(inner_w), int(inner_h) - 3);
    }
    // The anchor offset is the middle of the box. At scale 1 a 100 by 50 box has borders of 4, an
    // inner size of 92 by 42 (passed on as 92 by 39) and offsets 50 and 25.
    hx_ = hx + inner_w * 0.5f;
    hy_ = hy + inner_h * 0.5f;
    return true;
}

void balloon_drawer_t::draw(drawer::draw_context_t& context) {
    const drawer::attributes_t& record = context.attributes();
    if (!(record.alpha > 0.0)) return;

    // The corners follow a changed centre, offset or size only when locate_version changes too.
    if (corners_version_ != locate_version) {
        const float x = center_x + offset_x, y = center_y + offset_y;
        const float c[4][2] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
        std::copy(&c[0][0], &c[0][0] + 8, &corners_[0][0]);
        corners_version_ = locate_version;
    }
    float p[4][2];
    record.transform_points(&p[0][0], &corners_[0][0], 4, sizeof p[0], sizeof corners_[0]);
    // Snapping comes before the bounds, so size and anchor both derive from the snapped points.
    if (rounds(record.preferred_filter())) drawer::snap_points(&p[0][0], 4, sizeof p[0]);

    // The bounds are upright: a rotated rectangle gets a larger box, not a rotated balloon.
    box_t box{p[0][0], p[0][1], p[0][0], p[0][1]};
    for (const auto& q : p) {
        box.left = std::min(box.left, q[0]);
        box.top = std::min(box.top, q[1]);
        box.right = std::max(box.right, q[0]);
        box.bottom = std::max(box.bottom, q[1]);
    }
    // The comparison is exact and includes position, so a mere move also refits.
    if (!balloon_ || box.left != box_.left || box.top != box_.top || box.right != box_.right ||
        box.bottom != box_.bottom) {
        if (!fit(box)) return;  // tried again at the next draw
    }

    const int ax = int(round_even(hx_ + box_.left)), ay = int(round_even(hy_ + box_.top));
    if (ax != balloon_->anchor_x || ay != balloon_->anchor_y) balloon_->MoveTo(ax, ay);

    // A tiny positive alpha can still scale to a zero top byte; leaving here spares the device
    // state changes.
    if ((drawer::attributes_t::scale_argb(0xFFFFFFFFu, record.alpha, record.brightness) >> 24) == 0) return;

    // Declared first, so destroyed last: these states are written back after the two scopes below
    // have ended.
    balloon_states_t states;
    drawer::texture_scope_t texture(0);
    drawer::fvf_scope_t fvf;
    // The flag is off only during Draw, so no return may come between these lines.
    balloon_->flags &= ~CBalloon::kOwnerDraws;
    balloon_->Draw();
    balloon_->flags |= CBalloon::kOwnerDraws;
}

}  // namespace ronsel::shape
