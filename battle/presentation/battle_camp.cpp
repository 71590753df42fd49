/*
 * Opens the camp as soon as the phase is constructed and closes itself once the battle is the top
 * mode again. on_activate either leaves the phase open behind a running camp or closes it on
 * failure; advance does the return work once, because it ends by closing the phase.
 */
#include "battle/presentation/battle_camp.h"

#include "battle/system/battle_system.h"
#include "battle/presentation/input_top_level.h"
#include "battle/system/port.h"
#include "battle/system/protect_call.h"
#include "battle/system/unit_body.h"
#include "battle/data/unit_data.h"
#include "rlib/core.h"
#include "rlib/phase_services.h"

namespace ronsel::battle::phase {

camp_t::camp_t(const std::shared_ptr<camp_t>& self, const std::shared_ptr<input_top_level_t>& top_level, device by,
               std::shared_ptr<user_t> user)
    : input_phase_t(self, top_level, by, "camp", false), user(std::move(user)) {
    if (core::core_t* m = mode()) m->advancers.add_weak(std::shared_ptr<advancer::node_t>(self, this));
    // Comes last, because on_activate reads user and may already close the phase.
    activate(by);
}

camp_t::~camp_t() {
    user.reset();
    close(device::mouse);
}

void camp_t::on_activate(device by) {
    std::shared_ptr<unit_dat_t> data = user && user->unit ? user->unit->data : nullptr;
    const int32_t field_number = system ? system->encounter.field_number : 0;
    bool started = port::start_camp_for_unit(data, field_number);
    // The camp is run only after a successful start, and a missing current camp counts as a
    // failure too.
    if (started)
        started = protect_call([] {
            std::shared_ptr<core::core_t> camp = port::current_camp();
            return camp && camp->run();
        });
    if (started) {
        common::phase::phase_services().play_se("se001");
        return;
    }
    common::phase::phase_services().play_se("se003");
    std::shared_ptr<phase_t> keep = shared_from_this();
    switch_to(by, nullptr);
}

void camp_t::advance(inputter::state_t& state) {
    // While the camp is above the battle this returns early, so the unit is not touched until the
    // camp is gone.
    if (!is_open() || !state.on_top || !mode() || !mode()->is_top()) return;
    std::shared_ptr<phase_t> keep = shared_from_this();
    // What the camp changed: the picture of a new equipment look and the shown status.
    if (user && user->unit) {
        unit::unit_t& unit = *user->unit;
        // The picture is set again only when its id differs from the one shown; the status is
        // applied either way.
        if (unit.data && unit.data->picture_id() != unit.picture_number()) unit.set_picture(unit.data->picture_id());
        unit.apply_visual_status(unit.snapshot_visual_status());
    }
    // The users are collected after the unit is up to date. True leads back to the same menu,
    // while false, or no top level, takes the return_to path.
    const bool still = top_level && top_level->refresh_users(user);
    if (still)
        switch_to(device::mouse, nullptr);
    else
        return_to(device::mouse);
}

std::shared_ptr<camp_t> make_battle_camp(const std::shared_ptr<input_top_level_t>& top_level, device by,
                                         std::shared_ptr<user_t> user) {
    return pre_shared_make<camp_t>(top_level, by, std::move(user));
}

}  // namespace ronsel::battle::phase
