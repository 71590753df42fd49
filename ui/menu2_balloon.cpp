// The widget registry's help balloon: at most one pending request and one
// shown balloon. A request waits "BalloonTime" milliseconds in the per-frame
// update, then its factory makes the balloon; any change of the widget set
// (insertion, removal, re-sort, layer change) drops both.
#include <optional>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/image_loading.h"
#include "media/d3d/state_guards.h"
#include "shell/game_settings.h"
#include "ui/balloon.h"
#include "ui/menu2_draw.h"
#include "ui/menu2_registry.h"

namespace menu2 {

// Deleting needs the complete CBalloon type, which ui/balloon.h provides here.
void CBalloonDeleter::operator()(CBalloon* balloon) const { delete balloon; }

BalloonPtr TextBalloonFactory::operator()(long x, long y) const {
    ImageLoadingScope loading;
    TextureDivisorHolder divisor;
    BalloonPtr b(CBalloon::CreateText(int(x), int(y), nullptr, text.c_str(), nullptr, nullptr, nullptr, nullptr, 0));
    // CreateText may give nothing; the null is passed on, and RunBalloonTimer then records no
    // owner. Styles other than 1 and 2 add no tail flag.
    if (b) {
        if (style == 1) b->flags += CBalloon::kTailTop;
        else if (style == 2) b->flags += CBalloon::kTailBottom;
    }
    return b;
}

namespace {

// The next balloon id: 0 is never issued.
uint32_t NextBalloonId(uint32_t n) { return n + 1 == 0 ? 1 : n + 1; }

}  // namespace

void CWidgets::DropBalloons() {
    // The lock is recursive because the request and close methods call this one while already
    // holding it.
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    balloon_request.reset();
    balloon.reset();
    balloon_owner = 0;
}

uint32_t CWidgets::RequestBalloon(BalloonFactory factory, float x, float y) {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    // The old balloon goes first, even when the new request is then refused. A return of 0 means
    // that nothing was queued.
    DropBalloons();
    const shell::GameSettings& gs = shell::game_settings();
    if (!gs.BalloonEnable || !factory) return 0;
    balloon_counter = NextBalloonId(balloon_counter);
    // Milliseconds become seconds, so 500 waits 0.5. A zero or negative time still waits for the
    // next RunBalloonTimer.
    const double delay = gs.BalloonTime < 0 ? 0.0 : gs.BalloonTime / 1000.0;
    balloon_request = std::make_unique<BalloonRequest>(BalloonRequest{balloon_counter, std::move(factory), x, y, delay});
    // A pending sort is done before the modification count is noted; otherwise the sort would
    // later look like a change and drop this request.
    if (sort_needed_) Sort();
    balloon_modification = modification_;
    return balloon_counter;
}

uint32_t CWidgets::RequestBalloon(const char* text, float x, float y, int style) {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    DropBalloons();
    if (!shell::game_settings().BalloonEnable || !text || !*text) return 0;
    return RequestBalloon(TextBalloonFactory{text, style}, x, y);
}

void CWidgets::CloseBalloon(uint32_t id) {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    // An id of 0 closes whatever there is. An outdated id matches neither the shown balloon nor
    // the request, so it cannot close one that belongs to another caller.
    if (id != 0 && id != balloon_owner) {
        if (balloon_request && balloon_request->owner_id == id) balloon_request.reset();
        return;
    }
    DropBalloons();
}

void close_item_balloon(uint32_t& balloon_id) {
    // The test is essential: passing 0 on would close everybody's balloon.
    if (balloon_id == 0) return;
    GetWidgetRegistry().CloseBalloon(balloon_id);
    balloon_id = 0;
}

void CWidgets::RunBalloonTimer(double seconds) {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    const bool enabled = shell::game_settings().BalloonEnable != 0;
    if (balloon_request) {
        balloon_request->remaining -= seconds;
        if (balloon_request->remaining <= 0) {
            // The request leaves the registry before its factory runs, which
            // may create or destroy widgets.
            std::unique_ptr<BalloonRequest> request = std::move(balloon_request);
            if (enabled) {
                // Adding a half before the cast rounds positive positions, so 10.6 becomes 11.
                BalloonPtr made = request->factory(long(request->x + 0.5f), long(request->y + 0.5f));
                if (made) made->flags |= CBalloon::kOwnerDraws;
                balloon = std::move(made);
            } else {
                balloon.reset();
            }
            // The shown balloon takes over its request's id, so the caller's id works both before
            // and after it appears.
            balloon_owner = balloon ? request->owner_id : 0;
            if (sort_needed_) Sort();
            // Noted after the factory has run, so that widgets it adds or removes do not drop the
            // balloon it has just made.
            balloon_modification = modification_;
        }
    }
    if (balloon_request || balloon) {
        if (sort_needed_) Sort();
        if (modification_ != balloon_modification || !enabled) {
            balloon_modification = modification_;
            DropBalloons();
        }
    }
}

void CWidgets::DrawBalloon() {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    if (!balloon) return;
    // The guards are optional because they may only be set up when a device exists.
    std::optional<RenderStateGuard> states[6];
    if (D3D_CurrentDevice()) {
        states[0].emplace(D3DRS_ZENABLE, FALSE);
        states[1].emplace(D3DRS_ZWRITEENABLE, FALSE);
        states[2].emplace(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        states[3].emplace(D3DRS_ALPHATESTENABLE, TRUE);
        // With a reference of 0, fully transparent pixels are discarded.
        states[4].emplace(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        states[5].emplace(D3DRS_ALPHAREF, 0);
    }
    FilterHolder filter(D3DTEXF_POINT);
    const float saved_depth = D3D_GetDrawDepth();
    D3D_SetDrawDepth(0.0f);
    balloon->Draw();
    D3D_SetDrawDepth(saved_depth);
    // States are restored in the reverse order of setting.
    for (int k = 5; k >= 0; --k) states[k].reset();
}

}  // namespace menu2
