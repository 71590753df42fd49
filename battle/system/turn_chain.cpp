/*
 * Holds the rules a battle follows from its outcome to its result screen. The outcome, the stored
 * result and the script queue are reached through the port, whose defaults stand for no battle;
 * the other functions work on their arguments alone. A decided outcome passes from the core's
 * computation to its store once. Result pages are built back to front, since every push goes to
 * the head of the queue.
 */
#include "battle/system/turn_chain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/values/logstream.h"

namespace ronsel::battle::phase {

// Without a battle core bound (the battle binds its own while it lives)
// nothing is decided, stored or queued and no script entry is known.
int32_t turn_chain_core_port::outcome() { return kOutcomeUndecided; }

int32_t turn_chain_core_port::stored_result() { return kOutcomeUndecided; }

void turn_chain_core_port::finish(int32_t) {}

bool turn_chain_core_port::script_has_entry(const std::string&) { return false; }

// Drops the entry and asks about the first name. The call is virtual, so a core that overrides
// just the one-argument form still answers here.
bool turn_chain_core_port::script_has_entry(const std::string& script, const std::string&) {
    return script_has_entry(script);
}

void turn_chain_core_port::queue_script_call(const std::string&, const std::string&) {}

bool settle_outcome(turn_chain_core_port& core, int32_t outcome) {
    if (!is_decided(outcome)) return false;
    if (core.stored_result() != kOutcomeUndecided) return false;
    core.finish(outcome);
    return true;
}

// True means decided, not newly stored: once a result is held, settle_outcome refuses the store
// and this still returns true.
bool test_outcome(turn_chain_core_port& core) {
    int32_t outcome = core.outcome();
    if (!is_decided(outcome)) return false;
    settle_outcome(core, outcome);
    return true;
}

size_t queue_due_events(turn_chain_core_port& core, const std::vector<due_event_t>& events) {
    size_t queued = 0;
    for (const due_event_t& event : events) {
        // The target goes in as the script and the argument as the entry.
        if (!core.script_has_entry(event.target, event.argument)) {
            log_error_line("battle\\event", __LINE__,
                           "unknown script entry: " + printable_log_text(event.target));
            continue;
        }
        core.queue_script_call(event.target, event.argument);
        ++queued;
    }
    return queued;
}

float reinforcement_chance(const reinforcement_settings_t& s, int32_t live_enemies) {
    // A largest count of 1 would make the divisor below zero, so it leaves here. With chances 1.0
    // and 0.0 and a largest count of 5, two live enemies give t = 1/4 and a chance of 0.75.
    if (s.chance_at_one == s.chance_at_largest || s.largest_count <= 1) return s.chance_at_one;
    // The chance at the largest count is reached at the largest count itself,
    // not one step before it.
    const float t = float(double(live_enemies - 1) / (double(s.largest_count) - 1.0));
    return t * (s.chance_at_largest - s.chance_at_one) + s.chance_at_one;
}

bool reinforcement_called(const reinforcement_settings_t& s, int32_t live_enemies, bool has_caller, double roll) {
    // Counts above the largest are refused before the chance is computed, as the formula would run
    // on past chance_at_largest.
    if (!s.enabled || !has_caller || live_enemies > s.largest_count) return false;
    return roll <= double(reinforcement_chance(s, live_enemies));
}

std::vector<int32_t> gain_element_points(const std::vector<int32_t>& points, int32_t gain) {
    std::vector<int32_t> out = points;
    // Short input is padded with zeros and longer input cut, so the loop can index 1 to 5.
    out.resize(6, 0);
    out[0] = 0;
    // The sum is stored as it is (98 + 3 is 101, read back as 99), only kept
    // within the 32 bits it is stored in.
    for (size_t i = 1; i < 6; ++i) {
        // The old value is clamped before the gain, so a stored 101 counts as 99. The 64-bit sum
        // cannot overflow.
        int64_t v = int64_t(std::clamp(out[i], 0, 99)) + gain;
        constexpr int64_t low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
        out[i] = int32_t(std::clamp<int64_t>(v, low, high));
    }
    return out;
}

void push_pages(page_queue_t& queue, std::vector<std::string> lines, std::optional<std::string> sound,
                std::function<void()> callback) {
    size_t n = lines.size();
    // Must come before n - 1, which would wrap round for an unsigned zero.
    if (n == 0) return;
    size_t k = (n - 1) / kPageLines;
    if (k > 0) {
        // Pages are cut evenly from the end and the first keeps the rest: 31 lines give k = 2 and
        // c = 10, so pages of 11, 10 and 10.
        size_t c = n / (k + 1);
        for (size_t i = 0; i < k; ++i) {
            result_page_t page;
            page.lines.assign(std::make_move_iterator(lines.end() - std::ptrdiff_t(c)),
                              std::make_move_iterator(lines.end()));
            // Removes the strings just moved out, so the next cut ends where this one began.
            lines.resize(lines.size() - c);
            queue.push_front(std::move(page));
        }
    }
    push_page(queue, std::move(lines), std::move(sound), std::move(callback));
}

void push_page(page_queue_t& queue, std::vector<std::string> lines, std::optional<std::string> sound,
               std::function<void()> callback) {
    if (lines.empty()) return;
    result_page_t page;
    page.callback = std::move(callback);
    page.sound = std::move(sound);
    page.lines = std::move(lines);
    queue.push_front(std::move(page));
}

balloon_layout_t balloon_layout(int32_t widest, size_t lines) {
    balloon_layout_t b;
    // A negative width counts as 0. For a widest line of 101 and 3 lines the box is 126 by 97, and
    // the first line starts at y = 20 - 36 = -16.
    double maxw = std::max(0, widest);
    double l = double(lines);
    b.width = float(std::nearbyint(maxw + 25.0));
    b.height = float(std::nearbyint(l * 24.0 + 25.0));
    b.first_x = float(std::nearbyint(-maxw / 2.0));
    b.first_y = float(std::nearbyint(20.0 - (l * 24.0) / 2.0));
    return b;
}

std::optional<int32_t> confirm_device(const confirm_presses_t& p) {
    if (p.mouse) return 0;
    if (p.keys) return 1;
    // A pad press counts only with a pad present, and after mouse and keys.
    if (p.pad && p.pad_present) return 2;
    return std::nullopt;
}

}  // namespace ronsel::battle::phase
