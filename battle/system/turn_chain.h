// The battle's chain of stages after the opening: the outcome that is stored
// once, the one-shot order of the turn end's sub-phases, the reinforcement
// roll, the element-point gain, and the closing's result pages with the
// confirm that turns them. The battle core is reached through one port
// (turn_chain_core_port) so that the core binds it where it is built.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ronsel::battle::phase {

// The outcome of a battle: -3 undecided (what a new core holds), -1 lost,
// +1 won, 0 escaped or terminated. -2 or below counts as undecided.
inline constexpr int32_t kOutcomeUndecided = -3;
inline constexpr int32_t kOutcomeLost = -1;
inline constexpr int32_t kOutcomeWon = 1;
inline constexpr bool is_decided(int32_t outcome) noexcept { return outcome >= -1; }

// What the chain needs of the battle core. The default answers are those of
// no battle in play: undecided, nothing stored, no script entry.
class turn_chain_core_port {
public:
    virtual ~turn_chain_core_port() = default;
    // The outcome the core computes now from its roster.
    virtual int32_t outcome();
    // The result stored in the core (-3 until it is finished).
    virtual int32_t stored_result();
    // Stores the result, copies it into the last-result cell the scripts
    // read, sets the finished flag and clears the second code.
    virtual void finish(int32_t outcome);
    // Whether a script entry of this name is known to the battle's script.
    virtual bool script_has_entry(const std::string& name);
    // Whether the entry is known to the named script (empty: the battle's
    // own script); without an answer of its own, the check by name alone.
    virtual bool script_has_entry(const std::string& script, const std::string& entry);
    // Appends one call to the core's script-call queue.
    virtual void queue_script_call(const std::string& target, const std::string& argument);
};

// The store-once rule: a decided outcome is stored only while the core still
// holds -3; a stored result is never replaced. Returns true when it stored.
bool settle_outcome(turn_chain_core_port& core, int32_t outcome);

// The outcome test of every builder: true when the battle is decided (the
// outcome is then stored once).
bool test_outcome(turn_chain_core_port& core);

// The five one-shot steps of a turn end, in their fixed order. Each pending
// flag is cleared before its builder runs; the first builder that returns a
// sub-phase ends the walk; the event builder runs first and last.
template <class Phase>
class turnend_order_t {
public:
    using builder_t = std::function<std::shared_ptr<Phase>()>;
    struct builders_t {
        builder_t event, summon, vital, ep;
    };

    explicit turnend_order_t(builders_t builders) : builders_(std::move(builders)) {}

    std::shared_ptr<Phase> next_sub_phase() {
        bool* flags[] = {&event_pending, &summon_pending, &vital_pending, &ep_pending, &late_event_pending};
        const builder_t* steps[] = {&builders_.event, &builders_.summon, &builders_.vital, &builders_.ep,
                                    &builders_.event};
        for (size_t i = 0; i < 5; ++i) {
            if (!*flags[i]) continue;
            *flags[i] = false;
            if (!*steps[i]) continue;
            if (auto phase = (*steps[i])()) return phase;
        }
        return nullptr;
    }

    bool event_pending = true;
    bool summon_pending = true;
    bool vital_pending = true;
    bool ep_pending = true;
    bool late_event_pending = true;

private:
    builders_t builders_;
};

// One script event of the battle group that is due now.
struct due_event_t {
    std::string target;
    std::string argument;
};

// Queues the due events in list order. An event whose target the script
// does not know is logged and left out (group files may be loose files).
// Returns how many were queued.
size_t queue_due_events(turn_chain_core_port& core, const std::vector<due_event_t>& events);

// Reinforcement settings of the battle group (reset at every group load).
struct reinforcement_settings_t {
    bool enabled = false;
    int32_t largest_count = 1;
    float chance_at_one = 1.0f;
    float chance_at_largest = 0.0f;
    int32_t calls = 1;
};

// The chance of a reinforcement with n live enemies: it runs from the chance
// at one enemy (n = 1) to the chance at the largest count (n = largest),
// (n - 1) / (largest - 1) of the way. With a largest count of 1 or less only
// one enemy can call, at the chance at one enemy.
float reinforcement_chance(const reinforcement_settings_t& settings, int32_t live_enemies);

// Whether the roll r in [0, 1) calls a reinforcement: enabled, a caller, no
// more live enemies than the largest count, and r <= the chance.
bool reinforcement_called(const reinforcement_settings_t& settings, int32_t live_enemies, bool has_caller,
                          double roll);

// Element points after the per-turn gain: indices 1 to 5, each read within
// 0..99, grow by the gain; the sums are not clamped (the field state keeps
// them as they are and reads them within 0..99); index 0 is 0.
std::vector<int32_t> gain_element_points(const std::vector<int32_t>& points, int32_t gain);

// One page of the result screen.
struct result_page_t {
    std::function<void()> callback;
    std::optional<std::string> sound;
    std::vector<std::string> lines;
};
using page_queue_t = std::deque<result_page_t>;

inline constexpr size_t kPageLines = 15;

// Splits a group of lines into pages of at most 15 lines (the first page
// may take the remainder) and puts them at the front of the queue in line
// order; only the first page carries the sound and the callback.
void push_pages(page_queue_t& queue, std::vector<std::string> lines, std::optional<std::string> sound,
                std::function<void()> callback = {});
// Puts the lines, however many, at the front of the queue as one page with
// the sound and the callback; no lines add nothing.
void push_page(page_queue_t& queue, std::vector<std::string> lines, std::optional<std::string> sound,
               std::function<void()> callback = {});

// Size of the speech balloon around L lines whose widest measures maxw
// pixels, and the position of the first line relative to its centre.
struct balloon_layout_t {
    float width = 0;
    float height = 0;
    float first_x = 0;
    float first_y = 0;
    float line_step = 24;
};
balloon_layout_t balloon_layout(int32_t widest, size_t lines);

// The edges the confirm of the result screen reads in one frame.
struct confirm_presses_t {
    bool keys = false;         // Return, keypad Enter, Escape, Backspace or Space newly pressed
    bool mouse = false;        // left or right button newly pressed
    bool pad = false;          // pad button 0 or 1 newly pressed
    bool pad_present = false;  // a game pad was opened at start-up
};
// The device of the confirm (0 mouse, 1 keyboard, 2 pad), or none. The mouse
// takes precedence over a key in the same frame.
std::optional<int32_t> confirm_device(const confirm_presses_t& presses);

}  // namespace ronsel::battle::phase
