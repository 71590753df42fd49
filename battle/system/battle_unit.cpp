// The battle unit: construction from the unit data, vitals, permissions,
// command lists with the automatic weights, the end-of-battle result and
// voices. The visual body answers the geometric questions (unit_body.cpp).
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "battle/data/battle_ids.h"
#include "battle/system/battle_system.h"
#include "battle/system/field_state.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_conditions.h"
#include "battle/data/unit_data.h"
#include "battle/system/unit_peers.h"
#include "foundation/system/clock.h"
#include "foundation/system/random.h"
#include "foundation/values/numeric.h"
#include "media/sound/sound_names.h"

namespace ronsel::battle::unit {

namespace {

// Command ids the unit makes itself.
constexpr int32_t kDefendSkill = 0x1000051;
// Given to special_command_b, which passes it on without looking at permissions.
constexpr int32_t kSpecialSkillB = 0x1000052;
constexpr int32_t kFrontCounterDefault = 0x1000031;
constexpr int32_t kBackCounterDefault = 0x1000032;

// Conditions and field conditions the permissions test.
constexpr int32_t kStrayCondition = 0x2000011;
constexpr int32_t kSilenceCondition = 0x2000012;
constexpr int32_t kMuteCondition = 0x2000014;
// Sets p[5], for which auto_commands offers the normal attack and nothing else.
constexpr int32_t kAutoCondition = 0x2000101;
constexpr int32_t kPermissionCondition9 = 0x2000103;
// Works in both directions: with it only skills with flag bit 17 are open, and without it exactly
// those are closed.
constexpr int32_t kSkillGateCondition = 0x2000107;
// Closes skills of flag bit 15, and those of bit 4 without bits 14 and 15, unless bit 18 exempts
// them.
constexpr int32_t kFieldCondition7 = 0x2400002;
// Closes skills of flag bit 14 unless bit 18 exempts them.
constexpr int32_t kFieldCondition8 = 0x2400001;

// btSkill flag bits the command check reads.
constexpr uint32_t kFlagBit4 = 1u << 4;
constexpr uint32_t kFlagBit14 = 1u << 14;
constexpr uint32_t kFlagBit15 = 1u << 15;
constexpr uint32_t kFlagBit17 = 1u << 17;
constexpr uint32_t kFlagBit18 = 1u << 18;
constexpr uint32_t kCareSkill = 1u << 24;

xorshift128_t& unit_random() {
    // One generator serves all units, so each reseed moves the sequence on for the next unit that
    // asks.
    static xorshift128_t generator;
    return generator;
}

// When each kind of voice last started, on the game's clock.
std::map<int32_t, double>& voice_start_times() {
    static std::map<int32_t, double> times;
    return times;
}

int32_t nearest_even(double v) {
    // NaN gives 0. Under the default rounding mode ties go to the even neighbour, so 2.5 becomes 2
    // and 3.5 becomes 4.
    if (!(v == v)) return 0;
    return trunc_to_int32(std::nearbyint(v));
}

std::shared_ptr<core::core_t> lock(const std::weak_ptr<core::core_t>& w) { return w.lock(); }

}  // namespace

// ---- construction and destruction

std::shared_ptr<unit_t> unit_t::make(field_state_t& field, const std::shared_ptr<core::core_t>& battle,
                                     const std::shared_ptr<unit_dat_t>& data, const bt_unit_t* record, float scale,
                                     const grid_position_t& cell, uint32_t options) {
    auto u = std::make_shared<unit_t>();
    // The unit needs its own weak handle before the steps below, and finalize and the faced
    // indicator later get their shared pointer from it. A unit made without this function would
    // have none.
    u->self = u;
    u->core = battle;
    u->data = data;
    u->record = record;
    u->scale = scale;

    const grid_rect_t rect = grid_rect(cell);
    // Stays 0 when equipment slot 1 is empty or its item has no table record.
    int32_t picture = 0;
    if (const int32_t item = data->equipment(1))
        if (const bt_equip_t* e = find_bt_equip(item)) picture = e->picture;
    u->body = std::make_shared<detail::outer_t>(battle, record, scale, picture, cell.side,
                                                win::D3DXVECTOR3{rect.x, rect.y, rect.z});

    u->conditions_ = conditions_ti::make(u.get(), data.get());

    u->field = &field;
    u->unit_id = data->race_id();
    // Race flag bit 1 chooses a serial asked for by unit id; other races take the field's running
    // serial.
    u->serial = (data->race().flags & 2u) ? field.next_serial(u->unit_id) : field.running_serial();
    u->class_word = data->variant();
    u->side = cell.side;
    u->grid_x = cell.x;
    u->grid_y = cell.y;
    u->home_side = cell.side;
    u->options = options;
    u->voice_set = data->race().variant;  // btRace +4
    u->defeat_tally = cell.side != 1;
    u->shown_.unit_id = u->unit_id;
    u->shown_.attack_element = data->attack_element();
    u->shown_.level = data->level();

    u->reseed();
    // A unit never enters with a dead record: it gets 1 HP. This has to come before the first
    // snapshot below, which is taken from the data.
    if (!data->is_alive()) data->set_hp(1.0f);
    // The data gets only a weak link to the conditions, and the destructor takes it back, since
    // the data can be held by others after the unit is gone.
    data->set_passive_source(std::weak_ptr<has_passive_t>(u->conditions_));
    u->apply_visual_status(u->snapshot_visual_status());

    // Only side 1 units whose race has flag bit 0 get the memo. It also decides who takes part in
    // the end-of-battle result, because finalize returns nothing without it.
    if (cell.side == 1 && (data->race().flags & 1u)) {
        u->level_memo_ = std::make_unique<level_memo_t>();
        // Key 0 holds the unit's own level; the other keys are gem ids. finalize builds its map of
        // present levels with the same keys.
        u->level_memo_->levels[0] = data->level();
        for (const auto& [gem, growth] : data->gems()) u->level_memo_->levels[gem] = growth.level;
        u->level_memo_->skills = data->skills();
        // finalize looks for new skills with a binary search, which needs this order.
        std::sort(u->level_memo_->skills.begin(), u->level_memo_->skills.end());
    }
    // Comes last because it reads the record, the data and the body set above.
    u->make_attendant();
    return u;
}

unit_t::~unit_t() {
    // The body is still needed here to give the position, so this runs before any member is
    // destroyed.
    if (body) record_last_position(self, body->body().point_at(0.5f));
    if (observers_) observers_->broadcast([&](unit_observer_t& o) { o.unit_going(*this); });
    if (data) {
        // Detaches the passive source and leaves a fallen unit's data with 1 HP, so that whoever
        // still holds the data finds it alive.
        data->set_passive_source({});
        if (!data->is_alive()) data->set_hp(1.0f);
    }
}

float unit_t::attendant_scale() const {
    if (!record) return 0.0f;
    return record->size * scale * record->half_width;
}

void unit_t::make_attendant() {
    if (!record) return;
    std::shared_ptr<core::core_t> battle = lock(core);
    const float s = attendant_scale();
    // Replaces the current effect; an id of 0 just removes it. Only one effect is held at a time.
    auto attach = [&](int32_t id) {
        attendant_.reset();  // the earlier effect ends
        if (id != 0) attendant_ = unit_presentation().make_attendant(battle.get(), id, body.get(), s);
    };
    const int32_t element = data ? data->attack_element() : 0;
    const bool elemental = element >= 1 && element <= 5;
    // The three tests run in order and a later one replaces an earlier one. With flags 0x18 and
    // element 3, effect 210 is made first and 207 takes its place; with no element from 1 to 5,
    // 210 is removed and nothing follows.
    if (record->flags & 0x10) attach(210);
    if (record->flags & 0x08) attach(elemental ? 205 + (element - 1) : 0);
    if (record->flags & 0x20) attach(elemental ? 212 + (element - 1) : 0);
}

void unit_t::suicide() {
    // The local pointer keeps the battle alive during the call. remove_unit may destroy this unit,
    // so nothing may touch a member after it. If the battle is gone or is of another type, nothing
    // happens.
    std::shared_ptr<core::core_t> battle = core.lock();
    if (auto* owner = dynamic_cast<system_t*>(battle.get())) owner->remove_unit(*this);
}

// Bit 0 of this word decides whether a unit with the stray condition really strays. The word is
// kept until the next reseed, so command lists built in between agree with each other.
void unit_t::reseed() { random_word = unit_random().next(); }

// ---- identity and vitals

int32_t unit_t::faction() const {
    // Side 1 is faction 1. Units of other sides are faction 2, or 3 when option bit 0 is set.
    if (side == 1) return 1;
    return (options & 1u) ? 3 : 2;
}

bool unit_t::is_alive() const { return data && data->is_alive(); }
float unit_t::current_hp() const { return data ? data->current_hp() : 0.0f; }
float unit_t::current_mp() const { return data ? data->current_mp() : 0.0f; }
std::pair<float, float> unit_t::current_vitals() const {
    return data ? data->current_vitals() : std::pair<float, float>{0.0f, 0.0f};
}
void unit_t::set_mp_value(float mp) {
    if (data) data->set_mp(mp);
}

float unit_t::vital_value(int32_t kind) const {
    if (!data || (kind != 1 && kind != 2)) return 0.0f;
    const float stored = kind == 1 ? data->stored_hp() : data->stored_mp();
    // Less than one whole point counts as nothing, and the negated test sends NaN the same way. A
    // stored 0.6 gives 0, and a stored 120 with a maximum of 100 gives 100.
    if (!(stored >= 1.0f)) return 0.0f;
    const status_t& total = data->total_status();
    // The ceiling is at least 1, so a maximum of 0 cannot turn a stored vital of 1 or more into 0.
    const float top = std::max(kind == 1 ? total.max_hp : total.max_mp, 1.0f);
    return std::min(stored, top);
}

int32_t unit_t::level() const { return data ? data->level() : 0; }
status_t unit_t::total_status() const { return data ? data->total_status() : status_t{}; }
int32_t unit_t::attack_element() const { return data ? data->attack_element() : 0; }
std::vector<float> unit_t::elements() const { return data ? data->elements() : std::vector<float>{}; }
int32_t unit_t::race_index() const { return data ? data->race().position : 0; }
uint32_t unit_t::race_flags() const { return data ? (data->race().flags & 0xFFFFu) : 0u; }

double unit_t::wait_seconds(double value) const {
    // Without a record there is no limit and the value comes back unchanged.
    if (!record) return value;
    return std::min(value, double(record->wait_limit));
}

bool unit_t::moves_by_jump() const { return !(body->body().record().flags & 0x4); }

void unit_t::collect(passiveinf::command_counts_t& counts, const std::vector<int32_t>& kinds) const {
    if (data) data->collect(counts, kinds);
}

void unit_t::collect_kind(passiveinf::command_counts_t& counts, int32_t kind) const {
    if (data) data->collect_kind(counts, kind);
}

// ---- conditions, shown status, idle state

bool unit_t::has_condition(int32_t id) const { return conditions_ && conditions_->has_condition(id); }

std::shared_ptr<visual_status_t> unit_t::snapshot_visual_status() {
    if (!data) return nullptr;
    return make_visual_status(status_sequence_, *data,
                              conditions_ ? conditions_->condition_ids() : std::vector<int32_t>{});
}

void unit_t::apply_visual_status(const std::shared_ptr<const visual_status_t>& s) {
    // Snapshots may be applied later than they were taken, so one older than the status on show is
    // dropped whole, observers included. An equal sequence is still applied.
    if (!s || s->sequence < shown_.sequence) return;
    shown_ = *s;
    if (conditions_) conditions_->show_condition_icons(s->conditions);
    // Idle states are 0 for normal, 1 for down and 2 for dead. Only races with flag bit 0 can be
    // down: at a tenth of maximum HP or less (10 of 100 counts, 11 does not), or through a
    // condition with the down-pose flag.
    int32_t state = 0;
    if (shown_.hp < 1.0f) {
        state = 2;
    } else if (!(race_flags() & 1u)) {
        state = 0;
    } else if (double(shown_.hp) / double(shown_.max_hp) <= 0.1) {
        state = 1;
    } else {
        for (int32_t id : s->conditions)
            if (const bt_condition_t* r = find_bt_condition(id); r && (r->flags & kConditionDownPose)) state = 1;
    }
    // The override is touched only on a change, so repeated snapshots do not restart the pose. The
    // old handle is released before a new one is taken, and state 0 holds none.
    if (state != idle_state_) {
        idle_state_ = state;
        idle_handle_.reset();
        if (body && state == 1) idle_handle_ = body->body().idle_override(puppet::string_t("DOWN"), 1);
        if (body && state == 2) idle_handle_ = body->body().idle_override(puppet::string_t("DEAD"), 2);
    }
    // Sent even when the idle state stayed the same, since HP or conditions may have changed.
    if (observers_) observers_->broadcast([&](unit_observer_t& o) { o.unit_changed(*this); });
}

void unit_t::add_observer(const std::shared_ptr<unit_observer_t>& observer) {
    if (!observer) return;
    // The list is made with the first observer, which is why the broadcasts test for it.
    if (!observers_) observers_ = std::make_unique<weak_list_t<unit_observer_t>>();
    observers_->add(observer);
}

// ---- commands

permissions_t unit_t::command_permissions() const {
    permissions_t p{};
    // A fallen unit gets all zeros, so p[0] to p[2] permit nothing.
    if (!is_alive()) return p;
    // p[0], p[1] and p[2] permit the skills of flag bits 4, 15 and 14. They start granted and the
    // passives of kind 25 can only take them away, so the order of the passives does not matter.
    p[0] = p[1] = p[2] = 1;
    passiveinf::command_counts_t counts;
    collect_kind(counts, 25);
    for (const auto& [command, n] : counts) {
        const auto* permission = dynamic_cast<const passiveinf::permission_t*>(command.get());
        if (!permission) continue;
        for (int k = 0; k < 3; ++k)
            if (!permission->permits[k]) p[size_t(k)] = 0;
        // With all three gone no further passive can change anything.
        if (!p[0] && !p[1] && !p[2]) break;
    }
    p[3] = has_condition(kStrayCondition);
    p[4] = has_condition(kSilenceCondition);
    p[5] = has_condition(kAutoCondition);
    p[6] = has_condition(kSkillGateCondition);
    p[9] = has_condition(kPermissionCondition9);
    const int32_t f = field ? field->field_condition() : 0;
    p[7] = f == kFieldCondition7;
    p[8] = f == kFieldCondition8;
    return p;
}

// Answers 0 when the command can be used, otherwise a reason: 1 no record or wrong gate state, 2
// too little MP, 3 too few element points, and 4, 5 or 6 for a closed kind (flag bits 4, 15, 14).
// Closed kinds are reported before costs.
int32_t unit_t::check_command(const skill_t& entry, const permissions_t& p) const {
    if (!entry.record) return 1;
    const uint32_t f = entry.record->flags;
    if (bool(f & kFlagBit17) != bool(p[6])) return 1;
    const bool exempt = (f & kFlagBit18) != 0;
    if (f & kFlagBit15) {
        // Bit 18 exempts a skill from the field condition only; a permission removed by a passive
        // still closes it.
        if ((p[7] && !exempt) || !p[1]) return 5;
    }
    if (f & kFlagBit14) {
        // Silence closes these skills even with bit 18. A skill with both bits 15 and 14 has to
        // pass both tests.
        if ((p[8] && !exempt) || p[4] || !p[2]) return 6;
    } else if (!(f & kFlagBit15) && (f & kFlagBit4)) {
        if ((p[7] && !exempt) || !p[0]) return 4;
    }
    // Costs are checked for side 1 only; other sides can use whatever is not closed.
    if (side != 1) return 0;
    if (std::floor(current_mp()) < float(entry.mp_cost)) return 2;
    if (field && field->element_point(1, entry.point_type) < entry.point_cost) return 3;
    return 0;
}

namespace {

// Whether the automatic choice may offer the skill under the permissions.
bool auto_allowed(const bt_skill_t& r, const permissions_t& p) {
    // Looser than check_command: p[0] to p[2] and the costs are not looked at, and bit 18 lifts
    // silence as well as the field conditions. Bit 17 must still match the gate.
    const uint32_t f = r.flags;
    if (bool(f & kFlagBit17) != bool(p[6])) return false;
    if (!(p[7] || p[8] || p[4]) || (f & kFlagBit18)) return true;
    if ((f & kFlagBit14) && (p[8] || p[4])) return false;
    if ((f & kFlagBit15) && p[7]) return false;
    if ((f & kFlagBit4) && !(f & (kFlagBit14 | kFlagBit15)) && p[7]) return false;
    return true;
}

}  // namespace

std::vector<skill_t> unit_t::skill_commands(const permissions_t& p) const {
    std::vector<skill_t> out;
    if (!data) return out;
    const auto bonuses = passiveinf::element_bonuses(collect_passives(*this, {7}));
    // The stray condition takes effect only while random_word is even, and then for the whole list
    // at once.
    const bool stray = p[3] && !(random_word & 1u);
    for (int32_t id : data->skills()) out.emplace_back(id, 100, bonuses, stray);
    return data->fill_attack_elements(std::move(out));
}

std::vector<skill_t> unit_t::magic_commands(const permissions_t& p) const {
    std::vector<skill_t> out;
    if (!data) return out;
    const auto bonuses = passiveinf::element_bonuses(collect_passives(*this, {7}));
    const bool stray = p[3] && !(random_word & 1u);
    for (int32_t id : data->magics()) out.emplace_back(id, 100, bonuses, stray);
    return data->fill_attack_elements(std::move(out));
}

std::vector<skill_t> unit_t::table_commands(const permissions_t& p) const {
    std::vector<skill_t> out;
    if (!data) return out;
    const auto bonuses = passiveinf::element_bonuses(collect_passives(*this, {7}));
    const bool stray = p[3] && !(random_word & 1u);
    const int32_t normal = normal_attack_id();
    auto in_record = [&](int32_t id) {
        if (!record) return false;
        return std::any_of(std::begin(record->skills), std::end(record->skills),
                           [&](const bt_unit_skill_t& s) { return s.skill == id; });
    };
    for (const bt_skill_t& r : bt_skills()) {
        // The kind is the third byte of the id. For example, 0x1000051 has kind 0, so the defend
        // command stays out of this list unless it is the unit's normal attack.
        const int32_t kind = (r.id >> 16) & 0xFF;
        if (kind == 0 && r.id != normal) continue;
        // Kind 2 needs both option bit 16 and an entry among the skills of the unit's own record.
        if (kind == 2 && (!(options & 0x10000u) || !in_record(r.id))) continue;
        out.emplace_back(&r, 100, bonuses, stray);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const skill_t& a, const skill_t& b) { return a.record->position < b.record->position; });
    return data->fill_attack_elements(std::move(out));
}

int32_t unit_t::normal_attack_id() const {
    // The first skill slot of the record for this race and variant is the normal attack; 0 means
    // there is none. auto_commands relies on the same slot.
    if (!data) return 0;
    const bt_unit_t* r = find_bt_unit(data->race_id(), class_word);
    return r ? r->skills[0].skill : 0;
}

skill_t unit_t::normal_command(const permissions_t& p) const {
    const int32_t id = normal_attack_id();
    // The empty command has no record, which check_command refuses and auto_commands skips.
    if (id == 0) return skill_t{};
    skill_t s(id, 100, {}, p[3] && !(random_word & 1u));
    return data ? data->normal_attack(s) : s;
}

skill_t unit_t::defend_command() const {
    skill_t s(kDefendSkill, 100, {}, false);
    return data ? data->normal_attack(s) : s;
}

skill_t unit_t::special_command_b() const {
    skill_t s(kSpecialSkillB, 100, {}, false);
    return data ? data->normal_attack(s) : s;
}

skill_t unit_t::counter_command(bool front, bool stray) const {
    int32_t id = record ? (front ? record->front_counter : record->back_counter) : 0;
    passiveinf::command_counts_t counts;
    collect_kind(counts, 23);
    // Each passive of kind 23 may replace the id from the record, and the last nonzero replacement
    // in the order of the map wins. A 0 leaves the id as it is, and the default serves only when
    // nothing has set one.
    for (const auto& [command, n] : counts) {
        const auto* c = dynamic_cast<const passiveinf::counter_t*>(command.get());
        if (!c) continue;
        const int32_t replacement = front ? c->first_skill : c->second_skill;
        if (replacement != 0) id = replacement;
    }
    if (id == 0) id = front ? kFrontCounterDefault : kBackCounterDefault;
    skill_t s(id, 100, {}, stray);
    return data ? data->normal_attack(s) : s;
}

// Builds the weighted list for the automatic choice, with each command's level field holding its
// weight. The weights come from the unit table, then the normal attack's share is adjusted, then
// the care skills are weighted by HP. That order matters, because the care step measures against
// the weights already adjusted.
std::vector<skill_t> unit_t::auto_commands(const permissions_t& p) const {
    std::vector<skill_t> list;
    if (!data) return list;
    if (unit_id == 1110 && has_marker_effect()) return list;
    std::shared_ptr<core::core_t> battle = lock(core);
    const bool named = (race_flags() & 1u) != 0;
    // Stray or automatic units, races with flag bit 0, and unit 1460 when the battle says so get
    // the normal attack alone, or an empty list if that is closed.
    if (p[3] || p[5] || named || (unit_id == 1460 && unit_battle().normal_attack_only(battle.get(), unit_id))) {
        skill_t normal = normal_command(p);
        if (normal.record && auto_allowed(*normal.record, p)) list.push_back(normal);
        return data->fill_attack_elements(std::move(list));
    }
    const bt_unit_t* table = find_bt_unit(data->race_id(), class_word);
    if (!table) return list;
    const auto bonuses = passiveinf::element_bonuses(collect_passives(*this, {7}));
    const bool stray = p[3] && !(random_word & 1u);
    bool care = false;
    for (const bt_unit_skill_t& e : table->skills) {
        // Skips empty slots, skills above the unit's level, and weights that are zero, negative or
        // NaN.
        if (e.skill == 0 || e.level > level() || !(e.weight > 0.0f)) continue;
        const bt_skill_t* r = find_bt_skill(e.skill);
        if (!r || !auto_allowed(*r, p)) continue;
        skill_t s(r, 0, bonuses, stray);
        s.id = e.skill;
        // Table weights are rounded but never fall to 0, so a weight of 0.3 still counts as 1.
        s.level = std::max(1, nearest_even(double(e.weight)));
        care = care || (r->flags & kCareSkill);
        list.push_back(s);
    }

    // The normal attack's share of the total weight is multiplied by w.
    const double w = unit_battle().normal_attack_factor();
    if (w != 1.0 && side != 1 && list.size() > 1) {
        const int32_t normal = table->skills[0].skill;
        auto it = std::find_if(list.begin(), list.end(), [&](const skill_t& s) { return s.id == normal; });
        if (it != list.end()) {
            if (w > 0.0) {
                double sum = 0.0;
                for (const skill_t& s : list) sum += double(s.level);
                const double a = double(it->level);
                const double b = sum - a;
                // The total the other weights need for the normal attack, whose own weight a stays
                // fixed, to reach its new share. With a = 10, others of 20 and 10, and w = 0.5, c
                // is 40 / 0.5 - 10 = 70.
                const double c = sum / w - a;
                for (skill_t& s : list) {
                    if (&s == &*it || s.level <= 0) continue;
                    const double e = double(s.level);
                    double weight;
                    if (c == 1.0) {
                        weight = 1.0;
                    } else if (b > 1.0) {
                        // Spreads the others between 1 and c, keeping 1 as the lowest weight. In
                        // the example 20 becomes 46 and 10 becomes 22, so the normal attack goes
                        // from 25% to about 13%. With several others the sum comes out slightly
                        // off c.
                        weight = (e - 1.0) / (b - 1.0) * (c - 1.0) + 1.0;
                    } else if (b > 0.0) {
                        weight = e * c / b;  // a single other weight of 1: scale it
                    } else {
                        continue;
                    }
                    // A large w can push c to 0 or below; the floor of 1 then keeps every other
                    // skill possible.
                    s.level = std::max(1, nearest_even(weight));
                }
            } else {
                // A factor of 0 removes the normal attack. The list had more than one entry, so it
                // does not become empty.
                list.erase(it);
            }
        }
    }

    // Care skills: the chance of one not yet used is (1 - r)^4, none above half HP.
    if (care) {
        const float max_hp = data->total_status().max_hp;
        const double r = double(current_hp()) / double(max_hp);
        double a = 0.0;
        std::vector<size_t> counted;
        std::vector<skill_t> kept;
        for (const skill_t& s : list) {
            const bool is_care = s.record && (s.record->flags & kCareSkill);
            if (!is_care) {
                a += s.level;
            } else if (r > 0.5) {
                // Above half HP care skills leave the list altogether, used ones included.
                continue;
            } else if (used_care_skills.count(s.record)) {
                // A care skill already used keeps its table weight and counts among the ordinary
                // commands.
                a += s.level;
            } else {
                // Remembers the place the entry is about to take in kept, which is its index in
                // list after the move below.
                counted.push_back(kept.size());
            }
            kept.push_back(s);
        }
        list = std::move(kept);
        const double b = std::pow(1.0 - r, 4.0);
        // At 0 HP b is 1 and the division below would be by zero, so the table weights stay.
        if (!counted.empty() && b < 1.0) {
            // Solves W / (a + W) = b for the joint weight W and splits it evenly among the unused
            // care skills. At half HP b is 0.0625; with a = 30 that gives W = 2, and 2 of 32 is
            // the wanted sixteenth.
            const double weight = a * b / (1.0 - b) / double(counted.size());
            for (size_t i : counted) list[i].level = std::max(1, nearest_even(weight));
        }
    }
    return data->fill_attack_elements(std::move(list));
}

// ---- end of battle

std::shared_ptr<finalize_result_t> unit_t::finalize(int32_t outcome, int32_t base_experience) {
    if (!level_memo_ || !data) return nullptr;
    // Later calls return the first result, whatever outcome they pass, so experience is not added
    // twice.
    if (finalize_result_) return finalize_result_;
    auto result = std::make_shared<finalize_result_t>();
    result->unit_id = unit_id;
    result->unit = self.lock();
    if (outcome == 1) {
        passiveinf::command_counts_t counts;
        collect(counts, {20, 21});
        // Both factors start at 1 and the passives' shares add up instead of multiplying: two of
        // kind 20 with 0.5 each give m = 2, and a base of 100 becomes 200.
        double m = 1.0, g = 1.0;
        for (const auto& [command, n] : counts) {
            const auto* c = dynamic_cast<const passiveinf::addscl_command_t<0>*>(command.get());
            if (!c) continue;
            if (c->kind == 20) m += double(c->add) * n;
            if (c->kind == 21) g += double(c->add) * n;
        }
        // A positive base yields at least 1 even when the factor would bring it below that; a base
        // under 1 yields 0.
        const int32_t experience =
            base_experience < 1 ? 0 : std::max(1, trunc_to_int32(m * double(base_experience)));
        result->experience = experience;
        data->add_exp(experience);
        data->gain_gem_exp(g);
        // On top of the general gem gain, each used skill that belongs to a gem gives more by its
        // own rates and the number of uses.
        for (const auto& [skill, n] : use_counts) {
            if (!skill || skill->gem == 0) continue;
            gem_rate_t rate;
            rate.gem = skill->gem;
            std::copy(std::begin(skill->gem_rate), std::end(skill->gem_rate), rate.rate);
            data->gain_gem_exp_from(rate, n, g);
        }
    }
    // Read after the gains above, so that the comparison with the memo shows them.
    std::map<int32_t, int32_t> now;
    now[0] = data->level();
    for (const auto& [gem, growth] : data->gems()) now[gem] = growth.level;
    const auto& before = level_memo_->levels;
    auto old = [&](int32_t key) {
        auto it = before.find(key);
        // A gem missing from the memo counts as level 1 before, so it is listed as raised only
        // from level 2 on.
        return it == before.end() ? 1 : it->second;
    };
    result->level_before = old(0);
    result->level_after = now[0];
    for (const auto& [key, value] : now)
        if (value > old(key)) result->raised[key] = {old(key), value};
    // New skills are listed only when the unit's own level rose; one that came with a gem level
    // alone is not.
    if (result->level_after > result->level_before) {
        for (int32_t id : data->skills())
            if (!std::binary_search(level_memo_->skills.begin(), level_memo_->skills.end(), id))
                result->new_skills.push_back(id);
    }
    finalize_result_ = result;
    return result;
}

// ---- effects and indicators

void unit_t::ensure_marker_effect() {
    if (marker_effect_) return;
    std::shared_ptr<core::core_t> battle = lock(core);
    marker_effect_ = unit_presentation().make_attendant(battle.get(), 201, body.get(), attendant_scale());
    // When no effect was made, a dummy handle takes its place, so later calls return at once
    // instead of trying again.
    if (!marker_effect_) marker_effect_ = dummy_handle();
}

void unit_t::make_faced_indicator(int32_t slot, int32_t count) {
    if (side != 1 || faced_) return;
    std::shared_ptr<unit_t> me = self.lock();
    if (!me) return;
    const double n1 = double(count - 1);
    // Centres the row on 0 and narrows the spacing as the count grows: 300 for two slots less 140
    // times the square root of 1/5, down to 160 for six, whose slots run from -400 to 400.
    const double x = (double(slot) - n1 * 0.5) * (300.0 - std::sqrt(std::max(0.0, n1) / 5.0) * 140.0);
    faced_ = faced_indicator_t::make(me, float(nearest_even(x)), 254.0f);
}

std::shared_ptr<void> unit_t::hold_panel_update() { return faced_ ? faced_->hold_update() : dummy_handle(); }
std::shared_ptr<void> unit_t::hold_highlight() { return faced_ ? faced_->hold_highlight() : dummy_handle(); }
std::shared_ptr<void> unit_t::hold_panel_raise() { return faced_ ? faced_->hold_raise() : dummy_handle(); }
// The three tokens are empty only without a body; a unit with a body but no indicator gives a
// dummy handle.
std::shared_ptr<void> unit_t::selection_token() { return body ? hold_highlight() : nullptr; }
std::shared_ptr<void> unit_t::hover_token() { return body ? hold_panel_raise() : nullptr; }
std::shared_ptr<void> unit_t::ordered_token() { return body ? hold_panel_update() : nullptr; }

bool unit_t::hit_test(float x, float y, bool) const { return body && body->body().hit_test(x, y); }

// ---- voices

bool unit_t::can_speak(int32_t kind) const {
    if (kind == 0) return false;
    // A fallen unit keeps only its falling voice, and only while no condition
    // below silences it.
    if (shown_.hp < 1.0f && kind != 15) return false;
    const auto has = [&](int32_t id) {
        // Relies on the shown conditions being in ascending order.
        return std::binary_search(shown_.conditions.begin(), shown_.conditions.end(), id);
    };
    // Silence leaves kind 9 alone and comes first, so it also stops kinds 11 and 15. The mute
    // condition below lets only kind 11 through.
    if (has(kSilenceCondition)) return kind == 9;
    if (kind == 11) return true;
    return !has(kMuteCondition);
}

bool unit_t::speak(int32_t kind) { return play_voice(voice_set, kind, unit_id); }

bool unit_t::speak_if_able(int32_t kind) { return can_speak(kind) && speak(kind); }

void unit_t::collect_voice(std::vector<voice_entry_t>& list, int32_t kind) const {
    if (can_speak(kind)) collect_voice_always(list, kind);
}

void unit_t::collect_voice_always(std::vector<voice_entry_t>& list, int32_t kind) const {
    // Adds the entry without asking can_speak, for callers that have decided already.
    list.push_back({unit_id, voice_set, kind});
}

bool play_voice(int32_t voice_set, int32_t kind, int32_t speaker) {
    if (!sound::play_table_voice(voice_set, kind, speaker, 1.0, 0.0)) return false;
    // Only a voice that really started is noted, and the time is kept by kind, whoever speaks.
    voice_start_times()[kind] = get_time_seconds();
    return true;
}

bool play_voice_list(const std::vector<voice_entry_t>& candidates) {
    if (candidates.empty()) return false;
    std::vector<sound::voice_request_t> requests;
    requests.reserve(candidates.size());
    for (const voice_entry_t& v : candidates) requests.push_back({v.voice_set, v.kind, v.unit_id});
    // At most one of the candidates is played, and only the picked kind gets a new start time.
    const sound::pick_result_t picked = sound::pick_voice(requests, 1.0, 0.0);
    if (!picked.handle) return false;
    voice_start_times()[picked.kind] = get_time_seconds();
    return true;
}

double voice_seconds_since(int32_t kind) {
    auto& times = voice_start_times();
    auto it = times.find(kind);
    // A kind that has not started yet counts as endlessly long ago, so a test for a minimum pause
    // passes the first time.
    if (it == times.end()) return std::numeric_limits<double>::max();
    return get_time_seconds() - it->second;
}

void clear_voice_start_times() { voice_start_times().clear(); }

}  // namespace ronsel::battle::unit
