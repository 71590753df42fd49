/*
 * Turns the results of an action into popups, signs, voices and the hit counter on its timeline.
 * Each target's amounts are compared with its real change to choose the number shown, and misses
 * and signs come at the first hit while numbers wait for a later time. The voices are then chosen
 * from the same entries. The counter outlives the action: its token is kept in the phase, and a
 * later call gives it up before storing a new one.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle/presentation/action_phase.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/presentation_reactions.h"
#include "battle/presentation/presentation_utils.h"

namespace ronsel::battle::presentation {

namespace {

constexpr uint32_t kNumbersAtLastHit = 0x400000u;  // flag b
constexpr uint32_t kShowZeroHp = 0x10u;            // flag b
constexpr uint32_t kShowZeroMp = 0x20u;            // flag b
constexpr uint32_t kReactions = 0x200u;            // flag a
constexpr uint32_t kNoReactionVoices = 0x100u;     // flag a
constexpr int32_t kEmphasisSign = 0x40D;

// The shown value: the calculator's amount where it says more than the
// actual change in the same direction (an overkill), else the change.
int32_t shown_value(float amount, float before, float after, bool has_fix) {
    const int32_t a = int32_t(amount);
    const int32_t d = has_fix ? int32_t(after) - int32_t(before) : 0;
    const bool same_sign = (a < 0) == (d < 0);
    // Widened to 64 bits because the absolute value of INT32_MIN does not fit in 32.
    return same_sign && std::abs(int64_t(a)) > std::abs(int64_t(d)) ? a : d;
}

// The numbers of one entry: the first at tn, the second half a second later.
void show_entry_numbers(build_context_t& c, const unit_ref& u, const calculator::action_unit_view_t& x, bool show_hp,
                        bool show_mp, bool emphasis, bool style, double tn) {
    const bool fixed = x.fix != nullptr;
    const int32_t hp = shown_value(x.hp_amount, x.hp_before, fixed ? x.fix->hp_after : 0.0f, fixed);
    const int32_t mp = shown_value(x.mp_amount, x.mp_before, fixed ? x.fix->mp_after : 0.0f, fixed);
    int made = 0;
    auto show = [&](int32_t kind, int32_t value, bool shown_at_zero) {
        if (value == 0 && !shown_at_zero) return;
        // With emphasis, a shown 0 takes the look of a loss instead of a gain.
        const bool negative = value < 0 || (emphasis && value == 0);
        // Negating INT32_MIN would overflow, so it is shown as the largest positive number.
        const int32_t magnitude = value == INT32_MIN ? INT32_MAX : std::abs(value);
        // Only numbers really shown are counted, so an MP value on its own comes at tn and not
        // half a second late.
        c.node_at(made++ == 0 ? tn : tn + 0.5)->push(action_steps().popup_value(u, kind, negative, style, magnitude));
    };
    show(1, hp, show_hp);
    show(2, mp, show_mp);
}

// Five ids in a row map to voices 8 to 12, so 0x2000013 gives 10. The 0 for other ids means no
// voice, and the caller tests for it.
int32_t condition_voice(uint32_t id) {
    if (id >= 0x2000011u && id <= 0x2000015u) return int32_t(id - 0x2000011u) + 8;
    if (id == 0x2000059u) return 13;
    return 0;
}

}  // namespace

// Numbers and signs, then the reaction, condition and escape voices, then
// the hit counter.
void show_numbers_and_voices(build_context_t& c) {
    calculator::action_view_t& r = c.result;
    action_steps_port& steps = action_steps();
    const double first = c.first_hit();
    // Normally the numbers come 0.3 before the end, though not before the last hit: last hit 1.0
    // and end 2.0 give 1.7. The flag puts them at 1.0.
    const double tn = (c.flags_b & kNumbersAtLastHit) ? c.last_hit() : std::max(c.last_hit(), c.end - 0.3);
    const bool zero_hp = c.flags_b & kShowZeroHp, zero_mp = c.flags_b & kShowZeroMp;

    // ---- numbers and signs
    bool self_only = true;
    std::vector<std::weak_ptr<unit::unit_t>> signed_units;
    for (const auto& t : r.targets) {
        unit_ref u = t.unit.lock();
        if (!u) continue;
        if (u != c.actor) self_only = false;
        if (t.hit) {
            const bool emphasis = (c.flags_a & kReactions) && t.popup_mode >= 0;
            show_entry_numbers(c, u, t, zero_hp, zero_mp, emphasis, t.emphasis > 0, tn);
            if (t.emphasis > 0) signed_units.push_back(u);
        } else if (t.popup_mode >= 0) {
            c.node_at(first)->push(steps.popup_miss(u));
        }
    }
    // Also true when there are no targets or they are gone. The actor's own entry is then shown in
    // place of a target's.
    if (self_only) {
        const bool show_hp = int32_t(r.hp_amount) != 0 || (zero_hp && r.includes_actor);
        const bool show_mp = int32_t(r.mp_amount) != 0 || (zero_mp && r.includes_actor);
        show_entry_numbers(c, c.actor, r, show_hp, show_mp, !(c.flags_a & kReactions), false, tn);
    }
    // The marked units share one sign step. The list is moved into it and is empty afterwards.
    if (!signed_units.empty())
        c.node_at(first)->push(unit_steps().play_sign(c.actor, kEmphasisSign, std::move(signed_units)));

    // ---- reaction voices
    if ((c.flags_a & kReactions) && !(c.flags_a & kNoReactionVoices)) {
        bool unaffected = false, knocked_out = false;
        for (const auto& t : r.targets) {
            unit_ref u = t.unit.lock();
            if (!u) {
                // A missed target that no longer exists still counts as unaffected, though it can
                // say nothing itself.
                if (!t.hit) unaffected = true;
                continue;
            }
            if (t.hit) {
                // The floor of 1 keeps the divisions below from dividing by 0.
                const float max_hp = std::max(1.0f, steps.max_hp(u));
                const float ratio = (steps.hp(u) - t.hp_before) / max_hp;
                c.add_voice(first, ratio >= 0.25f ? 17 : 16, u);
                // A knock-out goes before the low health voice. That one needs the quarter mark to
                // be crossed by this action: a fall from 30 to 20 percent speaks, one from 20 to
                // 10 does not.
                if (t.standing) {
                    if (calculator::knocked_out_of(t) && !t.revival) {
                        c.add_voice(c.end, 15, u);
                        knocked_out = true;
                    } else if (steps.hp(u) / max_hp <= 0.25f && t.hp_before / max_hp > 0.25f) {
                        c.add_voice(c.end, 14, u);
                    }
                }
            } else {
                if (!t.no_dodge) c.add_voice(first, 18, u);
                if (steps.alive(u)) unaffected = true;
            }
        }
        // The flags are gathered over the targets first, so the actor speaks each line once
        // however many targets caused it.
        if (unaffected) c.add_voice(c.end, 19, c.actor);
        if (knocked_out) c.add_voice(c.end, 20, c.actor);
    }

    // ---- condition voices
    auto condition_voices = [&](const calculator::action_unit_view_t& e) {
        unit_ref u = e.unit.lock();
        if (!u) return;
        for (uint32_t id : e.added_conditions)
            if (int32_t kind = condition_voice(id)) c.add_voice(c.end, kind, u);
    };
    condition_voices(r);
    for (const auto& t : r.targets) condition_voices(t);

    // ---- escape voices
    if (r.escape_result != 0) c.add_voice(0.0, r.escape_result > 0 ? 3 : 4, c.actor);

    // ---- the hit counter
    auto& release = c.phase.counter_release;
    // The old counter goes 0.1 after the first hit, just after a new one would appear. The token
    // is moved into the step and the record cleared, so it is not given up twice.
    if (release.token) {
        c.node_at(first + 0.1)->push(unit_steps().relinquish(std::move(release.token)));
        release = {};
    }
    if (battle_system().side(*c.actor) == 1) {
        uint32_t ma = 0, mb = 0;
        float bonus = 0.0f;
        for (const auto& t : r.targets) {
            if (!t.hit) continue;
            // The highest values are taken separately and may come from different targets. A
            // counter needs a streak of at least 2 in one of them.
            ma = std::max(ma, t.streak_a);
            mb = std::max(mb, t.streak_b);
            bonus = std::max(bonus, t.streak_bonus);
        }
        if (ma >= 2 || mb >= 2) {
            auto token = std::make_shared<int>(0);
            step_ref node = c.node_at(first);
            node->push(steps.show_counter(c.core, ma, mb, bonus, token));
            // The phase keeps the token with its node and a length one second beyond the end:
            // first hit 1.0 and end 3.0 give 3.0.
            release = {c.end - first + 1.0, node, token};
        }
    }
}

}  // namespace ronsel::battle::presentation
