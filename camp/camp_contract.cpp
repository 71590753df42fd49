/*
 * Starts a camp by packing the shared party data, the given unit and the field number into a start
 * record, building the system from it and handing that to a process.
 */
#include "camp/camp_contract.h"

#include "battle/data/party_data.h"
#include "battle/data/unit_data.h"
#include "camp/camp_system.h"

namespace ronsel::camp {

bool CampServices::StartCamp(const std::shared_ptr<void>& unit, int32_t field_number) {
    auto start = std::make_unique<initialize_t>();
    start->party = user_dat_t::instance();
    // The cast is unchecked and keeps a null unit null.
    start->unit = std::static_pointer_cast<unit_dat_t>(unit);
    start->field_id = field_number;
    std::shared_ptr<system_t> camp = pre_shared_make<system_t>(std::move(start));
    // The process owns the camp from here on.
    core::process_t::create(std::move(camp));
    return true;
}

CampServices& services() {
    static CampServices s;
    return s;
}

}  // namespace ronsel::camp
