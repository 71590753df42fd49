// The small effects of a battle that a number alone describes:
// - singly effects (ids 1 to 26, each with its "btSingly" record) played at
//   every mark of a marker, on a unit or between two points;
// - hit marks (kinds 1 to 55) placed about every unit a blow hits, with an
//   optional element burst, and the hit sound played once;
// - attendants (ids 201 to 216): silent effects that follow a unit's body and
//   repeat at the interval their spawner answers.
// Each number is bound to its spawners through fixed tables over the one
// spawner table the effect commands call too (command_spawners.h), so an
// installed table (a recording one in tests) serves both.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/presentation/effect_cmd/effect_commands.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"
#include "rlib/families.h"

namespace ronsel::core {
class core_t;
}
namespace ronsel::battle::unit::detail {
class outer_t;
}

namespace ronsel::battle {

// A singly effect: the "btSingly" id (also the spawner's) and the argument
// handed to the spawner (for ids 1, 2, 4 and 5 its upper 16 bits are the
// effect sound volume in percent, its lower 16 bits the value).
struct singly_request_t {
    int32_t id = 0;
    int32_t argument = 0;
};

// ---- singly effects

// Plays the singly effect at every mark of the marker: on a unit (on_unit:
// marks without a unit are skipped, the point is the box point at the
// record's height) or at the mark's position, 0.01 above it. Ids outside 1
// to 26 and ids without a "btSingly" record play nothing.
void play_singly(const singly_request_t& request, marker_t& marker, bool on_unit);
// One mark at `low` whose box reaches to `high`.
void play_singly_between(const singly_request_t& request, const win::D3DXVECTOR3& low,
                         const win::D3DXVECTOR3& high);
// One mark on the unit.
void play_effect_on(const singly_request_t& request, const unit_t& unit);

// ---- hit marks

// A hit record: the kind (-1: the acting unit's own hit mark, that of its
// current motion), the scale, the hit sound ("*": the acting unit's own) and
// the sound's volume factor.
struct hit_record_t {
    int32_t kind = 0;
    float scale = 1.0f;
    std::string sound;
    float volume = 0.0f;
};

// The mark of one kind at one point; true asks for the element burst.
using hitmark_routine_t = bool (*)(const win::D3DXVECTOR3& position, float scale);
// The routine of a kind, or null (kinds outside 1 to 55).
hitmark_routine_t hitmark_routine(int32_t kind);

// The burst colour of an element: 1 -> 1, 2 -> 6, 3 -> 4, 4 -> 2, 5 -> 3, else 0.
int32_t burst_colour(int32_t element);

// Marks every mark of the marker that belongs to a unit (a random point
// about its body), adds the element burst where the routine or `force_burst`
// asks, and, when the marker has a mark, plays the hit sound once. The
// longest sound name taken is 63 characters; a name that is no bare resource
// name is refused with a log line.
void play_hit_mark(const hit_record_t& record, const unit_t& acting, int32_t element, bool force_burst,
                   marker_t& marker);
// The same over the units of the list that still exist: a list without a
// live unit gives no mark and no sound.
void play_hit_mark_on_units(const hit_record_t& record, const unit_t& acting, int32_t element, bool force_burst,
                            const std::vector<std::weak_ptr<unit_t>>& units);

// The hit sound a record plays, or none: "*" takes the acting unit's own
// record (`own`, null when it has none) with the two volumes multiplied; an
// empty name or a volume of 0 or less plays nothing.
struct hit_sound_t {
    std::string name;
    double volume = 0.0;
};
std::optional<hit_sound_t> hit_sound_of(const hit_record_t& record, const hit_record_t* own);

// ---- attendants

namespace attendant {

// Seconds until the attendant's next call.
using attendant_spawner_t = double (*)(const win::D3DXVECTOR3& position, float param);
// The spawner of an id; ids without one get the default, which spawns
// nothing and answers the largest double (never again).
attendant_spawner_t attendant_spawner(int32_t id);

class attendant_t : public advancer::node_t {
public:
    attendant_t(int32_t id, float param, std::function<win::D3DXVECTOR3()> source);
    void advance(inputter::state_t& state) override;

    std::function<win::D3DXVECTOR3()> source;  // a NaN x: the body is gone
    attendant_spawner_t spawner;
    float param;
    double timer;  // seconds until the next call
};

// An attendant of the id following the body, advanced by the battle while
// the caller keeps the answer (the battle holds it weakly). Null without a
// battle or a body.
std::shared_ptr<attendant_t> attach_singly(core::core_t* battle, int32_t id, unit::detail::outer_t* body,
                                           float scale);

}  // namespace attendant

}  // namespace ronsel::battle
