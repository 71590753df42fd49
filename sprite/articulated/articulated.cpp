/*
 * Plays the animations of one loaded project by turning play time into a frame number. Create
 * loads the project and picks a first animation, which only starts at the first Update unless
 * SetAnimation comes earlier. Update runs the update hook, then feeds the time to Advance, which
 * loops, stops or calls the end hook. A change of frame only sets decode_pending_; the decoding is
 * done elsewhere. Hooks may drop the last owner, so the player holds a shared pointer to itself
 * around them.
 */
#include "sprite/articulated/articulated.h"

#include <cmath>
#include <new>

#include "foundation/system/log.h"
#include "platform/win32/files.h"
#include "platform/win32/text.h"
#include "sprite/articulated/project_cache.h"

namespace articulated {
namespace {

// Longest step in seconds while an end hook is set; a dt of 0.1 is played as about 0.067 and then
// 0.033.
constexpr double kMaxStep = 1.0 / 15.0;

// The largest double below d (0 when that is negative).
double JustBelow(double d) {
    double v = std::nextafter(d, -INFINITY);
    return v < 0 ? 0 : v;
}

std::string Lower(const std::string& s) { return win::text::FoldAscii(s); }

// Position of the first ':' that is a character of its own in CP932 text.
size_t FindColon(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ':') return i;
        if (win::text::IsLeadByte(c) && i + 1 < s.size() && win::text::IsTrailByte(static_cast<unsigned char>(s[i + 1])))
            ++i;
    }
    return std::string::npos;
}

SsAnimation* AnimationIn(const SsAnimePack* pack, const std::string& lower_name) {
    if (!pack) return nullptr;
    auto it = pack->animationByName.find(lower_name);
    return it == pack->animationByName.end() ? nullptr : it->second;
}

// frameCount / fps, never below the smallest normal double. An fps of 0 (or
// less) would make the duration infinite or negative: such an animation
// counts as one frame.
double DurationOf(const SsAnimationSettings& s) {
    if (s.fps <= 0) return kMinDuration;
    double d = double(s.frameCount) / double(s.fps);
    return d < kMinDuration ? kMinDuration : d;
}

int LastFrameOf(const SsAnimationSettings& s) {
    // Agrees with DurationOf: without a usable fps there is one frame, number 0. Otherwise 30
    // frames end at 29.
    if (s.fps <= 0 || s.frameCount <= 1) return 0;
    return s.frameCount - 1;
}

}  // namespace

CArticulated::~CArticulated() = default;

CArticulated::Ptr CArticulated::Create(const char* path, int mip_levels) {
    if (!path || !*path) {
        log_printf("%s: error: %s", "articulated::CArticulated::Create", "path is null.");
        return nullptr;
    }
    std::string canonical = shared::CanonicalPath(path);
    // The nothrow form turns a failed allocation into a null pointer that can be logged.
    Ptr player(new (std::nothrow) CArticulated);
    if (!player) {
        log_printf("%s: error: %s \"%s\"", "articulated::CArticulated::Create", "bad alloc.",
                   win::ForwardSlashes(path).c_str());
        return nullptr;
    }
    if (!player->LoadProject(canonical, mip_levels)) return nullptr;
    return player;
}

bool CArticulated::LoadProject(const std::string& canonical_path, int mip_levels) {
    // project_ also keeps alive the packs and animations that pack_ and animation_ point to
    // without owning them.
    project_ = shared::GetProject(canonical_path, unsigned(mip_levels < 0 ? 0 : mip_levels));
    if (!project_) return false;
    for (auto& pack : project_->animePacks) {
        if (pack->animeList.empty()) continue;
        pack_ = pack.get();
        animation_ = pack->animeList.front().get();
        // Slots and duration are not set up yet; the first Update does that through SetAnimation.
        // A project without animations still loads, and then nothing is selected.
        start_pending_ = true;
        break;
    }
    return true;
}

CArticulated::AnimationRef CArticulated::FindAnimation(const char* name_arg) const {
    if (!project_ || !name_arg) return {nullptr, nullptr};
    const std::string name = name_arg;
    const size_t colon = FindColon(name);
    // A name written as pack:animation is looked up in that pack alone, with no fallback. If only
    // the animation is unknown, the pair has a pack and a null animation, which SetAnimation
    // refuses.
    if (colon != std::string::npos) {
        auto pack = project_->animePackByName.find(Lower(name.substr(0, colon)));
        if (pack == project_->animePackByName.end()) return {nullptr, nullptr};
        return {pack->second, AnimationIn(pack->second, Lower(name.substr(colon + 1)))};
    }
    // A bare name is tried in the current pack first, then as the name of a pack holding exactly
    // one animation, then in the other packs in project order.
    const std::string lower = Lower(name);
    if (SsAnimation* a = AnimationIn(pack_, lower)) return {pack_, a};
    auto pack = project_->animePackByName.find(lower);
    if (pack != project_->animePackByName.end() && pack->second->animeList.size() == 1)
        return {pack->second, pack->second->animeList.front().get()};
    for (auto& p : project_->animePacks) {
        if (p.get() == pack_) continue;
        if (SsAnimation* a = AnimationIn(p.get(), lower)) return {p.get(), a};
    }
    return {nullptr, nullptr};
}

bool CArticulated::SetAnimation(const AnimationRef& ref, bool loop, double start) {
    // Cleared before the checks, so even a refused call cancels the automatic start.
    start_pending_ = false;
    if (!ref.first || !ref.second) return false;
    if (std::isnan(start)) start = 0;
    playing_ = true;
    pack_ = ref.first;
    animation_ = ref.second;
    duration_ = DurationOf(animation_->settings);
    if (start < duration_) {
        elapsed_ = start;
    } else if (loop) {
        // A start of 2.5 in a loop of 1 second becomes 0.5.
        elapsed_ = std::fmod(start, duration_);
        if (std::isnan(elapsed_)) elapsed_ = 0;  // an infinite start
    } else {
        // A start at or past the end of a one-shot shows the last frame, stopped, without calling
        // the end hook.
        elapsed_ = duration_;
        playing_ = false;
    }
    // Must be set before SetFrameFromTime, which limits the frame to it.
    last_frame_ = LastFrameOf(animation_->settings);
    loop_ = loop;
    frame_ = 0;
    SetFrameFromTime();
    RebuildSlots();
    return true;
}

void CArticulated::Update(double dt) {
    // Declared first, released last: the holder may own the player once an
    // end hook has run, and nothing touches the player after it goes.
    Ptr holder;
    if (start_pending_) SetAnimation({pack_, animation_}, true, 0.0);
    if (onUpdate) {
        Ptr self = weak_from_this().lock();
        // A copy is called, so the hook may replace or clear onUpdate while it runs.
        auto hook = onUpdate;
        hook(self, dt);
        if (self && self.use_count() == 1) return;  // the hook dropped the last owner: self destroys the player
    }
    // Written as a negation so that NaN is turned away too. The update hook has already run, even
    // for a stopped player.
    if (!playing_ || !(dt > 0) || !std::isfinite(dt)) return;
    // Small steps matter only with an end hook: if it starts another animation, the remaining
    // steps are played in that one.
    if (dt > kMaxStep && onEnd) {
        for (double left = dt;; left -= kMaxStep) {
            const bool last = left <= kMaxStep;
            if (Advance(last ? left : kMaxStep, holder) || last) break;
        }
    } else {
        Advance(dt, holder);
    }
}

// Returns true when the caller must stop stepping. A non-null holder on return means the end hook
// has run.
bool CArticulated::Advance(double step, Ptr& holder) {
    elapsed_ += step;
    if (!place_.mode3D && step > 0 && place_.rotation != 0 && std::isnan(place_.pivot)) place_.transformDirty = true;
    if (elapsed_ < duration_) {
        SetFrameFromTime();
        return false;
    }
    if (!loop_ && !onEnd) {
        JumpToEnd();
        playing_ = false;
        return true;
    }
    // The overshoot: with a duration of 1.0 and 1.02 elapsed, t is 0.02. The next two lines keep
    // it within 0 and just below the duration, NaN included.
    double t = std::fmod(elapsed_, duration_);
    if (t >= duration_) t = JustBelow(duration_);
    if (!(t >= 0)) t = 0;
    if (loop_) {
        elapsed_ = t;
        SetFrameFromTime();
        return false;
    }
    JumpToEnd();
    // Cleared before the hook, so that playing_ being true afterwards shows the hook started
    // something.
    playing_ = false;
    if (!holder) holder = weak_from_this().lock();
    auto hook = onEnd;
    hook(holder, t);
    // Stepping goes on only if someone besides holder still owns the player and the hook restarted
    // it.
    return !(holder.use_count() > 1 && playing_);
}

void CArticulated::SetFrameFromTime() {
    if (!animation_) return;
    const double f = double(animation_->settings.fps) * elapsed_;
    int frame = 0;
    // Limiting before the cast keeps a large product from overflowing int. At 30 fps, 0.5 s gives
    // frame 15.
    if (f >= double(last_frame_)) frame = last_frame_;
    else if (f > 0) frame = int(f);
    if (frame != frame_) {
        frame_ = frame;
        decode_pending_ = true;
    }
}

void CArticulated::JumpToEnd() {
    elapsed_ = JustBelow(duration_);
    if (frame_ != last_frame_) {
        frame_ = last_frame_;
        decode_pending_ = true;
    }
}

int CArticulated::GetFrameCount() const { return animation_ ? animation_->settings.frameCount : 0; }

// Worked out from the settings, since duration_ stays 0 until SetAnimation has run.
double CArticulated::GetDuration() const { return animation_ ? DurationOf(animation_->settings) : 0.0; }

double CArticulated::GetRemainingTime() const {
    double d = duration_ - elapsed_;
    // At or before the start the answer is just below the full duration; with 2 s and 0.5 elapsed
    // it is 1.5.
    double r = duration_ <= d ? JustBelow(duration_) : d;
    return r < 0 ? 0 : r;
}

void CArticulated::RecolorDrawList() {
    // A pending decoding recomputes every colour anyway.
    if (decode_pending_) return;
    for (int i : draw_list_) UpdateSlotColors(slots_[size_t(i)]);
}

bool CArticulated::SetColor(uint32_t argb) {
    if (argb == color_) return false;
    color_ = argb;
    RecolorDrawList();
    return true;
}

bool CArticulated::SetAlpha(float alpha) {
    if (alpha == alpha_) return false;
    alpha_ = alpha;
    RecolorDrawList();
    return true;
}

}  // namespace articulated
