#include "battle/data/party_port.h"

#include <algorithm>

#include "battle/data/bt_text.h"
#include "battle/data/party_data.h"
#include "foundation/values/value_tree.h"

namespace ronsel::port {

int32_t add_item(int32_t id, int32_t count) {
    if (id == 0) return 0;
    return user_dat_t::instance()->add_item(id, count, false);
}

float encounter_power() { return user_dat_t::instance()->encounter_power(); }

ITEMSTOCK item_stock(int32_t id) {
    const item_count_t& c = user_dat_t::instance()->find_item(id);
    ITEMSTOCK r;
    r.total = c.total;
    r.stock = c.stock;
    r.rental = c.rental;
    return r;
}

std::string item_name(int32_t id) {
    const basic_string_t<char>& text = find_bt_text(1, id);
    return std::string(text.c_str(), text.size());
}

std::vector<int32_t> party_unit_ids() {
    std::vector<int32_t> ids;
    for (const auto& unit : user_dat_t::instance()->existing_units()) ids.push_back(unit->race_id());
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool is_item_overflow(int32_t id, int32_t count) {
    int64_t total = user_dat_t::instance()->find_item(id).total;
    return total + int64_t(count) > int64_t(user_dat_t::max_item(id));
}

void reset_status(int32_t unit_id) { user_dat_t::instance()->repair(unit_id); }

bool load_party_data(const uint8_t* blob, size_t size) {
    // A game saved before it had a party (a game without battles, or before
    // its first use of the party) loads without one: the first use makes it,
    // as in a new game, rather than the load reading the battle data and
    // running on_initialize_userdata in a game that may have neither.
    if (blob && size > 0) {
        const uint8_t* cursor = blob;
        deserialize_status_t status = deserialize_status_t::ok;
        const packed_value_t root = deserialize(cursor, blob + size, false, &status);
        if (status == deserialize_status_t::ok && root.is_object() && root.size() == 0) {
            user_dat_t::release_instance();
            return true;
        }
    }
    bool read_ok = false;
    std::shared_ptr<user_dat_t> party = user_dat_t::load(blob, blob ? blob + size : nullptr, &read_ok);
    // A party whose bytes did not read is a fresh one: the load failed.
    return party && read_ok;
}

bool save_party_data(std::vector<uint8_t>& out) {
    std::vector<uint8_t> bytes;
    if (!user_dat_t::write(bytes)) return false;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

}  // namespace ronsel::port
