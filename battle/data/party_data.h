// The party: its member units keyed by race id, the item inventory, the five
// energy points, the continue flag and the random state of item drops. One
// process-wide instance; its save form is a value tree (also kept as the
// battle's retry snapshot).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "battle/data/unit_data.h"
#include "foundation/system/lottery.h"
#include "foundation/system/random.h"

namespace ronsel {

struct item_count_t {
    int32_t total = 0;   // owned
    int32_t stock = 0;   // free
    int32_t rental = 0;  // held by units as equipment or socketed gems
};

class user_dat_t : public lua::full_userdata_t {
public:
    struct private_tag {};
    explicit user_dat_t(private_tag);
    ~user_dat_t() override;

    void register_methods(lua_State* L, int index) override;

    // The process-wide party, made (and "on_initialize_userdata" raised) on first use.
    static std::shared_ptr<user_dat_t> instance();
    // The current party without making one.
    static std::shared_ptr<user_dat_t> current();
    static void release_instance();
    // Replaces the instance by a party read from the bytes. A party that could
    // not be read is initialised by "on_initialize_userdata"; *read_ok tells
    // which happened.
    static std::shared_ptr<user_dat_t> load(const uint8_t* first, const uint8_t* end, bool* read_ok = nullptr);
    // Serialises the process-wide party (an empty map without one).
    static bool write(std::vector<uint8_t>& out);
    static bool save_retry();
    static bool restore_retry();
    static void erase_retry();
    static const std::vector<uint8_t>& retry_snapshot();

    // False and a log line when the tree is not a party's save form.
    bool read(const packed_value_t& map);
    // Whether read() takes the tree, without reading it: a map with a valid
    // "g" entry, or the empty map saved when no party existed. Logs a refusal.
    static bool saved_form_reads(const packed_value_t& map);
    void reset();

    int32_t serial() const { return serial_; }

    // Members (never null in the map).
    const std::map<int32_t, std::shared_ptr<unit_dat_t>>& units() const { return units_; }
    std::shared_ptr<unit_dat_t> find_unit(int32_t race_id) const;
    std::shared_ptr<unit_dat_t> unit(int32_t race_id);
    std::shared_ptr<unit_dat_t> create_unit(const bt_race_t* record, int32_t variant, const packed_value_t* map);
    std::shared_ptr<unit_dat_t> unit_en(int32_t race_id, int32_t variant);
    bool is_exist(int32_t race_id) const;
    bool set_exist(int32_t race_id, bool flag);
    std::vector<std::shared_ptr<unit_dat_t>> existing_units() const;
    void repair(int32_t race_id);
    void all_down();
    int32_t max_gem_level(int32_t gem_id) const;
    float encounter_power();

    // Energy points 1..5 (0..99); index 0 is only saved and loaded.
    int32_t ep(int32_t index) const { return index >= 0 && index < 6 ? ep_[index] : 0; }
    int32_t set_ep(int32_t index, int32_t value);
    int32_t add_ep(int32_t index, int32_t amount);
    void set_all_ep(const int32_t (&values)[5]);
    static constexpr int32_t max_ep() { return 99; }

    // Inventory.
    static int32_t max_item(int32_t id);
    item_count_t& item_entry(int32_t id);
    const item_count_t& find_item(int32_t id) const;
    const std::map<int32_t, item_count_t>& items() const { return items_; }
    item_count_t& change_total(int32_t id, item_count_t& entry, int64_t delta, bool unlimited);
    int32_t add_item(int32_t id, int32_t delta, bool unlimited);
    int32_t set_stock_item(int32_t id, int32_t count, bool unlimited);
    item_result_t swap_item(const unit_dat_t& unit, int32_t& slot, int32_t new_id, bool force);
    // Entries with any nonzero count, ascending id.
    std::vector<std::pair<int32_t, item_count_t>> item_listing() const;

    bool continue_flag(bool force);
    bool continue_flag_value() const { return continue_; }

    chance_deck_t& drop_deck() { return drop_deck_; }
    xorshift128_t& second_drop_generator() { return second_drop_; }

private:
    void write_tree(packed_writer_t& map) const;
    void raise_initialize_event();

    std::shared_ptr<common_info_t> common_;
    std::map<int32_t, std::shared_ptr<unit_dat_t>> units_;
    int32_t ep_[6] = {};
    std::map<int32_t, item_count_t> items_;
    bool continue_ = false;
    chance_deck_t drop_deck_;
    xorshift128_t second_drop_;
    int32_t serial_ = 0;
};

}  // namespace ronsel
