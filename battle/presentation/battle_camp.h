// The battle's camp excursion: a transient phase above the command menu that
// opens the camp for the unit whose command is being chosen, waits while the
// camp runs as its own process above the battle, and when the battle is the
// top process again brings the unit up to date, collects the users anew and
// closes itself (back to the same command menu, or on to the next unit when
// the unit can no longer act). A camp that cannot start plays "se003" and
// the phase closes at once.
#pragma once
#include <memory>

#include "battle/presentation/input_users.h"
#include "rlib/families.h"

namespace ronsel::battle::phase {

class camp_t : public input_phase_t, public advancer::node_t {
public:
    // Only through pre_shared_make (make_battle_camp); active when made.
    camp_t(const std::shared_ptr<camp_t>& self, const std::shared_ptr<input_top_level_t>& top_level, device by,
           std::shared_ptr<user_t> user);
    ~camp_t() override;

    void advance(inputter::state_t& state) override;

    std::shared_ptr<user_t> user;

protected:
    void on_activate(device by) override;
};

std::shared_ptr<camp_t> make_battle_camp(const std::shared_ptr<input_top_level_t>& top_level, device by,
                                         std::shared_ptr<user_t> user);

}  // namespace ronsel::battle::phase
