// Fixtures of the action presentation tests: a bare battle core, stand-in
// units with their own step runners, recording fakes of the battle system, the
// unit steps and the presentation passes, and a virtual clock that runs the
// step graph from event to event and writes down when each step started.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/presentation/action_phase.h"
#include "battle/data/master_tables.h"
#include "battle/presentation/presentation_builder.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/presentation_services.h"
#include "rlib/core.h"
#include "tests/foundation/values/log_capture.h"
#include "tests/rlib/bare_core.h"

namespace presentationtest {

using namespace ronsel;
using namespace ronsel::battle;
using presentation::step_ref;
using presentation::unit_ref;

using bare_battle_t = rlibtest::bare_core_t;

// A battle unit as these tests see it: a name, a side and its step runner.
struct fake_unit_t {
    // Timings, cells and hit points are looked up by this name and the timeline prints it, so two
    // units with one name share their settings and can't be told apart.
    std::string name;
    int32_t side = 1;
    driver::drivables_t drivers;
};

// Undoes the cast made in add_unit. The pointer really leads to a fake_unit_t, so pass only units
// made there: a true unit_t would be read with the wrong layout, and no member of unit_t may be
// used through these pointers.
inline fake_unit_t& fake_of(const unit::unit_t& unit) {
    return *reinterpret_cast<fake_unit_t*>(const_cast<unit::unit_t*>(&unit));
}

struct event_t {
    // Virtual seconds, taken from the clock's now. Events are appended as steps start, so equal
    // times keep their starting order.
    double time;
    std::string what;
};

class virtual_clock_t;
// Steps reach the clock through this pointer because on_start takes no argument. The fixture sets
// it before a test and clears it after, so no step may start outside a running test.
inline virtual_clock_t* g_clock = nullptr;

// A step that writes down its start; instant steps finish at once, waits
// when the clock has run their seconds.
class recorded_step_t : public driver::drivable_t {
public:
    // held is let go when an instant step starts. A waiting step keeps it for as long as the step
    // itself lives.
    recorded_step_t(std::string what, double seconds, bool waits, std::shared_ptr<void> held = {})
        : what(std::move(what)), seconds(seconds), waits(waits), held(std::move(held)) {}
    void on_start() override;
    std::string what;
    double seconds;
    bool waits;
    // Grows only after on_start has put the step in the clock's list, so the seconds count from
    // the start of the wait, not from its creation.
    double elapsed = 0.0;
    std::shared_ptr<void> held;
};

class virtual_clock_t {
public:
    double now = 0.0;
    std::vector<event_t> events;
    // Weak, so the clock doesn't keep a dropped step alive. Finished ones stay in the list and are
    // skipped when it is read.
    std::vector<std::weak_ptr<recorded_step_t>> waits;
    std::vector<std::shared_ptr<fake_unit_t>>* units = nullptr;

    // Polls every unit's runner until nothing more finishes at this time.
    void settle() {
        // One finish can free a step of a unit polled earlier in the round, so one pass isn't
        // enough: if the first unit waits for a step of the second, it goes on in round two. Eight
        // rounds bound the work; a longer chain of this kind goes on at the next settle.
        for (int round = 0; round < 8; ++round)
            for (const auto& u : *units) u->drivers.poll();
    }
    // Runs to the next wait's end; false when no wait runs.
    bool step() {
        // Starts what can start now, so its waits are in the list before the shortest is looked
        // for.
        settle();
        double next = INFINITY;
        for (const auto& w : waits)
            if (auto s = w.lock(); s && !s->is_finished()) next = std::min(next, s->seconds - s->elapsed);
        if (!std::isfinite(next)) return false;
        // Jumps straight to the nearest end. With waits of 0.3 s and 0.5 s started together, the
        // first call moves now by 0.3 and finishes one, and the second moves it by the 0.2 left
        // over.
        now += next;
        // Gathered first and finished afterwards: a finish may start another wait, which would
        // grow the list during the loop over it and could be charged for time before its start.
        std::vector<std::shared_ptr<recorded_step_t>> done;
        for (const auto& w : waits)
            if (auto s = w.lock(); s && !s->is_finished()) {
                s->elapsed += next;
                // The margin takes up rounding from adding pieces of time; without it a wait could
                // fall short by a hair and need one more tiny step.
                if (s->elapsed >= s->seconds - 1e-12) done.push_back(s);
            }
        for (const auto& s : done) s->finish();
        settle();
        return true;
    }
    // limit counts clock steps, not seconds, and stops a graph that keeps starting waits. It is
    // tested first, so run(0) doesn't even settle.
    void run(int limit = 1000) {
        while (limit-- > 0 && step()) {
        }
    }
    // The time of the first event with this text; NaN when none.
    double first(const std::string& what) const {
        for (const auto& e : events)
            if (e.what == what) return e.time;
        // NaN compares unequal to every number, so an equality check on a step that never started
        // fails.
        return NAN;
    }
    // The timeline: one "time what" line per started step, times in
    // milliseconds rounded to whole ones.
    std::string dump() const {
        std::string out;
        for (const auto& e : events) out += std::to_string(std::lround(e.time * 1000.0)) + " " + e.what + "\n";
        return out;
    }
    std::vector<double> all(const std::string& what) const {
        std::vector<double> out;
        for (const auto& e : events)
            if (e.what == what) out.push_back(e.time);
        return out;
    }
};

// Defined after the clock because it needs the full type. shared_from_this works only on a step
// owned by a shared_ptr, which is why steps are made with make_shared.
inline void recorded_step_t::on_start() {
    g_clock->events.push_back({g_clock->now, what});
    if (waits) {
        g_clock->waits.push_back(std::static_pointer_cast<recorded_step_t>(shared_from_this()));
        return;
    }
    // Let go before finishing, so that whatever waits for this step finds its share of the object
    // already released.
    held.reset();
    finish();
}

// A null reference prints as "-", and so does a weak one that has expired by the time it is
// locked.
inline std::string name_of(const unit_ref& u) { return u ? fake_of(*u).name : "-"; }

// Turns a request for a step into one whose text spells out the arguments. The text enters the
// timeline when the step starts, not when it is asked for, so the timeline shows how the graph ran
// rather than the order in which it was built.
class recording_steps_t : public presentation::unit_steps_port {
public:
    uint64_t look = 0, caption = 0;
    int current_battle_sets = 0;
    // In order of asking, unlike the timeline, and filled by look_unit and look_full.
    std::vector<uint64_t> look_serials;

    void set_current_battle(core::core_t&) override { ++current_battle_sets; }
    uint64_t next_look_serial() override { return ++look; }
    uint64_t next_caption_serial() override { return ++caption; }
    static step_ref instant(std::string what, std::shared_ptr<void> held = {}) {
        return std::make_shared<recorded_step_t>(std::move(what), 0.0, false, std::move(held));
    }
    step_ref wait_time(core::core_t&, double seconds) override {
        // The one kind of step here that takes virtual time. to_string prints six decimals, so a
        // wait of 0.3 s is found as "wait 0.300000".
        return std::make_shared<recorded_step_t>("wait " + std::to_string(seconds), seconds, true);
    }
    step_ref look_unit(const unit_ref& u, uint64_t serial, int32_t mode, double time) override {
        look_serials.push_back(serial);
        return instant("look " + name_of(u) + " " + std::to_string(mode) + (std::isnan(time) ? " nan" : " time"));
    }
    step_ref look_full(const unit_ref& u, uint64_t serial, int32_t mode, bool flag, double time) override {
        look_serials.push_back(serial);
        return instant("full " + name_of(u) + " " + std::to_string(mode) + (flag ? " 1" : " 0") +
                       (std::isnan(time) ? " nan" : " time"));
    }
    step_ref tremble(const unit_ref& u) override { return instant("tremble " + name_of(u)); }
    step_ref play_sound(const std::string& name, float volume) override {
        // The volume is cut to three characters, not rounded: 0.75 prints as 0.7.
        return instant("sound " + name + " " + std::to_string(volume).substr(0, 3));
    }
    step_ref speak_voices(presentation::voice_pairs_t voices) override {
        std::string s = "voices";
        for (const auto& [kind, u] : voices) s += " " + std::to_string(kind) + ":" + name_of(u);
        return instant(s);
    }
    step_ref relinquish(std::shared_ptr<void> held) override { return instant("relinquish", std::move(held)); }
    // For unit A, kind 2, scale 1, no sound, volume 0.5, element 3, a forced burst and the unit B
    // the text is "hitmark A 2 1.0 - 0.5 3 burst B". The dash keeps an empty sound name from
    // shifting the later fields.
    step_ref play_hitmark(const unit_ref& u, int32_t kind, float scale, std::string sound, float volume, int32_t element,
                          bool force_burst, std::vector<std::weak_ptr<unit::unit_t>> units) override {
        std::string s = "hitmark " + name_of(u) + " " + std::to_string(kind) + " " + std::to_string(scale).substr(0, 3) +
                        " " + (sound.empty() ? "-" : sound) + " " + std::to_string(volume).substr(0, 3) + " " +
                        std::to_string(element) + (force_burst ? " burst" : "");
        for (const auto& w : units) s += " " + name_of(w.lock());
        return instant(s);
    }
    step_ref play_sign(const unit_ref& u, int32_t id, std::vector<std::weak_ptr<unit::unit_t>> units) override {
        std::string s = "signs " + name_of(u) + " " + std::to_string(id);
        for (const auto& w : units) s += " " + name_of(w.lock());
        return instant(s);
    }
    step_ref fix_units(core::core_t&, units_state_t* state, std::unique_ptr<calculator::units_fix_t> r) override;
};

// A units-fix record with a name.
struct named_fix_t : calculator::units_fix_t {
    explicit named_fix_t(std::string name) : name(std::move(name)) {}
    std::string name;
};

inline step_ref recording_steps_t::fix_units(core::core_t&, units_state_t*,
                                             std::unique_ptr<calculator::units_fix_t> r) {
    // A null or unnamed record gives "?". The record itself dies with this call; only its name
    // goes on into the step.
    auto* named = dynamic_cast<named_fix_t*>(r.get());
    return instant("fix " + (named ? named->name : std::string("?")));
}

class recording_system_t : public presentation::battle_system_port {
public:
    // Filled by make_phase and moved out by calculate, so one filling serves one run.
    calculator::calculation_t calculation;
    std::map<std::string, motion_timing_t> timings;  // by unit name; no entry: no motion
    std::shared_ptr<const motion_script_t> script;   // every motion's script
    int turnend_made = 0;

    calculator::calculation_t calculate(calculator::commands_t*, calculator::commands_t*, units_state_t*) override {
        return std::move(calculation);
    }
    std::shared_ptr<common::phase::top_level_t> make_turnend_top_level(core::core_t&,
                                                                       common::phase::device) override {
        ++turnend_made;
        return nullptr;
    }
    units_state_t* units_state(core::core_t&) override { return nullptr; }
    // Optional: while it is unset, for_each_unit visits nobody, whatever units the fixture holds.
    std::function<void(const std::function<void(const unit_ref&)>&)> list;
    void for_each_unit(core::core_t&, const std::function<void(const unit_ref&)>& visit) override {
        if (list) list(visit);
    }
    int32_t side(const unit::unit_t& u) override { return fake_of(u).side; }
    step_ref driver(const unit::unit_t& u) override { return fake_of(u).drivers.tail(); }
    std::optional<std::string> wait_trouble(const unit::unit_t&) override { return std::nullopt; }
    bool has_live_step(const unit::unit_t& u) override {
        for (const auto& s : fake_of(u).drivers.runner()->running)
            if (s) return true;
        return false;
    }
    // A timing filed under the unit's name decides whether it has a motion; the number asked for
    // isn't looked at. The animation name and the script are the same for every unit.
    std::optional<motion_entry_t> find_action_motion(const unit::unit_t& u, int32_t) override {
        if (!timings.count(fake_of(u).name)) return std::nullopt;
        motion_entry_t e;
        e.animation = "ATTACK";
        e.script = script;
        return e;
    }
    motion_timing_t motion_timing(const unit::unit_t& u, const std::string&) override {
        // operator[] adds an empty entry for an unknown name, and find_action_motion would then
        // report a motion for it, so ask here only after that call has found one.
        return timings[fake_of(u).name];
    }
};

// The action steps as instant recorded steps named after what they do
// (the fixture's units are opaque stand-ins).
class recording_action_steps_t : public presentation::action_steps_port {
public:
    using cells_t = std::vector<calculator::cell_key_t>;
    // Trims the six decimals: 2.5 stays 2.5, and 100 loses its zeros up to the point and then the
    // point. Infinity has no zeros and stays "inf". NaN is caught first because its sign could be
    // printed too.
    static std::string num(double v) {
        if (std::isnan(v)) return "nan";
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    static std::string cells(const cells_t& cs) {
        std::string s;
        for (const auto& c : cs) s += " (" + std::to_string(c.column) + "," + std::to_string(c.row) + "," + std::to_string(c.side) + ")";
        return s;
    }
    static std::string point(const win::D3DXVECTOR3& p) { return num(p.x) + "," + num(p.y) + "," + num(p.z); }
    static step_ref instant(std::string what) { return recording_steps_t::instant(std::move(what)); }

    double length = INFINITY;
    win::D3DXVECTOR3 home{0, 0, 0};
    calculator::cell_key_t own{0, 0, 1};

    step_ref play_active_anime(const unit_ref& u, const std::string& name, double hold) override {
        return instant("anime " + name_of(u) + " " + name + " " + num(hold));
    }
    double animation_length(const unit_ref&, const std::string&) override { return length; }
    // The hit record every animation carries; none by default.
    std::optional<presentation::build_context_t::hit_record_t> own_hit;
    std::optional<presentation::build_context_t::hit_record_t> hitmark_of(const unit_ref&,
                                                                          const std::string&) override {
        return own_hit;
    }
    bool alive(const unit_ref&) override { return true; }
    std::map<std::string, calculator::cell_key_t> cells_of;  // by unit name; else `own`
    float reach_of = 1.0f;
    double cast_time = 0.0;
    std::pair<double, double> walk{0.3, 0.4};
    win::D3DXVECTOR3 point_at(const unit_ref&, float f) override { return {0, 2 * f, 0}; }
    win::D3DXVECTOR3 anchor(const unit_ref&) override { return {0, 0, 0}; }
    // The point carries the arguments, so a timeline shows them: x is 100 when another unit was
    // given and 0 when not, and z is the distance, or 2 for NaN. With a target and 1.5 that prints
    // as 100,0,1.5.
    win::D3DXVECTOR3 front_of_unit(const unit_ref&, const unit_ref& other, float d) override {
        return {float(other ? 100 : 0), 0, std::isnan(d) ? 2.0f : d};
    }
    std::pair<double, double> move_times(const unit_ref&, const win::D3DXVECTOR3&) override { return walk; }
    float reach(const unit_ref&) override { return reach_of; }
    win::D3DXVECTOR3 front_of_cell(const unit_ref&, const calculator::cell_key_t& cell, float d) override {
        return {float(cell.column), float(cell.row), std::isnan(d) ? 2.0f : d};
    }
    // cast_time is a floor: with 0.4 set, 0.25 becomes 0.4 and 0.6 stays.
    double min_cast_time(const unit_ref&, double t) override { return std::max(t, cast_time); }
    std::pair<int32_t, int32_t> summon_singly_id(const unit_ref&, int32_t s) override { return {s < 0 ? -s : s, 3}; }
    step_ref approach(const unit_ref& u, const win::D3DXVECTOR3& to, double d) override {
        return instant("approach " + name_of(u) + " " + point(to) + " " + num(d));
    }
    step_ref play_passive_anime(const unit_ref& u, const std::string& name, int32_t mode, double d) override {
        return instant("passive " + name_of(u) + " " + name + " " + std::to_string(mode) + " " + num(d));
    }
    // The serial and the shared object leave no mark in the text, and this fake keeps no share of
    // the object for the step.
    step_ref show_caption(core::core_t&, uint64_t, int32_t skill, std::shared_ptr<void>) override {
        return instant("caption " + std::to_string(skill));
    }
    step_ref play_sign(const unit_ref& u, int32_t sign) override {
        return instant("sign " + name_of(u) + " " + std::to_string(sign));
    }
    std::shared_ptr<void> make_monster_picture(core::core_t&, const bt_monster_t&) override { return nullptr; }
    step_ref show_monster(core::core_t&, const bt_monster_t&, std::shared_ptr<void>) override {
        return instant("monster");
    }
    calculator::cell_key_t cell_of(const unit_ref& u) override {
        auto it = cells_of.find(name_of(u));
        return it == cells_of.end() ? own : it->second;
    }
    win::D3DXVECTOR3 position(const unit_ref&) override { return home; }
    step_ref move_straight(const unit_ref& u, const win::D3DXVECTOR3& to, double d, float ease) override {
        return instant("straight " + name_of(u) + " " + point(to) + " " + num(d) + " " + num(ease));
    }
    step_ref move_jump(const unit_ref& u, const win::D3DXVECTOR3& to, double d, float h) override {
        return instant("jump " + name_of(u) + " " + point(to) + " " + num(d) + " " + num(h));
    }
    step_ref move_helical(const unit_ref& u, const win::D3DXVECTOR3& to, double d, float a) override {
        return instant("helix " + name_of(u) + " " + point(to) + " " + num(d) + " " + num(a));
    }
    step_ref look_units(const unit_ref& u, uint64_t, int32_t mode, const win::D3DXVECTOR3& centre,
                        const presentation::unit_refs_t& us, double time) override {
        std::string s = "look units " + name_of(u) + " " + std::to_string(mode) + " " + point(centre) + " " + num(time);
        for (const auto& x : us) s += " " + name_of(x);
        return instant(s);
    }
    step_ref look_points(const unit_ref& u, uint64_t, const cells_t& cs, double time) override {
        return instant("look points " + name_of(u) + " " + num(time) + cells(cs));
    }
    step_ref play_singly(const unit_ref& u, int32_t id, int32_t argument) override {
        return instant("singly " + name_of(u) + " " + std::to_string(id) + " " + std::to_string(argument));
    }
    step_ref play_effect(const unit_ref& u, int32_t entry, const calculator::cell_key_t&, const cells_t&,
                         const presentation::unit_refs_t& units, const presentation::unit_refs_t& hit) override {
        return instant("effect " + name_of(u) + " " + std::to_string(entry) + " " + std::to_string(units.size()) + " " +
                       std::to_string(hit.size()));
    }
    step_ref play_hide(core::core_t&, const presentation::unit_refs_t& units, std::shared_ptr<void>) override {
        return instant("hide " + std::to_string(units.size()));
    }
    step_ref colored_z(core::core_t&, const presentation::unit_refs_t& units, std::shared_ptr<void>) override {
        return instant("zcolour " + std::to_string(units.size()));
    }
    step_ref speak_voice(const unit_ref& u, int32_t kind) override {
        return instant("voice " + name_of(u) + " " + std::to_string(kind));
    }
    step_ref speak_names_voice(const std::string& name) override { return instant("named voice " + name); }
    step_ref call_adv(core::core_t&, const std::string& name, const std::string& label) override {
        return instant("script " + name + " " + label);
    }
    step_ref hreverse(const unit_ref& u, bool turned) override {
        return instant("reverse " + name_of(u) + (turned ? " 1" : " 0"));
    }
    step_ref fix_conditions(core::core_t&, units_state_t*, std::unique_ptr<calculator::conditions_fix_t>) override {
        return instant("fix conditions");
    }
    std::map<std::string, float> hps;  // by unit name; else 100
    float max_hp_of = 100.0f;
    bool jumps = false;
    // A new object on each call, so two tokens of one unit are never the same, and a token lives
    // only as long as the caller keeps it.
    std::shared_ptr<void> body_token(const unit_ref&) override { return std::make_shared<int>(0); }
    float hp(const unit_ref& u) override {
        auto it = hps.find(name_of(u));
        return it == hps.end() ? 100.0f : it->second;
    }
    float max_hp(const unit_ref&) override { return max_hp_of; }
    bool can_jump(const unit_ref&) override { return jumps; }
    step_ref walk_home(const unit_ref& u, double seconds, bool jump) override {
        return instant("home " + name_of(u) + " " + num(seconds) + (jump ? " jump" : " run"));
    }
    step_ref fadeout_end(const unit_ref& u, bool dead) override {
        return instant("fade " + name_of(u) + (dead ? " dead" : ""));
    }
    step_ref popup_miss(const unit_ref& u) override { return instant("miss " + name_of(u)); }
    // The sign comes from negative, not from value, so pass the amount without a sign: kind 1,
    // negative and 30 print "number A hp -30". A kind other than 1 prints as mp.
    step_ref popup_value(const unit_ref& u, int32_t kind, bool negative, bool style, int32_t value) override {
        return instant(std::string("number ") + name_of(u) + (kind == 1 ? " hp " : " mp ") + (negative ? "-" : "+") +
                       std::to_string(value) + (style ? " style" : ""));
    }
    step_ref show_counter(core::core_t&, uint32_t a, uint32_t b, float bonus, std::weak_ptr<void>) override {
        return instant("counter " + std::to_string(a) + " " + std::to_string(b) + " " + num(bonus));
    }
    step_ref fix_unit(const unit_ref& u, const calculator::unit_fix_t& f) override {
        return instant("fix unit " + name_of(u) + " " + num(f.hp_after));
    }
};

// What each build looked like when its passes ran.
struct build_record_t {
    std::string actor;
    bool next_has_streak, next_has_early_fix, has_previous;
    double launch, end;
    std::vector<double> hits;
    uint64_t look_serial;
};

// Passes that mark the motion start, keep the stand-in's motion length and
// closing, and let a test add to a pass.
class recording_passes_t : public presentation::presentation_passes {
public:
    std::vector<build_record_t> builds;
    std::function<void(presentation::build_context_t&)> on_plan, on_numbers, after_closing;
    std::vector<std::vector<double>> slot_keys;

    void plan_approach(presentation::build_context_t& c) override {
        if (on_plan) on_plan(c);
    }
    void plan_prelude(presentation::build_context_t&) override {}
    void opening(presentation::build_context_t&) override {}
    void motion_script(presentation::build_context_t& c) override {
        // Put on the chain before the inherited pass runs, so the time of "motion A" in the
        // timeline marks where A's motion begins.
        c.start_on_chain(recording_steps_t::instant("motion " + name_of(c.actor)));
        presentation_passes::motion_script(c);
        // Recorded after the inherited pass, so launch, end and hits are the values it leaves;
        // later changes to the context don't show here.
        builds.push_back({name_of(c.actor), c.next_has_streak, c.next_has_early_fix, c.previous != nullptr,
                          c.launch, c.end, c.hits, c.look_serial});
    }
    void hit_marks(presentation::build_context_t&) override {}
    void numbers_and_voices(presentation::build_context_t& c) override {
        if (on_numbers) on_numbers(c);
    }
    void closing(presentation::build_context_t& c) override {
        // The inherited closing runs first, then the hook, and the slot times are read last, so
        // slots added by the hook are among the keys.
        presentation_passes::closing(c);
        if (after_closing) after_closing(c);
        std::vector<double> keys;
        for (const auto& [t, node] : c.slots) keys.push_back(t);
        slot_keys.push_back(keys);
    }
};

class PresentationTest : public valuestest::LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        battle = pre_shared_make<bare_battle_t>();
        clock.units = &units;
        g_clock = &clock;
        presentation::install_battle_system(&system);
        presentation::install_unit_steps(&steps);
        presentation::install_passes(&passes);
        presentation::install_action_steps(&action_steps);
    }
    void TearDown() override {
        // The phase and the units go first, while the ports and the clock pointer are still set
        // for anything their destruction touches. The ports are then cleared, because they point
        // to members of this fixture and would dangle in the next test.
        phase.reset();
        units.clear();
        presentation::install_battle_system(nullptr);
        presentation::install_unit_steps(nullptr);
        presentation::install_passes(nullptr);
        presentation::install_action_steps(nullptr);
        g_clock = nullptr;
        battle.reset();
        LogTest::TearDown();
    }

    unit_ref add_unit(const std::string& name, int32_t side = 1) {
        auto u = std::make_shared<fake_unit_t>();
        u->name = name;
        u->side = side;
        units.push_back(u);
        // Shares ownership with the fake unit but shows its address as a unit_t, so the last owner
        // still deletes a fake_unit_t. The same unit sits in units, where the clock polls it.
        return unit_ref(u, reinterpret_cast<unit::unit_t*>(u.get()));
    }
    // A unit's motion: launch, hits, end.
    void motion(const std::string& name, double launch, std::vector<double> hits, double end) {
        // Filed by name, so it can come before or after add_unit; a second call for a name
        // replaces the first.
        motion_timing_t t;
        t.launch = launch;
        t.hits = std::move(hits);
        t.end = end;
        system.timings[name] = t;
    }
    static std::shared_ptr<calculator::action_view_t> action(const unit_ref& actor, std::vector<unit_ref> targets = {}) {
        auto r = std::make_shared<calculator::action_view_t>();
        r->unit = actor;
        r->unit_ptr = actor.get();
        for (const auto& t : targets) {
            calculator::action_unit_view_t d;
            d.unit = t;
            d.unit_ptr = t.get();
            r->targets.push_back(std::move(d));
        }
        return r;
    }
    void make_phase(std::vector<std::shared_ptr<calculator::action_view_t>> actions,
                    std::vector<std::unique_ptr<calculator::units_fix_t>> fixes = {}) {
        // Filled first: run_action gets null for its last three arguments, so the actions can
        // reach it only through the installed system's calculate.
        system.calculation.actions = std::move(actions);
        system.calculation.units_fixes = std::move(fixes);
        // phase:: names the namespace although a member is called phase too: a name before :: is
        // looked up only among namespaces and types.
        std::shared_ptr<common::phase::top_level_t> out =
            phase::run_action(*battle, common::phase::device::mouse, nullptr, nullptr, nullptr);
        // The cast is unchecked, so run_action has to return this type here. A null result stays
        // null.
        phase = std::static_pointer_cast<phase::animation_top_level_t>(out);
    }
    // One running frame of the core's advancers.
    void advance_frame(double seconds = 0.016) {
        // Moves the core's own advancers, not the virtual clock: now stays put and the recorded
        // waits don't get shorter.
        inputter::state_t s;
        s.frame_elapsed = s.elapsed = seconds;
        s.running = true;
        battle->advancers.for_each([&](advancer::node_t& n) { n.advance(s); });
    }

    std::shared_ptr<bare_battle_t> battle;
    std::vector<std::shared_ptr<fake_unit_t>> units;
    virtual_clock_t clock;
    recording_system_t system;
    recording_steps_t steps;
    recording_passes_t passes;
    recording_action_steps_t action_steps;
    std::shared_ptr<phase::animation_top_level_t> phase;
};

}  // namespace presentationtest
