// The picture of a summoned monster during its summon: show_monster_t leaves
// a monster_t on the battle core that rises into place while fading in
// (0.5 s), slides 250 units to the right from 0.7 s on (0.5 s), plays the
// record's entrance and follow motions, and fades out over 0.5 s once the
// object it was kept for is gone. make_unit_figure makes the figure of a
// btMonster record: a sprite or a part animation of "unit\chNNN", invisible
// until the display fades it in.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "battle/data/master_tables.h"
#include "battle/presentation/presentation_utils.h"
#include "rlib/driver.h"
#include "rlib/families.h"
#include "rlib/pre_shared.h"
#include "rlib/suicidable.h"

namespace ronsel {
namespace core {
class core_t;
}
namespace shape {
class sprite_like_drawer_t;
}
}  // namespace ronsel

namespace ronsel::battle {

// The figure of the record: picture number < 0 a part animation, > 0 a
// sprite, of "unit\ch%03d" with the absolute number, starting the idle
// motion, mirrored by flag bit value 2, at the record's figure scale, with
// its alpha at 0. Null for picture number 0.
std::shared_ptr<shape::sprite_like_drawer_t> make_unit_figure(const bt_monster_t& record);

}  // namespace ronsel::battle

namespace ronsel::battle::unit::detail {

class monster_t : public suicidable_t,
                  public advancer::node_t,
                  public pre_shared::enable_pre_shared_from_this<monster_t> {
public:
    static constexpr int32_t kFigureOrder = 0x18002;
    // The smallest normal double: a phase that runs but has not advanced yet.
    static constexpr double kRunning = 2.2250738585072014e-308;

    monster_t(const std::shared_ptr<monster_t>& self, core::core_t& core, const bt_monster_t& record,
              std::weak_ptr<void> keep);
    void advance(inputter::state_t& state) override;

    std::weak_ptr<void> keep;
    presentation::monster_display_t record;
    float a[2], b[2], c[2];  // entry start, rest point, final point (virtual screen)
    double elapsed = 0.0;
    double entry = kRunning;  // 0: done
    double slide = 0.0;       // 0: not begun; NaN: done
    double follow = 0.0;      // 0: not begun; NaN: done or not wanted
    double exit = 0.0;        // 0: waiting for the kept object to go; NaN: done
    bool motion_played = false;
    double fade = 0.0;         // the figure's alpha
    float position[2];         // the figure's place (virtual screen)
    std::string motion;        // the motion last asked of the figure
    bool motion_loops = false;
    std::shared_ptr<shape::sprite_like_drawer_t> figure;

private:
    void play(const std::string& name, bool loop);
    void place_figure();
};

// On start leaves a monster_t for the record on the core; finishes at once.
class show_monster_t : public driver::drivable_t {
public:
    show_monster_t(core::core_t& core, const bt_monster_t& record, std::weak_ptr<void> keep);
    void on_start() override;

    std::weak_ptr<core::core_t> core;
    bt_monster_t record;  // a copy: the table may be reloaded meanwhile
    std::weak_ptr<void> keep;
};

}  // namespace ronsel::battle::unit::detail

namespace ronsel::battle {

std::shared_ptr<driver::drivable_t> make_show_monster(core::core_t& core, const bt_monster_t& record,
                                                      std::weak_ptr<void> keep);

}  // namespace ronsel::battle
