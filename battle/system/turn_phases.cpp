/*
 * Drives a battle from its opening to its result pages as a chain of top-level stages, where
 * next() of one stage makes the stage that follows. The opening leads to upkeep, upkeep to command
 * input, and turn end back to upkeep; upkeep and turn end go to the closing instead once
 * test_outcome reports a result. Turn end builds its sub-phases one at a time through
 * next_sub_phase, and a builder answers null when it has nothing to do. Battle, roster and screen
 * are reached through the installed port, which must be in place before a stage is made because
 * the constructors already call it.
 */
#include "battle/system/turn_phases.h"

#include "battle/system/battle_system.h"
#include "battle/data/bt_text.h"
#include "battle/system/presentation_hooks.h"
#include "battle/system/port.h"
#include "battle/system/reinforcements.h"
#include "battle/system/result_lines.h"
#include "battle/system/unit_body.h"
#include "contracts/contract.h"
#include "foundation/system/random.h"
#include "media/input/di_application.h"
#include "media/input/input_presses.h"
#include "shell/window_services.h"

namespace ronsel::battle::phase {

namespace {
// A function-local static, so the fallback port is built at its first use and does not depend on
// the start-up order of other globals.
turn_phases_port& turn_phases_default() {
    static turn_phases_port s;
    return s;
}
// Functions fetch the port again when they run, so a newly installed one serves the calls that
// come after it.
contracts::ContractSwitch<turn_phases_port, turn_phases_default> g_turn_phases;

// Scan codes of the confirm keys: Return, keypad Enter, Escape, Backspace, Space.
constexpr unsigned kConfirmKeys[] = {0x1C, 0x9C, 0x01, 0x0E, 0x39};

// The result pages of the battle's results, in the battle texts: format
// texts of group 0, names of group 1, a gem's name is item 3 of its text.
page_queue_t battle_result_pages(const unit::finalize_results_t& results) {
    // Holds the plain numbers of the results; texts are looked up through the three callbacks
    // below, so the page maker asks for the ones it needs.
    rewards_t rewards;
    for (const auto& r : results.units) {
        // The list may hold null entries; they give no reward row here and no refresh below.
        if (!r) continue;
        rewards.units.push_back({r->unit_id, r->experience, r->level_before, r->level_after, r->raised, r->new_skills});
    }
    rewards.items = results.gems;
    result_texts_t texts;
    // An empty text is answered as nullopt, which lets the page maker tell a missing format from a
    // usable one. Names and gem names are passed on even when empty.
    texts.format = [](int32_t number) -> std::optional<std::string> {
        const basic_string_t<char>& text = find_bt_text(0, number);
        if (text.empty()) return std::nullopt;
        return std::string(text.c_str());
    };
    texts.name = [](int32_t id) { return std::string(find_bt_text(1, id).c_str()); };
    texts.gem_name = [](int32_t id) { return std::string(find_bt_text_item(1, id, 3).c_str()); };
    // The level-up page shows every rewarded unit that still exists as it is now.
    std::vector<std::weak_ptr<unit::unit_t>> rewarded;
    for (const auto& r : results.units)
        if (r) rewarded.push_back(r->unit);
    // The closure owns a copy of the weak list, because it may run long after this function has
    // returned. It must not keep units alive, and it skips those already gone.
    auto refresh = [rewarded] {
        for (const auto& weak : rewarded)
            if (auto u = weak.lock()) u->apply_visual_status(u->snapshot_visual_status());
    };
    return make_result_pages(rewards, texts, refresh);
}

// True in the frame the button goes down: bit 0x80 marks a held button and must be set now and
// clear in the previous state, so a button kept down counts once.
bool mouse_pressed(const DIApplication& in, int button) {
    return (in.mouseState.rgbButtons[button] & 0x80) && !(in.prevMouseState.rgbButtons[button] & 0x80);
}
}  // namespace

turn_phases_port& turn_phases() { return g_turn_phases.get(); }
void install_turn_phases(turn_phases_port* port) { g_turn_phases.set(port); }

// The command input belongs to the battle presentation.
top_ref turn_phases_port::make_input_top_level(core::core_t& core, device by) {
    // Without an installed hook there is no input stage to make, and the answer is null.
    if (!presentation_hooks().make_input_top_level) return nullptr;
    return presentation_hooks().make_input_top_level(core, by);
}
// Without a battle in play (battle_phases_t answers while one runs) there is
// nothing to show, say or advance.
void turn_phases_port::show_element_indicators(bool) {}
bool turn_phases_port::play_side_voice(int32_t, int32_t) { return false; }
void turn_phases_port::begin_turn() {}
void turn_phases_port::prune_cursor_requests() {}
std::vector<due_event_t> turn_phases_port::collect_due_events() {
    // The local shared_ptr keeps the battle alive while its events are collected.
    std::shared_ptr<system_t> battle = battle_in_play();
    if (!battle) return {};
    std::vector<due_event_t> events;
    for (event_pair_t& pair : collect_turn_events(*battle, battle->turn_number, false))
        events.push_back({std::move(pair.first), std::move(pair.second)});
    return events;
}
reinforcement_settings_t turn_phases_port::reinforcement_settings() { return reinforcement_rule(); }
turn_phases_port::roster_call_t turn_phases_port::reinforcement_roster() {
    roster_call_t call;
    // Without such a battle the default call goes back: zero live enemies and an expired caller,
    // at which build_summon_phase stops before its roll.
    if (std::shared_ptr<system_t> running = reinforcing_battle()) {
        reinforcement_roster_t roster = battle::reinforcement_roster(*running);
        call.live_enemies = roster.live_foes;
        call.caller = roster.caller;
    }
    return call;
}
std::vector<std::weak_ptr<unit::unit_t>> turn_phases_port::add_reinforcements(int32_t count) {
    std::vector<std::weak_ptr<unit::unit_t>> added;
    if (std::shared_ptr<system_t> running = reinforcing_battle())
        for (const auto& u : summon_units(*running, count)) added.push_back(u);
    return added;
}
// No battle: no caller to present, no unit step running, no roster for a
// vital step, no element points.
void turn_phases_port::present_call(const std::shared_ptr<unit::unit_t>&,
                                    const std::vector<std::weak_ptr<unit::unit_t>>&) {}
bool turn_phases_port::is_busy(const std::shared_ptr<unit::unit_t>&) { return false; }
std::shared_ptr<common::phase::phase_t> turn_phases_port::build_vital_phase(const top_ref&, device) {
    return nullptr;
}
int32_t turn_phases_port::element_point_gain() { return 0; }
// Keeps the six-entry shape that ep_phase_t relies on when it works with indexes 1 to 5.
std::vector<int32_t> turn_phases_port::element_points() { return std::vector<int32_t>(6, 0); }
void turn_phases_port::set_element_point(int32_t, int32_t) {}
// The battle's gauge (battle_phases_t answers while a battle runs).
void turn_phases_port::update_element_power(const std::vector<int32_t>& values) {
    if (std::shared_ptr<system_t> battle = battle_in_play()) battle->pop_element_points(values);
}
page_queue_t turn_phases_port::result_pages() {
    std::shared_ptr<system_t> battle = battle_in_play();
    if (!battle) return {};
    return battle_result_pages(*finalize_results(*battle));
}
// No battle: no party to frame, no voice played yet, the switch at its default.
void turn_phases_port::frame_party_camera() {}
// A huge number stands for "not played", so a comparison with any ordinary limit sees the voice as
// long past.
double turn_phases_port::voice_seconds_since(int32_t) { return 1e9; }
bool turn_phases_port::result_voice_on() { return true; }

void play_result_voice() {
    turn_phases_port& port = turn_phases();
    // The side follows from the stored result, the time since a voice of kind 15 and the switch;
    // an empty answer means silence.
    if (auto side = result_voice_side(port.stored_result(), port.voice_seconds_since(15), port.result_voice_on()))
        port.play_side_voice(*side, 2);
}
void turn_phases_port::set_auto_mode(int32_t mode) {
    if (auto battle = port::current_battle()) battle->set_auto(mode);
}
// No battle: no speed to reset, no screen for the result balloon or its sounds.
void turn_phases_port::reset_speed() {}
int32_t turn_phases_port::measure_line(const std::string&) { return 0; }
std::shared_ptr<void> turn_phases_port::show_balloon(const balloon_layout_t&, const std::vector<std::string>&) {
    return nullptr;
}
void turn_phases_port::play_se(const std::string&) {}

// ---- opening

opening_top_level_t::opening_top_level_t(const std::shared_ptr<opening_top_level_t>& self, core::core_t& core,
                                         device by)
    : top_level_t(self, core, by, "opening top level") {
    pre_shared_make<common::phase::time_phase_t>(self, device::mouse, 0.5, nullptr, false);
    turn_phases().show_element_indicators(false);
    // The battle-start voice comes from the enemy side when one may speak.
    if (!turn_phases().play_side_voice(2, 1)) turn_phases().play_side_voice(1, 1);
}

top_ref opening_top_level_t::next(device by) { return make_upkeep_top_level(*mode(), by); }

// ---- upkeep

upkeep_top_level_t::upkeep_top_level_t(const std::shared_ptr<upkeep_top_level_t>& self, core::core_t& core,
                                       device by)
    : top_level_t(self, core, by, "upkeep top level") {
    // special_pending still has its initial value true while begin_turn runs and is cleared right
    // after. With the two lines swapped, begin_turn would find the flag already spent.
    turn_phases().begin_turn();
    special_pending = false;
}

top_ref upkeep_top_level_t::next(device by) {
    // Tested when the stage is left, after begin_turn, so a battle decided during upkeep goes to
    // the closing without asking for a command.
    if (!test_outcome(turn_phases())) return turn_phases().make_input_top_level(*mode(), by);
    return make_closing_top_level(*mode(), by);
}

// ---- turn end

turnend_top_level_t::turnend_top_level_t(const std::shared_ptr<turnend_top_level_t>& self, core::core_t& core,
                                         device by)
    : top_level_t(self, core, by, "turnend top level"),
      order_({[this] { return build_event_phase(shared_from_this(), by_); },
              [this] { return build_summon_phase(shared_from_this(), by_); },
              [this] { return turn_phases().build_vital_phase(shared_from_this(), by_); },
              [this] { return build_ep_phase(shared_from_this(), by_); }}) {
    turn_phases().prune_cursor_requests();
    // The first sub-phase is built inside the constructor, so the builders call shared_from_this()
    // before construction has ended. That relies on the stage being made through pre_shared_make.
    next_sub_phase(by);
}

std::shared_ptr<common::phase::phase_t> turnend_top_level_t::next_sub_phase(device by) {
    // The builders in order_ take no arguments, so the device has to be stored before one of them
    // runs.
    by_ = by;
    return order_.next_sub_phase();
}

top_ref turnend_top_level_t::next(device by) {
    // The outcome is asked for again here because it may have been settled since the turn end
    // began.
    if (!test_outcome(turn_phases())) return make_upkeep_top_level(*mode(), by);
    return make_closing_top_level(*mode(), by);
}

turnchange_phase_t::turnchange_phase_t(const std::shared_ptr<turnchange_phase_t>& self, const top_ref& owner,
                                       device by, const char* name)
    : phase_t(self, owner, by, name, false) {
    // The aliasing pointer addresses the advancer base but shares ownership with self. The list
    // takes it weakly, so being registered does not keep a finished phase alive.
    if (core::core_t* m = mode()) m->advancers.add_weak(std::shared_ptr<advancer::node_t>(self, this));
}

void turnchange_phase_t::proceed(device by) {
    std::shared_ptr<common::phase::phase_t> next;
    auto top = owner();
    // Under another kind of owner the cast fails and next stays null. The following sub-phase is
    // built before switch_to, so effects of its builder, such as queued events, happen while this
    // phase is still in place.
    if (auto* turnend = dynamic_cast<turnend_top_level_t*>(top.get())) next = turnend->next_sub_phase(by);
    switch_to(by, next);
}

event_phase_t::event_phase_t(const std::shared_ptr<event_phase_t>& self, const top_ref& owner, device by)
    : turnchange_phase_t(self, owner, by, "event") {
    activate(by);
}

void event_phase_t::advance(inputter::state_t& state) {
    // Needs on_top as well as running, unlike the other sub-phases here: while something else lies
    // above the battle, this phase holds the turn end back.
    if (!is_open() || !(state.running && state.on_top)) return;
    proceed(device::mouse);
}

ep_phase_t::ep_phase_t(const std::shared_ptr<ep_phase_t>& self, const top_ref& owner, device by, int32_t gain)
    : turnchange_phase_t(self, owner, by, "ep") {
    // The gain is applied and written back before activation, so the points are final when the
    // half-second display begins.
    std::vector<int32_t> points = gain_element_points(turn_phases().element_points(), gain);
    // Indexes 1 to 5 are stored one by one; entry 0 is not, but it still travels in the list given
    // to update_element_power.
    for (int32_t i = 1; i < 6; ++i) turn_phases().set_element_point(i, points[size_t(i)]);
    turn_phases().update_element_power(points);
    activate(by);
}

void ep_phase_t::advance(inputter::state_t& state) {
    if (!is_open() || !state.running) return;
    // Counts elapsed time, not frames: at 0.2 s a frame, 0.5 falls to 0.3, then 0.1, then below
    // zero, so the third frame proceeds.
    wait -= state.elapsed;
    if (wait <= 0) proceed(device::mouse);
}

std::shared_ptr<common::phase::phase_t> build_event_phase(const top_ref& top, device by) {
    // Comes first so that a decided battle neither collects nor queues events on its way to the
    // closing.
    if (test_outcome(turn_phases())) return nullptr;
    std::vector<due_event_t> events = turn_phases().collect_due_events();
    if (events.empty()) return nullptr;
    // Queued before the phase is made; the phase carries no events itself and just waits.
    queue_due_events(turn_phases(), events);
    return pre_shared_make<event_phase_t>(top, by);
}

double reinforcement_roll() {
    static xorshift128_t generator;  // seeded from the clock at its first use
    // The divisor is 2 to the power 52. The largest 52-bit value divided by it is still below 1,
    // so a roll of exactly 1 cannot occur.
    return generator.next_uint52() * (1.0 / 4503599627370496.0);
}

std::shared_ptr<common::phase::phase_t> build_summon_phase(const top_ref& top, device by) {
    reinforcement_settings_t settings = turn_phases().reinforcement_settings();
    if (!settings.enabled) return nullptr;
    if (test_outcome(turn_phases())) return nullptr;
    turn_phases_port::roster_call_t roster = turn_phases().reinforcement_roster();
    bool has_caller = !roster.caller.expired();
    // Equality passes: with largest_count 3, three live enemies still reach the roll and four do
    // not. The roll comes after these tests, so a turn refused here takes no number from the
    // generator.
    if (!has_caller || roster.live_enemies > settings.largest_count) return nullptr;
    if (!reinforcement_called(settings, roster.live_enemies, has_caller, reinforcement_roll())) return nullptr;
    return pre_shared_make<summon_phase_t>(top, by, roster.caller);
}

summon_phase_t::summon_phase_t(const std::shared_ptr<summon_phase_t>& self, const top_ref& owner, device by,
                               std::weak_ptr<unit::unit_t> caller)
    : turnchange_phase_t(self, owner, by, "summon"), caller_(std::move(caller)) {
    // Activation belongs in this constructor and not in the base one: there caller_ would not be
    // set yet, and a virtual call would not reach this class's on_activate.
    activate(by);
}

void summon_phase_t::on_activate(device) {
    // Once the roll has succeeded at least one unit is asked for, so a setting of 0 counts as 1.
    int32_t calls = std::max(1, turn_phases().reinforcement_settings().calls);
    std::vector<std::weak_ptr<unit::unit_t>> added = turn_phases().add_reinforcements(calls);
    if (added.empty()) {
        // Nothing arrived, so there is nothing to present; dropping the caller lets advance
        // proceed without a wait.
        caller_.reset();
        return;
    }
    if (auto caller = caller_.lock()) turn_phases().present_call(caller, added);
}

void summon_phase_t::advance(inputter::state_t& state) {
    if (!is_open() || !state.running) return;
    // A caller that no longer exists ends the wait. Otherwise the phase stays for as long as wait_
    // says so, judging by the busy state and the elapsed time.
    if (auto caller = caller_.lock())
        if (wait_.goes_on(turn_phases().is_busy(caller), wait_trouble(*caller), state.elapsed)) return;
    proceed(device::mouse);
}

std::shared_ptr<common::phase::phase_t> build_ep_phase(const top_ref& top, device by) {
    if (test_outcome(turn_phases())) return nullptr;
    int32_t gain = turn_phases().element_point_gain();
    // A gain of zero or less skips the whole phase, and with it the write-back and the display.
    if (gain <= 0) return nullptr;
    return pre_shared_make<ep_phase_t>(top, by, gain);
}

// ---- closing

closing_top_level_t::closing_top_level_t(const std::shared_ptr<closing_top_level_t>& self, core::core_t& core,
                                         device by)
    : top_level_t(self, core, by, "closing top level") {
    turn_phases_port& port = turn_phases();
    port.show_element_indicators(false);
    port.prune_cursor_requests();
    double first_wait = 1.0;
    // Fetched before the delays are made, since the queue decides both whether there is a result
    // phase and the length of the first delay: 0.5 s with pages, 1.0 s without.
    page_queue_t pages = port.result_pages();
    if (!pages.empty()) {
        port.frame_party_camera();
        pre_shared_make<result_phase_t>(self, by, std::move(pages));
        first_wait = 0.5;
    }
    // Both callbacks capture nothing and ask for the port afresh, so they do not depend on the
    // reference held by this constructor.
    pre_shared_make<common::phase::time_phase_t>(
        self, by, first_wait, [](device) { turn_phases().frame_party_camera(); }, false);
    pre_shared_make<common::phase::time_phase_t>(
        self, by, 0.5, [](device) { play_result_voice(); }, false);
}

result_phase_t::result_phase_t(const std::shared_ptr<result_phase_t>& self, const top_ref& owner, device by,
                               page_queue_t pages)
    : phase_t(self, owner, by, "result", false), inputter::node_t(7), pages_(std::move(pages)) {
    if (mode() && mode()->input_root) mode()->input_root->add_weak(std::shared_ptr<inputter::node_t>(self, this));
    turn_phases().prune_cursor_requests();
    turn_phases().set_auto_mode(0);
    turn_phases().reset_speed();
}

void result_phase_t::on_activate(device) { show_next_page(); }
// Dropping the handles takes the balloon off the screen, also when pages are still left.
void result_phase_t::on_deactivate(device) { shown_.clear(); }

bool result_phase_t::show_next_page() {
    // On false the last balloon stays up; input clears it before ending the stage.
    if (pages_.empty()) return false;
    // The page leaves the queue before it is shown, so pages_left() no longer counts it when its
    // callback runs.
    result_page_t page = std::move(pages_.front());
    pages_.pop_front();
    shown_.clear();
    int32_t widest = 0;
    for (const std::string& line : page.lines) widest = std::max(widest, turn_phases().measure_line(line));
    balloon_layout_t layout = balloon_layout(widest, page.lines.size());
    // A null handle is not stored; without a screen the pages still advance, unseen.
    if (auto balloon = turn_phases().show_balloon(layout, page.lines)) shown_.push_back(std::move(balloon));
    turn_phases().play_se(page.sound ? *page.sound : "se001");
    if (page.callback) page.callback();
    return true;
}

bool result_phase_t::input(inputter::state_t& state) {
    // Input already consumed, an inactive phase or no input object gives false and leaves the
    // state untouched.
    if (!state.input_available || !is_active() || !g_DIApplication) return false;
    const DIApplication& in = *g_DIApplication;
    confirm_presses_t presses;
    for (unsigned key : kConfirmKeys) presses.keys = presses.keys || is_key_newly_pressed(in, key);
    presses.mouse = mouse_pressed(in, 0) || mouse_pressed(in, 1);
    presses.pad = is_pad_button_newly_pressed(in, 0) || is_pad_button_newly_pressed(in, 1);
    presses.pad_present = shell::is_pad_available();
    std::optional<int32_t> dev = confirm_device(presses);
    if (!dev) return false;
    // Marked as consumed before the page turns, so one press turns one page and is not offered
    // again to other readers of this state.
    state.input_available = false;
    if (show_next_page()) return true;
    // No page was left. With two pages, activation shows the first, one press shows the second,
    // and the next press arrives here and ends the closing.
    turn_phases().play_se("se001");
    shown_.clear();
    end_top_level(device(*dev));
    return true;
}

// ---- factories

void start_opening(core::core_t& core) {
    auto top = pre_shared_make<opening_top_level_t>(core, device::mouse);
    top->resume(device::mouse);
}

top_ref make_upkeep_top_level(core::core_t& core, device by) { return pre_shared_make<upkeep_top_level_t>(core, by); }
top_ref make_turnend_top_level(core::core_t& core, device by) {
    return pre_shared_make<turnend_top_level_t>(core, by);
}
top_ref make_closing_top_level(core::core_t& core, device by) {
    return pre_shared_make<closing_top_level_t>(core, by);
}

}  // namespace ronsel::battle::phase
