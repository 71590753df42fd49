// One character's data between battles: race, level and experience, gem
// growth, the three equipment slots with their gem sockets, stored HP and MP
// and the party membership flag. The status pair (base, total), skills,
// magics and passives are derived from these on demand.
//
// Units belong to a party (battle/data/party_data.h); every equipment and gem
// change moves items through the owning party's inventory.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "battle/data/battle_ids.h"
#include "battle/data/master_tables.h"
#include "battle/data/passive.h"
#include "foundation/values/lua_helpers.h"

namespace ronsel {

class packed_value_t;
class packed_writer_t;
class user_dat_t;

struct status_t {
    float max_hp = 0, max_mp = 0, attack = 0, intelligence = 0, defense = 0, resistance = 0, agility = 0,
          dexterity = 0, evasion = 0;
    float offensive[6] = {};
    float defensive[6] = {};

    // Fields 0..8 in the order above.
    float& field(int i);
    float field(int i) const { return const_cast<status_t*>(this)->field(i); }
};
static_assert(sizeof(status_t) == 21 * sizeof(float));

struct gem_growth_t {
    int32_t level = 1;
    double exp = 0.0;
};

struct level_exp_t {
    int32_t level = 1;
    int32_t exp = 0;
};

// {id, result code}: 0 done, 2 no item, 3 not in stock, 4 slot or row outside
// 1..3, 6 not permitted, 7 no btEquip record, 8 not an item id, 9 column
// outside the row.
using item_result_t = std::pair<int32_t, int32_t>;

// The battle's per-gem experience rates for gem levels 1..4.
struct gem_rate_t {
    int32_t gem = 0;
    float rate[4] = {};
};

// The party's change counter: advanced by party creation and by member
// changes that can move the encounter power.
int32_t party_revision();
void advance_party_revision();

class unit_dat_t : public lua::full_userdata_t, public has_passive_t {
public:
    using status_pair_t = std::pair<status_t, status_t>;

    // Units are made through these (the constructor is for make_shared).
    struct private_tag {};
    unit_dat_t(private_tag, const std::shared_ptr<user_dat_t>& owner, const bt_race_t& race, int32_t variant);
    ~unit_dat_t() override;

    // Raises "on_initialize_unit" for a party race.
    static std::shared_ptr<unit_dat_t> make_unit(const std::shared_ptr<user_dat_t>& owner, const bt_race_t& race,
                                                 int32_t variant);
    // Reads the unit from the map; no script event.
    static std::shared_ptr<unit_dat_t> make_unit_from(const std::shared_ptr<user_dat_t>& owner,
                                                      const bt_race_t& race, int32_t variant,
                                                      const packed_value_t& map);

    void register_methods(lua_State* L, int index) override;

    int32_t race_id() const { return race_id_; }
    int32_t variant() const { return variant_; }
    const bt_race_t& race() const { return race_; }
    bool is_party_race() const { return (race_.flags & 1u) != 0; }
    std::shared_ptr<user_dat_t> owner() const { return owner_.lock(); }

    // Level and experience.
    int32_t level() const { return growth_.level; }
    int32_t exp() const { return growth_.exp; }
    int32_t set_level(int32_t level);
    int32_t add_exp(int32_t amount);
    int32_t set_exp(int32_t exp);
    int32_t next_exp() const;
    int32_t remain_exp() const;

    // Gem growth (ids normalized first).
    int32_t gem_level(int32_t id) const;
    int32_t set_gem_level(int32_t id, int32_t level);
    double gem_exp(int32_t id) const;
    double set_gem_exp(int32_t id, double exp);
    double add_gem_exp(int32_t id, double amount);
    double next_gem_exp(int32_t id) const;
    double remain_gem_exp(int32_t id) const;
    std::pair<double, double> gem_exp_range(int32_t id) const;
    std::vector<int32_t> gain_gem_exp(double multiplier);
    int32_t gain_gem_exp_from(const gem_rate_t& rate, int32_t count, double multiplier);
    const std::map<int32_t, gem_growth_t>& gems() const { return gems_; }

    // Equipment and gem sockets.
    static item_result_t equip_slot_of(int32_t id);
    item_result_t can_equip(int32_t id) const;
    item_result_t equip(int32_t id, bool force);
    item_result_t unequip(int32_t slot);
    int32_t equipment(int32_t slot) const;
    std::pair<int32_t, int32_t> gem_slots(int32_t slot) const;
    const std::vector<int32_t>& gem_row(int32_t slot) const;
    std::pair<bool, int32_t> can_equip_gem(int32_t id, int32_t row, int32_t column) const;
    item_result_t equip_gem(int32_t id, int32_t row, int32_t column, bool force);
    item_result_t unequip_gem(int32_t row, int32_t column);

    // Statuses and vitals.
    const status_pair_t& statuses();
    const status_t& total_status() { return statuses().second; }
    std::vector<float> elements();
    // Discards the status pair; the first form also advances the party's
    // change counter for a party race.
    void drop_status_cache();
    void drop_status_cache_quietly();
    float current_hp();
    float current_mp();
    std::pair<float, float> current_vitals();
    bool is_alive() const { return hp_ >= 1.0f; }
    float stored_hp() const { return hp_; }
    float stored_mp() const { return mp_; }
    void set_hp(float hp) { hp_ = hp; }
    void set_mp(float mp) { mp_ = mp; }
    void set_vitals(std::pair<float, float> v) { hp_ = v.first, mp_ = v.second; }

    bool exist() const { return exist_; }
    // Stores the flag; advances the change counter for a party race when it changed.
    void set_exist(bool exist);

    // Abilities and presentation.
    std::vector<int32_t> skills() const;
    int32_t normal_attack_skill() const;
    std::vector<int32_t> magics() const;
    std::vector<int32_t> passives() const;
    int32_t attack_element() const;
    skill_t normal_attack(const skill_t& info) const;
    std::vector<skill_t> fill_attack_elements(std::vector<skill_t> list) const;
    int32_t picture_id() const;

    void set_passive_source(const std::weak_ptr<has_passive_t>& source);
    void collect(passiveinf::command_counts_t& counts, const std::vector<int32_t>& kinds) const override;
    void collect_kind(passiveinf::command_counts_t& counts, int32_t kind) const override;

    // The save form.
    void write(packed_writer_t& map) const;
    void read(const packed_value_t& map);

private:
    friend class user_dat_t;
    const bt_unit_t* unit_record() const;
    void recompute_level();
    void recompute_gem_level(gem_growth_t& g, bool party);
    void resize_row(int32_t slot);
    void return_to_stock(int32_t id);

    int32_t race_id_;
    int32_t variant_;
    bt_race_t race_;  // a copy: the unit may outlive the loaded table
    level_exp_t growth_;
    std::map<int32_t, gem_growth_t> gems_;
    int32_t equipment_[3] = {};
    std::vector<int32_t> gem_rows_[3];
    std::pair<int32_t, int32_t> gem_capacity_[3] = {};
    float hp_;
    float mp_;
    std::unique_ptr<status_pair_t> status_cache_;
    std::weak_ptr<has_passive_t> passive_source_;
    bool cache_bound_ = false;
    bool exist_ = false;
    std::weak_ptr<user_dat_t> owner_;
};

}  // namespace ronsel
