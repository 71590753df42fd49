/*
 * Runs short presentation steps that show a number popup, a caption or counters, or play voices.
 * Each step calls finish in the same call that starts its effect, so a sequence does not wait for
 * it. What must stay on screen longer is handed to a separate node in the battle's owner list,
 * which watches a weak keep handle and releases the display once that handle expires. Steps hold
 * the battle weakly where they need it and show nothing if it is gone. The factories at the end
 * hand the steps out under their common base type.
 */
#include "battle/presentation/caption_steps.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

#include "battle/data/bt_config.h"
#include "battle/presentation/comment_area.h"
#include "battle/presentation/effect_cmd/command_spawners.h"
#include "battle/presentation/effect_cmd/singly_effects.h"
#include "battle/presentation/screen_counters.h"
#include "foundation/files/resource_path.h"
#include "foundation/values/logstream.h"
#include "media/sound/sound_names.h"
#include "rlib/core.h"

namespace ronsel::battle::unit::detail {

namespace {

constexpr const char* kCaptionStepLog = "battle\\presentation";
constexpr int32_t kCaptionPlacement = 1;  // the lower message list
constexpr int32_t kCaptionTimeConfig = 4;

// The number popup of a value kind and direction; none for other kinds.
popup_value_t::popup_t number_popup(int32_t kind, bool decrease, bool emphasis, int32_t value) {
    using spawn_t = void (*)(const D3DXVECTOR3&, int32_t, bool);
    const effect::command_spawners_t& s = effect::command_spawners();
    spawn_t spawn = nullptr;
    // Kind 2 with decrease set picks SpawnPopupNumber3, for example. An unknown kind or an unset
    // table entry leaves spawn null, and the empty popup returned then makes on_open show nothing.
    if (kind == 1) spawn = decrease ? s.SpawnPopupNumber1 : s.SpawnPopupNumber0;
    if (kind == 2) spawn = decrease ? s.SpawnPopupNumber3 : s.SpawnPopupNumber2;
    if (!spawn) return nullptr;
    // Value and emphasis are copied into the closure; the position is supplied when the step
    // opens.
    return [spawn, value, emphasis](const win::D3DXVECTOR3& p) { spawn(p, value, emphasis); };
}

// The advancer list refers to the node weakly while the owner list governs its life, so a node
// ends itself by leaving the owner list.
template <class Node>
void caption_node_join(core::core_t& battle, const std::shared_ptr<Node>& node) {
    battle.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(node));
    suicidable_t::attach(battle.owned, node);
}

}  // namespace

// ---- popup_value_t

popup_value_t::popup_value_t(const unit_t& unit) : unit_drivable_t(unit) {
    // The spawner is looked up when the popup is shown, unlike the number popups, which fix theirs
    // at construction.
    popup = [](const win::D3DXVECTOR3& p) {
        if (auto spawn = effect::command_spawners().SpawnPopupMiss) spawn(p);
    };
}

popup_value_t::popup_value_t(const unit_t& unit, int32_t kind, bool decrease, bool emphasis, int32_t value)
    : unit_drivable_t(unit), popup(number_popup(kind, decrease, emphasis, value)) {}

win::D3DXVECTOR3 popup_value_t::popup_point(const win::D3DXVECTOR3& position, const win::D3DXVECTOR3& top) {
    // The height is capped at kHighest above the position, while x and z come from the top point.
    // A top lower than that cap is returned unchanged apart from float rounding.
    return {top.x, position.y + std::min(top.y - position.y, kHighest), top.z};
}

void popup_value_t::on_open(const std::shared_ptr<unit_t>& unit) {
    if (popup && unit->body) {
        // The record holds the position in its first three values and the top point in the last
        // three.
        const std::array<float, 6> r = unit->target_record();
        popup(popup_point({r[0], r[1], r[2]}, {r[3], r[4], r[5]}));
    }
    // Reached even for a unit without a body, so the sequence goes on when nothing could be shown.
    finish();
}

// ---- show_caption_t

show_caption_t::watcher_t::watcher_t(std::shared_ptr<modeless_message_t> message, std::weak_ptr<void> keep)
    : message(std::move(message)),
      keep(std::move(keep)),
      remaining(bt_config_real(kCaptionTimeConfig, std::numeric_limits<double>::max())) {}

void show_caption_t::watcher_t::advance(inputter::state_t& state) {
    // Time passes only while the game is running, so a pause does not shorten the caption.
    if (!state.running) return;
    remaining -= state.elapsed;
    // The caption needs both a live keep handle and time left. With 0.5 remaining and 0.2 elapsed
    // per call, the values are 0.3, 0.1 and then below zero, so the third call ends it. The
    // fallback limit is the largest double, which in practice leaves the end to keep.
    if (!keep.expired() && remaining > 0.0) return;
    message.reset();
    // Leaving the owner list may destroy this node: nothing after it.
    suicide();
}

show_caption_t::show_caption_t(core::core_t& battle, uint64_t ticket, std::string text, std::weak_ptr<void> keep)
    : has_global_t(ticket), battle(battle.weak_from_this()), text(std::move(text)), keep(std::move(keep)) {}

void show_caption_t::on_start() {
    std::shared_ptr<core::core_t> core = battle.lock();
    // The ticket is claimed first, even if keep has already expired or the battle is gone.
    if (claim_ticket() && !keep.expired() && core) {
        // A null message gets no watcher; otherwise the watcher takes over this share of the
        // message.
        if (std::shared_ptr<modeless_message_t> message =
                get_sized_cache_entry(*core, basic_string_t<char>(text.c_str()), kCaptionPlacement))
            caption_node_join(*core, std::make_shared<watcher_t>(std::move(message), keep));
    }
    finish();
}

// ---- show_counter_t

show_counter_t::keep_t::keep_t(core::core_t& battle, int32_t first, int32_t second, float ratio,
                               std::weak_ptr<void> kept)
    : keep(std::move(kept)) {
    // With keep already gone no counter is created, and the first running advance removes the
    // node.
    if (keep.expired()) return;
    if (second >= 2) second_counter = show_counter_1040(battle, uint32_t(second));
    // Counts below 2 are not shown. The bonus depends on the first count as well: first 1 with
    // ratio 0.5 shows no bonus.
    if (first >= 2) {
        first_counter = show_counter_1045(battle, uint32_t(first));
        if (ratio != 0.0f) bonus_counter = show_counter_1046(battle, bonus_percent(ratio));
    }
}

void show_counter_t::keep_t::advance(inputter::state_t& state) {
    if (!state.running || !keep.expired()) return;
    second_counter.reset();
    first_counter.reset();
    bonus_counter.reset();
    // Leaving the owner list may destroy this node: nothing after it.
    suicide();
}

// Turns an added ratio into a whole percentage: 0.25 gives 125. Halves go to the even number
// whatever rounding mode the thread is in, so 0.125 gives 112.5 and then 112; the caller's mode is
// restored afterwards.
uint32_t show_counter_t::bonus_percent(float ratio) {
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double percent = std::nearbyint((double(ratio) + 1.0) * 100.0);
    std::fesetround(saved);
    // Negative results and NaN fail this test and become 0, which avoids an undefined conversion
    // to unsigned.
    return percent > 0.0 ? uint32_t(percent) : 0u;
}

show_counter_t::show_counter_t(core::core_t& battle, int32_t first, int32_t second, float ratio,
                               std::weak_ptr<void> keep)
    : battle(battle.weak_from_this()), first(first), second(second), ratio(ratio), keep(std::move(keep)) {}

void show_counter_t::on_start() {
    if (std::shared_ptr<core::core_t> core = battle.lock())
        caption_node_join(*core, std::make_shared<keep_t>(*core, first, second, ratio, keep));
    finish();
}

// ---- voices

void speak_voice_t::on_open(const std::shared_ptr<unit_t>& unit) {
    // The unit decides whether it can speak; the step finishes either way.
    unit->speak_if_able(kind);
    finish();
}

speak_voices_t::speak_voices_t(speakers_t speakers) : speakers(std::move(speakers)) {
    // Lower kinds come first and equal kinds keep the order given. The member has to be named
    // through this, since the parameter of the same name has been moved from.
    std::stable_sort(this->speakers.begin(), this->speakers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

void speak_voices_t::on_start() {
    std::vector<voice_entry_t> candidates;
    for (const auto& [kind, weak] : speakers)
        if (std::shared_ptr<unit_t> u = weak.lock(); u && u->is_alive()) u->collect_voice(candidates, kind);
    speakers.clear();
    // One call receives the candidates of all speakers together, in sorted order, so the choice is
    // not made unit by unit.
    play_voice_list(candidates);
    finish();
}

void speak_names_voice_t::on_start() {
    // A name from motion data reaches the sound files only as a bare name.
    const std::string_view bare = !name.empty() && name[0] == '*' ? std::string_view(name).substr(1) : name;
    if (const char* problem = resource_name_problem(bare))
        log_error_line(kCaptionStepLog, __LINE__, resource_name_refusal("speak_names_voice", name, problem));
    else
        sound::play_voice(name.c_str(), 1.0, 0.0);
    finish();
}

}  // namespace ronsel::battle::unit::detail

namespace ronsel::battle {

// Without a kind and value the step shows the miss popup; the overload below shows a number.
std::shared_ptr<driver::drivable_t> make_popup_value(const unit::unit_t& unit) {
    return std::make_shared<unit::detail::popup_value_t>(unit);
}

std::shared_ptr<driver::drivable_t> make_popup_value(const unit::unit_t& unit, int32_t kind, bool decrease,
                                                     bool emphasis, int32_t value) {
    return std::make_shared<unit::detail::popup_value_t>(unit, kind, decrease, emphasis, value);
}

std::shared_ptr<driver::drivable_t> make_show_caption(core::core_t& battle, uint64_t ticket, std::string text,
                                                      std::weak_ptr<void> keep) {
    return std::make_shared<unit::detail::show_caption_t>(battle, ticket, std::move(text), std::move(keep));
}

// The counters stay up until keep expires, so the caller must hold the object behind it for as
// long as they should be seen.
std::shared_ptr<driver::drivable_t> make_show_counter(core::core_t& battle, int32_t first, int32_t second,
                                                      float ratio, std::weak_ptr<void> keep) {
    return std::make_shared<unit::detail::show_counter_t>(battle, first, second, ratio, std::move(keep));
}

std::shared_ptr<driver::drivable_t> make_speak_voice(const unit::unit_t& unit, int32_t kind) {
    return std::make_shared<unit::detail::speak_voice_t>(unit, kind);
}

std::shared_ptr<driver::drivable_t> make_speak_voices(unit::detail::speakers_t speakers) {
    return std::make_shared<unit::detail::speak_voices_t>(std::move(speakers));
}

std::shared_ptr<driver::drivable_t> make_speak_names_voice(std::string name) {
    return std::make_shared<unit::detail::speak_names_voice_t>(std::move(name));
}

}  // namespace ronsel::battle
